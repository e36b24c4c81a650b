#include "platform/regex/js_pattern.h"

#include <cctype>
#include <vector>

namespace platform::regex {
namespace {

// JavaScript's white space and line terminators, as members of a PCRE2 class (ALT_BSUX escapes).
// PCRE2 without Unicode properties knows only the ASCII ones, and GBK text has the ideographic
// space A1 A1.
constexpr std::string_view kSpaceMembers =
    "\\t\\n\\x0B\\f\\r \\xA0\\u1680\\u2000-\\u200A\\u2028\\u2029\\u202F\\u205F\\u3000\\uFEFF";
constexpr std::string_view kLineBreakMembers = "\\n\\r\\u2028\\u2029";

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_octal(char c) { return c >= '0' && c <= '7'; }

// Capturing groups in the whole pattern: JavaScript reads "\N" as a back-reference only when
// the pattern has at least N groups, wherever they stand.
int count_groups(std::string_view js, bool& has_named) {
  int groups = 0;
  bool in_class = false;
  for (std::size_t i = 0; i < js.size(); ++i) {
    char c = js[i];
    if (c == '\\') {
      ++i;
    } else if (in_class) {
      if (c == ']') in_class = false;
    } else if (c == '[') {
      in_class = true;
    } else if (c == '(') {
      if (i + 1 < js.size() && js[i + 1] == '?') {
        if (i + 2 < js.size() && js[i + 2] == '<' && i + 3 < js.size() && js[i + 3] != '=' &&
            js[i + 3] != '!') {
          ++groups;
          has_named = true;
        }
      } else {
        ++groups;
      }
    }
  }
  return groups;
}

// "\xHH" for a code point up to FF (the only form ALT_BSUX reads besides "\uHHHH").
std::string byte_escape(unsigned value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  return {'\\', 'x', kDigits[(value >> 4) & 15], kDigits[value & 15]};
}

// A legacy octal escape starting at js[i] (a digit 0-7): 0-3 take up to three digits, 4-7 two.
unsigned read_octal(std::string_view js, std::size_t& i) {
  std::size_t longest = js[i] <= '3' ? 3 : 2;
  unsigned value = 0;
  std::size_t taken = 0;
  while (taken < longest && i < js.size() && is_octal(js[i])) {
    value = value * 8 + (js[i] - '0');
    ++i, ++taken;
  }
  return value;
}

class Translator {
 public:
  Translator(std::string_view js, bool multiline) : js_(js), multiline_(multiline) {
    groups_ = count_groups(js, has_named_);
  }

  std::optional<std::string> run() {
    for (i_ = 0; i_ < js_.size();) {
      const char c = js_[i_];
      if (c == '\\') {
        if (!escape()) return std::nullopt;
      } else if (in_class_) {
        class_char(c);
      } else if (c == '*' || c == '+' || c == '?') {
        if (!quantifier(1)) return std::nullopt;
      } else if (c == '{' && braced_quantifier_length() > 0) {
        if (!quantifier(braced_quantifier_length())) return std::nullopt;
      } else if (!outside_class(c)) {
        return std::nullopt;
      }
    }
    if (in_class_ || !open_groups_.empty()) return std::nullopt;  // unterminated
    return out_;
  }

 private:
  bool outside_class(char c) {
    ++i_;
    quantifiable_ = true;
    switch (c) {
      case '[':
        --i_;
        open_class();
        return true;
      case '(':
        --i_;
        quantifiable_ = false;
        return open_group();
      case ')':
        if (open_groups_.empty()) return false;
        // Scripts may repeat a lookahead but not a lookbehind.
        quantifiable_ = !open_groups_.back();
        open_groups_.pop_back();
        out_.push_back(')');
        return true;
      case '|':
        quantifiable_ = false;
        out_.push_back('|');
        return true;
      case '.':
        out_.append("[^").append(kLineBreakMembers).append("]");
        return true;
      case '^':
        // Start of the text, or of a line: no character before that is not a line break.
        quantifiable_ = false;
        out_.append(multiline_ ? "(?<![^" + std::string(kLineBreakMembers) + "])" : "\\A");
        return true;
      case '$':
        quantifiable_ = false;
        out_.append(multiline_ ? "(?![^" + std::string(kLineBreakMembers) + "])" : "\\z");
        return true;
      case '{':
      case '}':
      case ']':  // plain characters unless they form a quantifier
        out_.push_back('\\');
        out_.push_back(c);
        return true;
      default:
        out_.push_back(c);
        return true;
    }
  }

