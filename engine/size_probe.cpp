#include "engine/size_probe.h"

#include <array>
#include <limits>
#include <memory>

#include "engine/number_text.h"
#include "platform/automation/xmlhttp.h"
#include "web/gbk_text.h"
#include "web/page_access.h"
#include "web/text_utilities.h"

namespace engine {
namespace {

constexpr std::array<std::string_view, 4> kXmlHttpProgIds = {
    "MSXML2.ServerXMLHTTP", "WinHttp.WinHttpRequest.5.1", "Microsoft.XMLHTTP", "MSXML2.XMLHTTP"};

constexpr std::int64_t kLargest = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kDoesNotFit = std::numeric_limits<std::int32_t>::min();
// A server that ignores the range sends the whole file; the probe needs only the headers.
constexpr std::size_t kProbeBodyLimit = 4096;

// The total behind "1-2/" of a Content-Range answer line, as the number it starts with.
std::int64_t total_in(std::string_view headers) {
  return leading_wide_integer(web::TextBetween(headers, "1-2/", "\r\n"));
}

// A total as a signed 32-bit size. Totals from 2^31 to 2^32 - 1 keep their low 32 bits, which are
// negative; beyond that the low bits could be any positive size, so they give the most negative
// value instead: no total that does not fit ever comes back as a size.
std::int32_t as_size(std::int64_t total) {
  if (total >= -kLargest - 1 && total <= kLargest) return static_cast<std::int32_t>(total);
  if (total > kLargest && total <= std::int64_t{std::numeric_limits<std::uint32_t>::max()})
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(total));
  return kDoesNotFit;
}

void blank_referrer_to_root(std::string& referrer) {
  if (web::gbk::trim_spaces(referrer).empty()) referrer.assign(1, '/');
}

std::unique_ptr<platform::automation::XmlHttp> first_creatable_xmlhttp() {
  for (std::string_view prog_id : kXmlHttpProgIds) {
    if (auto object = platform::automation::create_object(prog_id)) return object;
  }
  return nullptr;
}

bool fired(const platform::inet::AbortSignal* abort) { return abort != nullptr && abort->fired(); }

}  // namespace

std::int32_t ProbeFileSizeCom(std::string& address, std::string& referrer,
                              platform::inet::AbortSignal* abort) {
  const auto request = first_creatable_xmlhttp();
  if (!request) return -1;
  if (web::gbk::trim_spaces(address).empty()) return -1;
  blank_referrer_to_root(referrer);
  request->open("GET", web::address_as_url(address));
  request->setRequestHeader("Referer", referrer);
  request->setRequestHeader("Accept", "*/*");
  request->setRequestHeader("Content-Type", "application/octet-stream");
  request->setRequestHeader("Pragma", "no-cache");
  request->setRequestHeader("Cache-Control", "no-cache");
  request->setRequestHeader("Connection", "Close");
  request->setRequestHeader("Range", "bytes=1-2");
  request->set_abort_signal(abort);
  request->send();
  const std::int64_t total = total_in(request->getAllResponseHeaders());
  return total > 0 && total <= kLargest ? static_cast<std::int32_t>(total) : -1;
}

std::int32_t ProbeFileSize(std::string& address, std::string& referrer,
                           platform::inet::AbortSignal* abort) {
  if (web::gbk::trim_spaces(address).empty()) return -1;
  blank_referrer_to_root(referrer);
  if (const std::int32_t size = ProbeFileSizeCom(address, referrer, abort); size > 0) return size;

  // One header text for both attempts: the first completes it in place, the second sends it so.
  std::string headers = "Referer: " + referrer +
                        "\r\nAccept: */*\r\nContent-Type: application/octet-stream\r\n"
                        "Pragma: no-cache\r\nCache-Control: no-cache\r\nRange: bytes=1-2\r\n";
  for (int attempt = 0; attempt < 2 && !fired(abort); ++attempt) {
    std::string response_headers;
    web::网页_访问(address, std::nullopt, "", &headers, "", "", 30, &response_headers, kProbeBodyLimit,
                   abort);
    if (const std::int32_t size = as_size(total_in(response_headers)); size != 0) return size;
  }
  return -1;
}

}  // namespace engine
