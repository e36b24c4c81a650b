/*
 * Parses an absolute URL with libcurl's URL API and fills a Connection and the path-with-query
 * object, accepting only http and https addresses that have a host.
 */
#include <memory>

#include "platform/inet/curl_library.h"

namespace platform::inet {
namespace {

using UrlHandle = std::unique_ptr<CURLU, decltype(&curl_url_cleanup)>;

// Returns "" when the part is absent or cannot be read, so a missing port or query reads as empty.
std::string part(CURLU* url, CURLUPart which) {
  char* text = nullptr;
  if (curl_url_get(url, which, &text, 0) != CURLUE_OK || !text) return "";
  std::string result = text;
  curl_free(text);
  return result;
}

}  // namespace

bool split_url(std::string_view url, Connection& connection, std::string& object) {
  UrlHandle parsed(curl_url(), curl_url_cleanup);
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, std::string(url).c_str(), 0) != CURLUE_OK)
    return false;
  const std::string scheme = part(parsed.get(), CURLUPART_SCHEME);
  if (scheme != "http" && scheme != "https") return false;
  connection.secure = scheme == "https";
  connection.host = part(parsed.get(), CURLUPART_HOST);
  // The brackets of an IPv6 literal are dropped, because Request adds them back when it rebuilds
  // the URL.
  if (connection.host.size() > 2 && connection.host.front() == '[')
    connection.host = connection.host.substr(1, connection.host.size() - 2);
  const std::string port = part(parsed.get(), CURLUPART_PORT);
  // Only an explicit port appears here, since no default-port flag is passed; otherwise 0 leaves
  // the scheme's default.
  connection.port = port.empty() ? 0 : std::stoi(port);
  object = part(parsed.get(), CURLUPART_PATH);
  const std::string query = part(parsed.get(), CURLUPART_QUERY);
  if (!query.empty()) object += "?" + query;
  return !connection.host.empty();
}

}  // namespace platform::inet