  // "{n}", "{n,}" or "{n,m}" at the current position: its length, else 0.
  std::size_t braced_quantifier_length() const {
    std::size_t j = i_ + 1;
    const std::size_t digits_start = j;
    while (j < js_.size() && is_digit(js_[j])) ++j;
    if (j == digits_start) return 0;
    if (j < js_.size() && js_[j] == ',') {
      ++j;
      while (j < js_.size() && is_digit(js_[j])) ++j;
    }
    return j < js_.size() && js_[j] == '}' ? j + 1 - i_ : 0;
  }

  // A quantifier with its lazy mark. Scripts refuse one with nothing to repeat: at the start, after
  // "(" or "|", behind an anchor, a word boundary, a lookbehind or another quantifier.
  bool quantifier(std::size_t length) {
    if (!quantifiable_) return false;
    out_.append(js_.substr(i_, length));
    i_ += length;
    if (i_ < js_.size() && js_[i_] == '?') {
      out_.push_back('?');
      ++i_;
    }
    quantifiable_ = false;
    return true;
  }

  void open_class() {
    in_class_ = true;
    class_negated_ = i_ + 1 < js_.size() && js_[i_ + 1] == '^';
    class_has_non_space_ = false;
    i_ += class_negated_ ? 2 : 1;
    class_start_ = out_.size();
    out_.append(class_negated_ ? "[^" : "[");
  }

  void class_char(char c) {
    ++i_;
    const bool after_class_escape = class_escape_behind_;
    class_escape_behind_ = false;
    if (c != ']') {
      // A "[" inside a class is a plain character in JavaScript, not the start of "[:alpha:]";
      // a "-" next to a class escape ("[\\s-z]") is one too, where PCRE2 would see a range.
      const bool class_escape_ahead =
          i_ + 1 < js_.size() && js_[i_] == '\\' &&
          std::string_view("sSdDwW").find(js_[i_ + 1]) != std::string_view::npos;
      if (c == '[' || (c == '-' && (after_class_escape || class_escape_ahead))) {
        out_.push_back('\\');
      }
      out_.push_back(c);
      return;
    }
    in_class_ = false;
    if (!class_has_non_space_) {
      // PCRE2 drops a quantifier behind an empty class ("[]?" never matches); a group keeps it.
      if (out_.size() == class_start_ + 1 && !class_negated_) {
        out_.replace(class_start_, 1, "(?:[])");
        return;
      }
      out_.push_back(']');
      return;
    }
    // "\S" inside a class: PCRE2's \S is ASCII-only, so the class becomes its members or any
    // non-space character (or, negated, a space character that is none of its members).
    std::string members = out_.substr(class_start_ + (class_negated_ ? 2 : 1));
    out_.resize(class_start_);
    if (class_negated_) {
      out_.append("(?:(?![").append(members).append("])[").append(kSpaceMembers).append("])");
    } else {
      out_.append("(?:[").append(members).append("]|[^").append(kSpaceMembers).append("])");
    }
  }

  bool open_group() {
    ++i_;
    out_.push_back('(');
    std::string_view rest = js_.substr(i_);
    open_groups_.push_back(rest.starts_with("?<=") || rest.starts_with("?<!"));
    if (!rest.starts_with("?")) return true;
    for (std::string_view allowed : {"?:", "?=", "?!", "?<=", "?<!"}) {
      if (rest.starts_with(allowed)) {
        out_.append(allowed);
        i_ += allowed.size();
        return true;
      }
    }
    if (rest.starts_with("?<")) {  // a named group; PCRE2 reads the name alike
      out_.append("?<");
      i_ += 2;
      return true;
    }
    return false;  // inline options, comments, atomic groups and the like are not JavaScript
  }

