/*
 * Implements the XMLHTTP objects over the inet library. create_object matches a ProgID against the
 * four known names in any letter case, refuses those listed by set_uncreatable_for_tests, records
 * the canonical name and hands out a CurlXmlHttp. That object is used in order: open,
 * setRequestHeader, optionally set_abort_signal, then send, then status and the headers. A failed
 * or missing step leaves status 0 and empty headers.
 */
#include "platform/automation/xmlhttp.h"

#include <algorithm>
#include <array>
#include <mutex>

#include "base/ascii_case.h"
#include "platform/inet/inet.h"

namespace platform::automation {
namespace {

constexpr std::array<std::string_view, 4> kProgIds = {
    "MSXML2.ServerXMLHTTP", "WinHttp.WinHttpRequest.5.1", "Microsoft.XMLHTTP", "MSXML2.XMLHTTP"};

std::mutex seam_mutex;
std::vector<std::string> uncreatable;
std::string last_created;

// Every ProgID gets the same client: a request sent when send() is called, whose body is never
// read, because nothing here asks for it (a size probe must not download the file).
class CurlXmlHttp : public XmlHttp {
 public:
  void open(std::string_view verb, std::string_view url) override {
    verb_ = base::ascii::upper_text(verb);
    // A URL that split_url rejects leaves opened_ false, so later setRequestHeader and send calls
    // do nothing.
    opened_ = inet::split_url(url, connection_, object_);
    headers_.clear();
    // Dropping the earlier request lets the same object send again after a new open, since send
    // refuses while request_ is set.
    request_.reset();
  }

  void setRequestHeader(std::string_view name, std::string_view value) override {
    if (!opened_ || name.empty()) return;
    // Each header becomes one line ending in CRLF; e.g. Range with bytes=0-0 adds "Range:
    // bytes=0-0\r\n".
    headers_.append(name).append(": ").append(value).append("\r\n");
  }

  void set_abort_signal(inet::AbortSignal* signal) override { abort_ = signal; }

  void send(std::string_view body) override {
    if (!opened_ || request_) return;
    inet::Session session;
    session.agent = "Mozilla/4.0 (compatible; Win32; WinHttp.WinHttpRequest.5)";
    request_ = std::make_unique<inet::Request>(session, connection_, verb_, object_);
    request_->set_abort_signal(abort_);
    // A failed send drops the request, so status() reads 0 and getAllResponseHeaders reads "".
    if (request_->send(headers_, body) != inet::Status::Ok) request_.reset();
  }

  std::string getAllResponseHeaders() override {
    if (!request_) return "";
    const std::string& block = request_->response_headers();
    const std::size_t first_line_end = block.find("\r\n");
    if (first_line_end == std::string::npos) return "";
    // Skips the status line, e.g. "HTTP/1.1 200 OK\r\n"; a block without any CRLF yields "".
    return block.substr(first_line_end + 2);
  }

  int status() override { return request_ ? request_->status_code() : 0; }

 private:
  std::string verb_;
  bool opened_ = false;
  inet::Connection connection_;
  std::string object_;
  std::string headers_;
  std::unique_ptr<inet::Request> request_;
  inet::AbortSignal* abort_ = nullptr;
};

}  // namespace

std::unique_ptr<XmlHttp> create_object(std::string_view prog_id) {
  const auto known = std::find_if(kProgIds.begin(), kProgIds.end(),
                                  [&](std::string_view id) { return base::ascii::equal_ignoring_case(id, prog_id); });
  if (known == kProgIds.end()) return nullptr;
  std::lock_guard lock(seam_mutex);
  for (const std::string& refused : uncreatable)
    if (base::ascii::equal_ignoring_case(refused, prog_id)) return nullptr;
  // Stores the name from kProgIds, so tests see its canonical letter case whatever case was asked
  // for.
  last_created = *known;
  return std::make_unique<CurlXmlHttp>();
}

void set_uncreatable_for_tests(std::vector<std::string> prog_ids) {
  std::lock_guard lock(seam_mutex);
  uncreatable = std::move(prog_ids);
}

std::string last_created_for_tests() {
  std::lock_guard lock(seam_mutex);
  return last_created;
}

}  // namespace platform::automation
