#include <stdio.h>

#include "platform/codepage/wide_windows.h"
#include "platform/zip/new_archive.h"

namespace platform::zip {
namespace {

// minizip's own file functions hand the name to fopen, which reads it in the ANSI code page: these
// take it as UTF-8 and open it by its wide name. The C runtime's fopen shares the file for reading
// and writing, as the temporary file the name belongs to is already open.
voidpf ZCALLBACK open_file(voidpf, const void* name, int mode) {
  if ((mode & ZLIB_FILEFUNC_MODE_CREATE) == 0) return nullptr;  // the writer only ever creates
  const std::wstring wide = codepage::to_wide(static_cast<const char*>(name), codepage::kUtf8CodePage);
  return ::_wfopen(wide.c_str(), L"w+b");
}

uLong ZCALLBACK read_file(voidpf, voidpf stream, void* buffer, uLong size) {
  return static_cast<uLong>(::fread(buffer, 1, size, static_cast<FILE*>(stream)));
}

uLong ZCALLBACK write_file(voidpf, voidpf stream, const void* buffer, uLong size) {
  return static_cast<uLong>(::fwrite(buffer, 1, size, static_cast<FILE*>(stream)));
}

ZPOS64_T ZCALLBACK tell_file(voidpf, voidpf stream) {
  return static_cast<ZPOS64_T>(::_ftelli64(static_cast<FILE*>(stream)));
}

long ZCALLBACK seek_file(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  const int whence = origin == ZLIB_FILEFUNC_SEEK_CUR   ? SEEK_CUR
                     : origin == ZLIB_FILEFUNC_SEEK_END ? SEEK_END
                                                        : SEEK_SET;
  return ::_fseeki64(static_cast<FILE*>(stream), static_cast<__int64>(offset), whence) == 0 ? 0 : -1;
}

int ZCALLBACK close_file(voidpf, voidpf stream) { return ::fclose(static_cast<FILE*>(stream)); }

int ZCALLBACK file_error(voidpf, voidpf stream) { return ::ferror(static_cast<FILE*>(stream)); }

}  // namespace

zipFile open_new_archive(const std::string& host_path) {
  zlib_filefunc64_def functions{open_file, read_file, write_file, tell_file, seek_file,
                                close_file, file_error, nullptr};
  return zipOpen2_64(host_path.c_str(), APPEND_STATUS_CREATE, nullptr, &functions);
}

}  // namespace platform::zip
