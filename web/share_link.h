// Direct addresses for share links of the cloud-storage service: a resolver names the mirrors of
// the shared file, and the mirror in the user's kind of network is chosen.
#pragma once
#include <string>
#include <string_view>

#include "web/address_lookup.h"

namespace web {

// The domain that marks an address as a share link.
std::string ShareLinkMarker();

// The chosen mirror's address, "" when the resolver names none; the file name (decoded) in
// *file_name when the answer holds exactly one file record, else "". The first mirror in the
// preferred class is taken, else the last one.
std::string ResolveShareCode(IspClass preferred, std::string_view pick_code,
                             std::string* file_name = nullptr);

// link_or_code: a share link (its last path segment is the pick code; its first "#" is dropped)
// or the pick code itself. A preferred class of 0 counts as 1. The direct "http://" address, or
// "-1" when there is none; then the outputs stay untouched.
std::string ResolveShareLink(std::string_view link_or_code, IspClass preferred,
                             std::string* file_name = nullptr, std::string* extension = nullptr);

}  // namespace web
