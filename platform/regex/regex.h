// Regular expressions in JavaScript's dialect over GBK texts. Patterns and subjects are converted
// to UTF-8 and matched by PCRE2 in UTF mode, so a trail byte that looks like ASCII ("\" or "|")
// is never matched on its own; positions come back as offsets into the GBK subject.
//
// Two things scripts allow stay out of reach of PCRE2 10.42: a lookbehind whose length varies
// does not compile (the pattern is invalid here), and a capturing group inside a repeated group
// keeps what an earlier repetition captured where scripts clear it at every repetition.
#pragma once
#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace platform::regex {

struct Flags {
  bool ignore_case = true;
  bool multiline = true;  // "^" and "$" also at line breaks
  bool global = true;     // every match, not only the first
};

// Byte range [begin, end) in the GBK subject; a group that took no part in the match has none.
struct Span {
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::size_t begin = kNone;
  std::size_t end = kNone;
  bool matched() const { return begin != kNone; }
};

struct Match {
  Span whole;
  std::vector<Span> groups;  // group 1 at index 0
};

class Pattern {
 public:
  // A pattern that does not compile leaves the object invalid; nothing is thrown.
  Pattern(std::string_view gbk_pattern, Flags flags);
  ~Pattern();
  Pattern(Pattern&&) noexcept;
  Pattern& operator=(Pattern&&) noexcept;

  bool valid() const;
  const Flags& flags() const { return flags_; }

  // The matches as a script's exec loop finds them: after an empty match the search goes on one
  // character further. nullopt when the pattern is invalid or the matcher gave up (its backtracking
  // limit), which callers treat like an invalid pattern rather than as "no match".
  std::optional<std::vector<Match>> find_all(std::string_view gbk_subject) const;

 private:
  struct Compiled;
  Flags flags_;
  std::unique_ptr<Compiled> compiled_;
};

}  // namespace platform::regex
