// The status line of an answer ("HTTP/1.1 206 Partial Content"), read once per answer.
#pragma once
#include <string_view>

namespace platform::inet {

// The status code of a status line (or of a header block, which begins with one): three digits
// after "HTTP/<version> ", followed by a space, CR, LF or the end. 0 for anything else, so no
// code of another length or beyond the line's own digits ever comes back.
int status_code_of(std::string_view status_line);

}  // namespace platform::inet
