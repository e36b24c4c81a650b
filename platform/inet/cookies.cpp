// The cookie capture of page access writes here, as the system's cookie call would: the cookie is
// the host's own (not its subdomains'), its path "/" unless the data names one.
#include <cctype>
#include <memory>

#include "base/ascii_case.h"
#include "platform/inet/curl_library.h"

namespace platform::inet {
namespace {

std::string trimmed(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return std::string(text);
}

std::string host_of(std::string_view url) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), curl_url_cleanup);
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, std::string(url).c_str(),
                              CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
    return "";
  char* host = nullptr;
  if (curl_url_get(parsed.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK) return "";
  std::string result = host;
  curl_free(host);
  if (result.size() > 2 && result.front() == '[') result = result.substr(1, result.size() - 2);
  return result;
}

struct CookieData {
  std::string value;
  std::string path = "/";
  long long expires = 0;  // 0: for this session
  bool secure = false;    // sent over TLS only
};

CookieData parse_data(std::string_view data) {
  CookieData cookie;
  std::size_t semicolon = data.find(';');
  cookie.value = trimmed(data.substr(0, semicolon));
  while (semicolon != std::string_view::npos) {
    const std::size_t start = semicolon + 1;
    semicolon = data.find(';', start);
    const std::string_view attribute = data.substr(start, semicolon == std::string_view::npos ? std::string_view::npos : semicolon - start);
    const std::size_t equals = attribute.find('=');
    if (equals == std::string_view::npos) {
      if (base::ascii::lower_text(trimmed(attribute)) == "secure") cookie.secure = true;
      continue;
    }
    const std::string key = base::ascii::lower_text(trimmed(attribute.substr(0, equals)));
    const std::string value = trimmed(attribute.substr(equals + 1));
    if (key == "path" && value.starts_with("/")) {
      cookie.path = value;
    } else if (key == "expires") {
      const time_t when = curl_getdate(value.c_str(), nullptr);
      // An expiry in the past deletes the cookie; 1 is the earliest stamp that still means "a date".
      if (when != -1) cookie.expires = when > 0 ? when : 1;
    }
  }
  return cookie;
}

}  // namespace

bool set_cookie(std::string_view url, std::string_view name, std::string_view data) {
  const std::string host = host_of(url);
  const std::string cookie_name = trimmed(name);
  if (host.empty() || cookie_name.empty() ||
      cookie_name.find_first_of("\t\r\n;") != std::string::npos ||
      data.find_first_of("\t\r\n") != std::string_view::npos)
    return false;
  const CookieData cookie = parse_data(data);
  ensure_curl_ready();
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(), curl_easy_cleanup);
  if (!easy) return false;
  curl_easy_setopt(easy.get(), CURLOPT_SHARE, cookie_share());
  // The file format's line: host, subdomains too, path, secure only, expiry, name, value.
  const std::string line = host + "\tFALSE\t" + cookie.path + (cookie.secure ? "\tTRUE\t" : "\tFALSE\t") +
                           std::to_string(cookie.expires) + "\t" + cookie_name + "\t" + cookie.value;
  return curl_easy_setopt(easy.get(), CURLOPT_COOKIELIST, line.c_str()) == CURLE_OK;
}

}  // namespace platform::inet
