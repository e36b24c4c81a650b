// One synchronous HTTP exchange and the address splitting the internet library needs.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "platform/inet/inet.h"

namespace web {

// Fetches address (trimmed and given "http://" in place) and returns the body; "" on failure.
// method: absent or 0 GET, 1 POST, anything else is refused with a message box. proxy "host:port"
// or blank for direct. extraHeaders is completed in place with the default lines. bodyConversion 1
// converts a UTF-8 body to GBK, 2 a Big5 body to simplified GBK. responseHeaders receives the
// answer's raw header block. Called on the window thread, it keeps the windows served between reads.
// bodyLimit stops reading once that many bytes of body are in (callers that want only the headers).
// abort, when given, ends the exchange at once when it fires (a task's stop or pause).
std::string 网页_访问(std::string& address, std::optional<int> method = std::nullopt,
                      std::string_view proxy = "", std::string* extraHeaders = nullptr,
                      std::string_view postData = "", std::string_view cookies = "",
                      int bodyConversion = 0, std::string* responseHeaders = nullptr,
                      std::size_t bodyLimit = std::string::npos,
                      platform::inet::AbortSignal* abort = nullptr);

// The host in lower case, without scheme, port or path.
std::string AddressHost(std::string_view address);
// The port an address names, 80 when it names none; "https://" addresses give 0.
int AddressPort(std::string_view address);
// Everything from the first "/" behind the host, query and fragment included; "/" when none.
std::string AddressPath(std::string_view address);

// What a connection really needs: TLS for an address that begins with "https://" (in any letter
// case, as every scheme test here) and the port the address names, else the scheme's default (443
// or 80). Page access and the download workers connect with these.
bool address_is_secure(std::string_view address);
int address_service_port(std::string_view address);
// Whether the address begins with "http://" or "https://" in any letter case.
bool address_has_scheme(std::string_view address);
// The address as the splitting above reads it, written out whole ("http://host:80/path") for a
// client that takes an address rather than its parts (the XMLHTTP object of the size probe), so
// that it goes where the workers later go.
std::string address_as_url(std::string_view address);

}  // namespace web
