/*
 * Carries out one blocking HTTP exchange. It normalises the address in place and checks the
 * method, then builds a session, a connection and a request from the address splitting functions.
 * It completes the headers, sends, and reads the body in blocks up to a limit. Afterwards it
 * records the answer's header block, hands its cookies to the cookie store and optionally converts
 * the body's encoding. Events are pumped between reads when it runs on the window thread.
 */
#include "web/page_access.h"

#include "base/gbk_bytes.h"
#include "platform/inet/inet.h"
#include "platform/ui/runtime.h"
#include "base/ascii_case.h"
#include "web/gbk_text.h"
#include "web/text_utilities.h"

namespace web {
namespace {

constexpr std::string_view kAgent = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";
constexpr std::string_view kAcceptLine =
    "Accept: image/gif, image/bmp, image/x-xbitmap, image/jpeg, image/pjpeg, "
    "application/x-shockwave-flash, application/vnd.ms-excel, application/vnd.ms-powerpoint, "
    "application/msword, */*\r\n";
constexpr std::string_view kLanguageLine = "Accept-Language: zh-cn\r\n";
constexpr std::string_view kPostTypeLine = "Content-Type: application/x-www-form-urlencoded\r\n";
constexpr std::size_t kReadBlock = 1024;
// What the header query leaves behind when there is no answer: its buffer, filled with spaces.
constexpr std::size_t kUnansweredHeaderLength = 2048;

// Adds each default line only when the caller's headers lack that name, compared without regard to
// case. The Referer is the address itself. The type and length lines are added only for a POST
// that carries data.
void complete_headers(std::string& headers, const std::string& address, bool post,
                      std::string_view post_data, std::string_view cookies) {
  const auto missing = [&](std::string_view name) { return base::ascii::find_ignoring_case(headers, name) == gbk::npos; };
  if (missing("Accept: ")) headers += kAcceptLine;
  if (missing("Referer: ")) headers += "Referer: " + address + "\r\n";
  if (missing("Accept-Language: ")) headers += kLanguageLine;
  if (post && !post_data.empty()) {
    headers += kPostTypeLine;
    headers += "Content-Length: " + std::to_string(post_data.size()) + "\r\n";
  }
  if (!cookies.empty()) headers.append("Cookie: ").append(cookies).append("\r\n\r\n");
}

// The limit is checked before each read, so the body can exceed it by less than one block: with a
// limit of 1500, a first read of 1024 bytes allows a second read that brings the total to 2048. A
// read of zero bytes ends the body.
std::string read_body(platform::inet::Request& request, std::size_t limit) {
  std::string body;
  char block[kReadBlock];
  while (body.size() < limit) {
    if (platform::ui::on_ui_thread()) platform::ui::process_pending_events();
    const platform::inet::ReadResult read = request.read(block, sizeof block);
    if (read.count == 0) return body;
    body.append(block, read.count);
  }
  return body;
}

// Hands every Set-Cookie line of the answer to the cookie store as the host's own.
void capture_cookies(std::string_view headers, const std::string& host) {
  constexpr std::string_view marker = "Set-Cookie: ";
  std::size_t start = 0;
  while (start < headers.size()) {
    std::size_t end = headers.find("\r\n", start);
    if (end == std::string_view::npos) end = headers.size();
    const std::string_view line = headers.substr(start, end - start);
    // Steps past the CRLF. On the last line this moves start beyond the end, which ends the loop.
    start = end + 2;
    if (base::ascii::find_ignoring_case(line, marker) == gbk::npos || line.size() < marker.size()) continue;
    const std::string_view cookie = line.substr(marker.size());
    // The name is everything before the first "=" and the value everything after it: "sid=ab=c;
    // path=/" gives the name "sid" and the value "ab=c; path=/".
    const std::size_t equals = gbk::find(cookie, "=");
    if (equals == gbk::npos) continue;
    platform::inet::set_cookie("http://" + host, cookie.substr(0, equals), cookie.substr(equals + 1));
  }
}

}  // namespace

std::string 网页_访问(std::string& address, std::optional<int> method, std::string_view proxy,
                      std::string* extraHeaders, std::string_view postData, std::string_view cookies,
                      int bodyConversion, std::string* responseHeaders, std::size_t bodyLimit,
                      platform::inet::AbortSignal* abort) {
  // address is an in-out parameter: the caller sees the trimmed form, with the scheme added when
  // it had none.
  address = gbk::trim_spaces(base::gbk::until_zero(address));
  const int verb_code = method.value_or(0);
  if (verb_code != 0 && verb_code != 1) {
    platform::ui::message_box("【网页_访问】命令的第二个【访问方式】参数有误,请返回修改", "友情提醒");
    return {};
  }
  const bool post = verb_code == 1;
  if (!address_has_scheme(address)) address = "http://" + address;
  const std::string host = AddressHost(address);
  if (host.empty()) return {};  // nothing to connect to: the caller's texts stay as they were

  platform::inet::Session session;
  session.agent = kAgent;
  // A proxy made only of spaces means a direct connection.
  if (!gbk::replace_all(proxy, " ", "").empty()) session.proxy_list = "http=" + std::string(proxy);
  platform::inet::Connection connection{host, address_service_port(address), address_is_secure(address)};
  platform::inet::Request request(session, connection, post ? "POST" : "GET", AddressPath(address));
  request.set_abort_signal(abort);

  std::string own_headers;
  // The caller's own header text is completed in place, so afterwards it holds the lines that were
  // sent.
  std::string& headers = extraHeaders ? *extraHeaders : own_headers;
  postData = base::gbk::until_zero(postData);
  cookies = base::gbk::until_zero(cookies);
  complete_headers(headers, address, post, postData, cookies);
  request.send(headers, post ? postData : std::string_view());

  std::string body = read_body(request, bodyLimit);
  // The block comes whole, however long; no answer at all leaves the spaces of an unfilled buffer.
  const std::string& received = request.response_headers();
  const std::string header_text = received.empty() ? std::string(kUnansweredHeaderLength, ' ') : received;
  if (responseHeaders) *responseHeaders = header_text;
  capture_cookies(received, host);

  if (bodyConversion == 1) return Utf8ToGbk(body);
  if (bodyConversion == 2) return Big5ToSimplifiedGbk(body);
  return body;
}

}  // namespace web
