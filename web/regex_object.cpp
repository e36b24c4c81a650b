/*
 * RegexObject compiles a pattern and runs it once over a subject, keeping a copy of the subject
 * and the spans of all matches. MatchText, SubmatchText, SubmatchCount and Replace only read those
 * stored spans against that copy, with 1-based numbers. Each Create replaces everything stored
 * before, and until the first one every query gives "" or 0.
 */
#include "web/regex_object.h"

#include "base/gbk_bytes.h"

namespace web {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool RegexObject::Create(std::string_view pattern, std::string_view subject, bool case_sensitive,
                         bool multiline, bool global) {
  pattern_ = base::gbk::until_zero(pattern);
  regex_.emplace(pattern_, platform::regex::Flags{!case_sensitive, multiline, global});
  subject_ = base::gbk::until_zero(subject);
  // Create reports whether find_all gave a list at all; an empty list still counts as success.
  matches_ = regex_->find_all(subject_);
  return matches_.has_value();
}

std::string RegexObject::GetPattern() const { return regex_ ? pattern_ : ""; }

// With three matches, the numbers 1 to 3 are valid, while 0 and 4 give null.
const platform::regex::Match* RegexObject::match_at(int number) const {
  if (!matches_ || number < 1 || static_cast<std::size_t>(number) > matches_->size()) {
    return nullptr;
  }
  return &(*matches_)[number - 1];
}

std::string RegexObject::text_of(const platform::regex::Span& span) const {
  return span.matched() ? subject_.substr(span.begin, span.end - span.begin) : "";
}

int RegexObject::MatchCount() const { return matches_ ? static_cast<int>(matches_->size()) : 0; }

std::string RegexObject::MatchText(int match) const {
  const platform::regex::Match* found = match_at(match);
  return found ? text_of(found->whole) : "";
}

std::string RegexObject::SubmatchText(int match, int group) const {
  const platform::regex::Match* found = match_at(match);
  if (!found || group < 1 || static_cast<std::size_t>(group) > found->groups.size()) return "";
  return text_of(found->groups[group - 1]);
}

// Reads the group count of the first match. With no match it gives 0.
int RegexObject::SubmatchCount() const {
  const platform::regex::Match* first = match_at(1);
  return first ? static_cast<int>(first->groups.size()) : 0;
}

std::string RegexObject::Replace(std::string_view replacement_text) const {
  if (!matches_) return "";
  const std::string replacement(base::gbk::until_zero(replacement_text));
  std::string out;
  std::size_t done = 0;
  for (const platform::regex::Match& match : *matches_) {
    // Copies the unmatched text between the previous match's end and this match's start.
    out.append(subject_, done, match.whole.begin - done);
    const std::size_t groups = match.groups.size();
    for (std::size_t i = 0; i < replacement.size();) {
      // "$" is never a trail byte, but a lead byte takes its partner along unread.
      if (base::gbk::is_lead_byte(replacement[i]) && i + 1 < replacement.size()) {
        out.append(replacement, i, 2);
        i += 2;
        continue;
      }
      // A "$" that is the last character is copied as it stands.
      if (replacement[i] != '$' || i + 1 >= replacement.size()) {
        out.push_back(replacement[i++]);
        continue;
      }
      const char next = replacement[i + 1];
      if (next == '$') {
        out.push_back('$');
        i += 2;
      } else if (next == '&') {
        out.append(text_of(match.whole));
        i += 2;
      } else if (next == '`') {
        out.append(subject_, 0, match.whole.begin);
        i += 2;
      } else if (next == '\'') {
        out.append(subject_, match.whole.end);
        i += 2;
      } else if (is_digit(next)) {
        // Two digits when they name a group, else one; "$0" and numbers above the group count
        // stay as they are.
        std::size_t number = next - '0';
        std::size_t width = 2;
        if (i + 2 < replacement.size() && is_digit(replacement[i + 2])) {
          std::size_t two = number * 10 + (replacement[i + 2] - '0');
          // With 12 groups, "$12" takes group 12 and three characters. With 5 groups, it takes
          // group 1 and leaves "2" as text. "$0" puts out "$" and then "0" as plain text.
          if (two >= 1 && two <= groups) number = two, width = 3;
        }
        if (number >= 1 && number <= groups) {
          out.append(text_of(match.groups[number - 1]));
          i += width;
        } else {
          out.push_back(replacement[i++]);
        }
      } else {
        out.push_back(replacement[i++]);
      }
    }
    done = match.whole.end;
  }
  // Appends whatever follows the last match, or the whole subject when there is none.
  return out.append(subject_, done);
}

std::string FileExtensionOf(std::string_view file_name) {
  RegexObject regex;
  // The lazy prefix lets the group start at the last dot from which only one to five class
  // characters run to the end. "a.tar.gz" gives ".gz", while "map.zip2" gives "", since "2" is
  // outside the class.
  regex.Create(".*?(\\.[7z|a-zA-Z]{1,5}$)", file_name);
  return regex.SubmatchText(1, 1);
}

}  // namespace web
