// The machine's public address and the kind of network an address lies in, asked of two outside
// services. The share-link resolution chooses its mirror with them.
#pragma once
#include <string>
#include <string_view>

namespace web {

// 1: a telecom network; 2: any other, and every failed lookup.
using IspClass = int;
inline constexpr IspClass kIspTelecom = 1;
inline constexpr IspClass kIspOther = 2;

// The most body any answer of the outside services is read to: their real answers are a few KiB,
// and a hostile one must not cost memory or matching time without end.
inline constexpr std::size_t kLookupBodyLimit = 256 * 1024;

// The public address, "" when the service gives none; the city too when asked for.
std::string PublicIpLookup(std::string* city = nullptr);

// The class of address; its network name and region (country, province and city run together)
// when asked for.
IspClass IspClassLookup(std::string_view address, std::string* network = nullptr,
                        std::string* region = nullptr);

}  // namespace web
