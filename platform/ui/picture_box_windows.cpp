// The picture box: decodes a JPEG through WIC, scales it to fit the box (keeping its aspect
// ratio) and paints it centred on a sunken field.
#include <windows.h>
// After windows.h, whose types it uses.
#include <wincodec.h>

#include <algorithm>
#include <string>

#include "platform/ui/win32_view_windows.h"

namespace platform::ui::view {
namespace {

// Releases a COM pointer when it goes out of scope.
template <class T>
struct ComRef {
  T* p = nullptr;
  ~ComRef() {
    if (p) p->Release();
  }
  T** out() { return &p; }
  T* operator->() const { return p; }
};

IWICImagingFactory* imaging_factory() {
  static IWICImagingFactory* factory = [] {
    IWICImagingFactory* made = nullptr;
    CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                     IID_IWICImagingFactory, reinterpret_cast<void**>(&made));
    return made;
  }();
  return factory;
}

// A top-down 32-bit bitmap of the picture, fitted into max_w x max_h; nullptr when the bytes do
// not decode.
HBITMAP decode_fitted(const std::string& bytes, int max_w, int max_h) {
  IWICImagingFactory* factory = imaging_factory();
  if (!factory || bytes.empty() || max_w <= 0 || max_h <= 0) return nullptr;
  ComRef<IWICStream> stream;
  ComRef<IWICBitmapDecoder> decoder;
  ComRef<IWICBitmapFrameDecode> frame;
  ComRef<IWICFormatConverter> converter;
  ComRef<IWICBitmapScaler> scaler;
  UINT width = 0, height = 0;
  auto* data = reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data()));
  if (FAILED(factory->CreateStream(stream.out())) ||
      FAILED(stream->InitializeFromMemory(data, static_cast<DWORD>(bytes.size()))) ||
      FAILED(factory->CreateDecoderFromStream(stream.p, nullptr, WICDecodeMetadataCacheOnDemand,
                                              decoder.out())) ||
      FAILED(decoder->GetFrame(0, frame.out())) || FAILED(frame->GetSize(&width, &height)) ||
      width == 0 || height == 0 || FAILED(factory->CreateFormatConverter(converter.out())) ||
      FAILED(converter->Initialize(frame.p, GUID_WICPixelFormat32bppBGR, WICBitmapDitherTypeNone,
                                   nullptr, 0, WICBitmapPaletteTypeCustom))) {
    return nullptr;
  }
  double scale = std::min(static_cast<double>(max_w) / width, static_cast<double>(max_h) / height);
  UINT fitted_w = std::max(1, static_cast<int>(width * scale));
  UINT fitted_h = std::max(1, static_cast<int>(height * scale));
  if (FAILED(factory->CreateBitmapScaler(scaler.out())) ||
      FAILED(scaler->Initialize(converter.p, fitted_w, fitted_h, WICBitmapInterpolationModeFant))) {
    return nullptr;
  }
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = static_cast<LONG>(fitted_w);
  info.bmiHeader.biHeight = -static_cast<LONG>(fitted_h);  // top-down, as WIC hands out rows
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* pixels = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
  if (!bitmap) return nullptr;
  UINT stride = fitted_w * 4;
  if (FAILED(scaler->CopyPixels(nullptr, stride, stride * fitted_h, static_cast<BYTE*>(pixels)))) {
    DeleteObject(bitmap);
    return nullptr;
  }
  return bitmap;
}

HBITMAP shown_bitmap(HWND box) {
  return reinterpret_cast<HBITMAP>(GetWindowLongPtrW(box, GWLP_USERDATA));
}

void paint(HWND box) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(box, &ps);
  RECT client;
  GetClientRect(box, &client);
  // The field around the picture in the colour the window gives its static controls, so that a
  // skin that dresses the window dresses the box too.
  auto field = reinterpret_cast<HBRUSH>(SendMessageW(GetParent(box), WM_CTLCOLORSTATIC,
                                                     reinterpret_cast<WPARAM>(dc),
                                                     reinterpret_cast<LPARAM>(box)));
  FillRect(dc, &client, field ? field : GetSysColorBrush(COLOR_BTNFACE));
  if (HBITMAP bitmap = shown_bitmap(box)) {
    BITMAP size;
    GetObjectW(bitmap, sizeof(size), &size);
    HDC source = CreateCompatibleDC(dc);
    HGDIOBJ previous = SelectObject(source, bitmap);
    BitBlt(dc, (client.right - size.bmWidth) / 2, (client.bottom - size.bmHeight) / 2,
           size.bmWidth, size.bmHeight, source, 0, 0, SRCCOPY);
    SelectObject(source, previous);
    DeleteDC(source);
  }
  EndPaint(box, &ps);
}

LRESULT CALLBACK picture_box_procedure(HWND box, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_PAINT:
      paint(box);
      return 0;
    case WM_ERASEBKGND:
      return 1;  // painted whole in WM_PAINT, without flicker
    case WM_NCDESTROY:
      if (HBITMAP bitmap = shown_bitmap(box)) DeleteObject(bitmap);
      break;
  }
  return DefWindowProcW(box, message, wparam, lparam);
}

}  // namespace

void register_picture_box_class() {
  WNDCLASSEXW picture_class{};
  picture_class.cbSize = sizeof(picture_class);
  picture_class.lpfnWndProc = picture_box_procedure;
  picture_class.hInstance = GetModuleHandleW(nullptr);
  picture_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  picture_class.lpszClassName = kPictureBoxClass;
  RegisterClassExW(&picture_class);
}

void show_picture(HWND box, const std::string& jpeg_bytes) {
  RECT client;
  GetClientRect(box, &client);
  HBITMAP fitted = decode_fitted(jpeg_bytes, client.right, client.bottom);
  HBITMAP previous = reinterpret_cast<HBITMAP>(
      SetWindowLongPtrW(box, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(fitted)));
  if (previous) DeleteObject(previous);
  InvalidateRect(box, nullptr, FALSE);
}

}  // namespace platform::ui::view
