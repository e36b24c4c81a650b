// Reads a pattern in JavaScript's syntax (the legacy, non-Unicode dialect that scripts use) and
// writes the PCRE2 pattern that matches the same way. PCRE2's own options cover \u and \x escapes,
// empty classes and unset back-references; the rest differs in ways no option reaches.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace platform::regex {

// Both patterns are UTF-8. nullopt when the pattern is not valid JavaScript syntax that PCRE2 can
// take (a trailing backslash, a "(?" construct JavaScript lacks).
std::optional<std::string> translate_js_pattern(std::string_view js, bool multiline);

}  // namespace platform::regex