  bool escape() {
    if (i_ + 1 >= js_.size()) return false;  // JavaScript: "\" at end of pattern
    char c = js_[i_ + 1];
    i_ += 2;
    quantifiable_ = in_class_ || (c != 'b' && c != 'B');
    class_escape_behind_ =
        in_class_ && std::string_view("sSdDwW").find(c) != std::string_view::npos;
    if (is_digit(c)) {
      digit_escape(c);
      return true;
    }
    switch (c) {
      case 's':
        if (in_class_) {
          out_.append(kSpaceMembers);
        } else {
          out_.append("[").append(kSpaceMembers).append("]");
        }
        return true;
      case 'S':
        if (in_class_) {
          class_has_non_space_ = true;
        } else {
          out_.append("[^").append(kSpaceMembers).append("]");
        }
        return true;
      case 'v':  // PCRE2's \v is a class of vertical spaces
        out_.append("\\x0B");
        return true;
      case 'c':
        if (i_ < js_.size() && std::isalpha(static_cast<unsigned char>(js_[i_]))) {
          out_.append("\\c").push_back(js_[i_++]);
        } else {
          out_.append("\\\\");  // a lone "\c" is a backslash, and the "c" stays to be read
          --i_;
        }
        return true;
      case 'k':
        if (has_named_ && !in_class_) {
          out_.append("\\k");
        } else {
          out_.push_back('k');
        }
        return true;
      case 'B':
        out_.append(in_class_ ? "B" : "\\B");
        return true;
      case 'b':
      case 'd':
      case 'D':
      case 'w':
      case 'W':
      case 'f':
      case 'n':
      case 'r':
      case 't':
      case 'x':
      case 'u':
        // Same meaning in both; ALT_BSUX gives \x and \u JavaScript's reading.
        out_.push_back('\\');
        out_.push_back(c);
        return true;
      default:
        break;
    }
    if (static_cast<unsigned char>(c) >= 0x80) {
      --i_;  // a non-ASCII character escapes to itself; copy its bytes as they come
      return true;
    }
    if (!std::isalpha(static_cast<unsigned char>(c))) out_.push_back('\\');
    out_.push_back(c);  // any other letter stands for itself in JavaScript
    return true;
  }

  void digit_escape(char first) {
    std::size_t start = i_ - 1;
    if (!in_class_ && first != '0') {
      // The whole run of digits names a group, or none: then it is read again as octal.
      std::size_t end = start;
      long number = 0;
      while (end < js_.size() && is_digit(js_[end])) {
        if (number <= groups_) number = number * 10 + (js_[end] - '0');
        ++end;
      }
      if (number <= groups_) {
        out_.append("(?:\\g{" + std::to_string(number) + "})");
        i_ = end;
        return;
      }
    }
    if (first == '8' || first == '9') {
      out_.push_back(first);
      return;
    }
    i_ = start;
    out_.append(byte_escape(read_octal(js_, i_)));
  }

  std::string_view js_;
  bool multiline_;
  int groups_ = 0;
  bool has_named_ = false;
  std::size_t i_ = 0;
  std::string out_;
  bool in_class_ = false;
  bool class_negated_ = false;
  bool class_has_non_space_ = false;
  std::size_t class_start_ = 0;
  bool quantifiable_ = false;
  bool class_escape_behind_ = false;  // the class member just read was \s, \d, \w or a negation
  std::vector<bool> open_groups_;     // true for a lookbehind
};

}  // namespace

std::optional<std::string> translate_js_pattern(std::string_view js, bool multiline) {
  return Translator(js, multiline).run();
}

}  // namespace platform::regex
