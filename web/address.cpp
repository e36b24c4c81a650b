// Splitting an address into what a connection needs: the one reading of an address that page
// access, the size probe and the download workers all go by. Schemes are read in any letter case.
#include <climits>

#include "base/ascii_case.h"
#include "base/gbk_bytes.h"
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

std::string without_every(std::string text, std::string_view scheme) {
  for (std::size_t at = base::ascii::find_ignoring_case(text, scheme); at != std::string::npos;
       at = base::ascii::find_ignoring_case(text, scheme, at)) {
    text.erase(at, scheme.size());
  }
  return text;
}

}  // namespace

std::string AddressHost(std::string_view address) {
  address = base::gbk::until_zero(address);
  const std::string host = without_every(without_every(std::string(address), "https://"), "http://");
  return base::ascii::lower_text(before(before(host, "/"), ":"));
}

std::string AddressPath(std::string_view address) {
  address = base::gbk::until_zero(address);
  // The host is looked for behind the scheme, where it stands: a host such as "h" or "tp" would
  // otherwise be found inside "http://" and the path would start at its "//".
  std::size_t behind_scheme = 0;
  for (std::string_view scheme : {"https://", "http://"}) {
    if (base::ascii::starts_with_ignoring_case(address, scheme)) {
      behind_scheme = scheme.size();
      break;
    }
  }
  const std::size_t host_at = base::ascii::find_ignoring_case(address, AddressHost(address), behind_scheme);
  if (host_at == gbk::npos) return "/";
  const std::size_t slash = gbk::find(address, "/", host_at);
  return slash == gbk::npos ? "/" : std::string(address.substr(slash));
}

int AddressPort(std::string_view address) {
  address = base::gbk::until_zero(address);
  std::string_view authority;
  if (base::ascii::starts_with_ignoring_case(address, "http://")) {
    const std::size_t slash = gbk::find(address, "/", 7);
    authority = address.substr(7, slash == gbk::npos ? std::string_view::npos : slash - 7);
  } else {
    authority = before(address, "/");
  }
  const std::size_t colon = gbk::find(authority, ":");
  return colon == gbk::npos ? 80 : leading_number(authority.substr(colon + 1));
}

bool address_is_secure(std::string_view address) {
  return base::ascii::starts_with_ignoring_case(base::gbk::until_zero(address), "https://");
}

bool address_has_scheme(std::string_view address) {
  return base::ascii::starts_with_ignoring_case(address, "http://") || address_is_secure(address);
}

std::string address_as_url(std::string_view address) {
  return (address_is_secure(address) ? "https://" : "http://") + AddressHost(address) + ":" +
         std::to_string(address_service_port(address)) + AddressPath(address);
}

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
