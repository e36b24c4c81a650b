// A regular expression with its last subject and matches, asked about by 1-based numbers. The
// pattern dialect is JavaScript's; texts are GBK. Every failure is silent: a match or group that
// does not exist, an invalid pattern or an object never created gives "" or 0.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/regex/regex.h"

namespace web {

class RegexObject {
 public:
  // True when the pattern compiled and was run over the subject, even without a match.
  bool Create(std::string_view pattern, std::string_view subject, bool case_sensitive = false,
              bool multiline = true, bool global = true);
  std::string GetPattern() const;
  // The subject with the matches (all of them, or the first unless global) replaced; "$1" ...
  // "$99", "$&", "$`", "$'" and "$$" in the replacement read as scripts read them.
  std::string Replace(std::string_view replacement) const;
  int MatchCount() const;
  std::string MatchText(int match) const;
  std::string SubmatchText(int match, int group) const;
  int SubmatchCount() const;

 private:
  const platform::regex::Match* match_at(int number) const;
  std::string text_of(const platform::regex::Span& span) const;

  std::optional<platform::regex::Pattern> regex_;
  std::string pattern_;
  std::optional<std::vector<platform::regex::Match>> matches_;
  std::string subject_;
};

// The extension of a file name with its dot (".zip", ".7z"), or "" when the name has none of one
// to five letters, "7" or "|".
std::string FileExtensionOf(std::string_view file_name);

}  // namespace web
