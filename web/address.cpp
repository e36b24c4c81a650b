// Splitting an address into what a connection needs.
#include <climits>

#include "base/gbk_bytes.h"
#include "web/ascii_case.h"
#include "web/gbk_text.h"
#include "web/page_access.h"

namespace web {
namespace {

std::string_view before(std::string_view text, std::string_view separator) {
  const std::size_t at = gbk::find(text, separator);
  return at == gbk::npos ? text : text.substr(0, at);
}

// Leading decimal digits as a number; 0 without any.
int leading_number(std::string_view text) {
  long long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    value = std::min<long long>(value * 10 + (c - '0'), INT_MAX);
  }
  return static_cast<int>(value);
}

}  // namespace

std::string AddressHost(std::string_view address) {
  address = base::gbk::until_zero(address);
  std::string host = gbk::replace_all(gbk::replace_all(address, "https://", ""), "http://", "");
  return lower_ascii(before(before(host, "/"), ":"));
}

std::string AddressPath(std::string_view address) {
  address = base::gbk::until_zero(address);
  // The host is looked for behind the scheme, where it stands: a host such as "h" or "tp" would
  // otherwise be found inside "http://" and the path would start at its "//".
  std::size_t behind_scheme = 0;
  for (std::string_view scheme : {"https://", "http://"}) {
    if (address.starts_with(scheme)) {
      behind_scheme = scheme.size();
      break;
    }
  }
  const std::size_t host_at = find_ignoring_case(address, AddressHost(address), behind_scheme);
  if (host_at == gbk::npos) return "/";
  const std::size_t slash = gbk::find(address, "/", host_at);
  return slash == gbk::npos ? "/" : std::string(address.substr(slash));
}

int AddressPort(std::string_view address) {
  address = base::gbk::until_zero(address);
  std::string_view authority;
  if (address.size() >= 7 && lower_ascii(address.substr(0, 7)) == "http://") {
    const std::size_t slash = gbk::find(address, "/", 7);
    authority = address.substr(7, slash == gbk::npos ? std::string_view::npos : slash - 7);
  } else {
    authority = before(address, "/");
  }
  const std::size_t colon = gbk::find(authority, ":");
  return colon == gbk::npos ? 80 : leading_number(authority.substr(colon + 1));
}

bool address_is_secure(std::string_view address) { return base::gbk::until_zero(address).starts_with("https://"); }

int address_service_port(std::string_view address) {
  address = base::gbk::until_zero(address);
  if (!address_is_secure(address)) {
    const int port = AddressPort(address);
    return port > 0 ? port : 80;  // 0 asks the library for the service's default
  }
  const std::string_view rest = address.substr(8);
  const std::string_view authority = before(rest, "/");
  const std::size_t colon = gbk::find(authority, ":");
  const int port = colon == gbk::npos ? 0 : leading_number(authority.substr(colon + 1));
  return port > 0 ? port : 443;
}

}  // namespace web
