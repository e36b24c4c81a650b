/*
 * Parses a profile text of "[section]" headers and "key=value" lines, finds and changes values,
 * and writes it back. The constructor keeps every line as read, comments and blanks included;
 * find_section and find_key scan those lines, matching names without regard to ASCII case, and
 * value and set_value build on them. fits_profile_line is checked before set_value so that a
 * written entry cannot split a line or open a section.
 */
#include "platform/files/profile_document.h"

#include "base/ascii_case.h"
#include "base/gbk_bytes.h"

namespace platform::files {
namespace {

// Position of the single-byte character ch, skipping double-byte characters, whose trail byte
// may equal "[", "]" and other ASCII letters.
std::size_t find_single_byte(std::string_view text, char ch, bool last) {
  std::size_t found = std::string_view::npos;
  // Stepping two bytes past a lead byte means a trail byte is never compared with ch.
  for (std::size_t pos = 0; pos < text.size(); pos += base::gbk::is_lead_byte(text[pos]) ? 2 : 1) {
    if (text[pos] != ch || base::gbk::is_lead_byte(text[pos])) continue;
    found = pos;
    // With last set the scan runs on and keeps the final match; otherwise the first match ends it.
    if (!last) break;
  }
  return found;
}

std::string_view trim(std::string_view text) {
  const char* blanks = " \t";
  std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  // Example: for "  ab \t", first is 2 and the last non-blank is 3, giving substr(2, 2), which is
  // "ab".
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// Names compare without regard to the case of single-byte letters; double-byte characters
// compare exactly.
bool same_name(std::string_view a, std::string_view b) { return base::ascii::equal_ignoring_case(a, b); }

// The name of a "[name]" line, or nothing for any other line.
std::optional<std::string_view> section_name(std::string_view line) {
  std::string_view body = trim(line);
  if (body.empty() || body.front() != '[') return std::nullopt;
  // The last "]" closes the name, so "[a]b]" gives "a]b"; a "[" line with no "]" is no header.
  std::size_t close = find_single_byte(body, ']', true);
  if (close == std::string_view::npos) return std::nullopt;
  return trim(body.substr(1, close - 1));
}

struct KeyLine {
  std::string_view key;
  std::string_view value;
};

// A "key=value" line; comments (";") and lines without "=" hold no key.
std::optional<KeyLine> key_line(std::string_view line) {
  std::string_view body = trim(line);
  std::size_t equals = body.find('=');
  // The first "=" splits the line, so "a=b=c" gives key "a" and value "b=c"; keys cannot hold "=".
  if (body.empty() || body.front() == ';' || equals == std::string_view::npos) return std::nullopt;
  return KeyLine{trim(body.substr(0, equals)), trim(body.substr(equals + 1))};
}

bool has_line_break(std::string_view text) {
  return text.find_first_of("\r\n") != std::string_view::npos;
}

}  // namespace

ProfileDocument::ProfileDocument(std::string_view content) {
  while (!content.empty()) {
    std::size_t end = content.find('\n');
    std::string_view line = content.substr(0, end);
    // Dropping the CR makes CRLF and LF files parse alike.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines_.emplace_back(line);
    // A final line without a newline is still kept, and "a\n" gives one line, not a trailing empty
    // one.
    content.remove_prefix(end == std::string_view::npos ? content.size() : end + 1);
  }
}

std::optional<ProfileDocument::SectionRange> ProfileDocument::find_section(
    std::string_view section) const {
  for (std::size_t header = 0; header < lines_.size(); ++header) {
    auto name = section_name(lines_[header]);
    // The first matching header wins; a later header with the same name is never reached.
    if (!name || !same_name(*name, trim(section))) continue;
    std::size_t end = header + 1;
    while (end < lines_.size() && !section_name(lines_[end])) ++end;
    return SectionRange{header, end};
  }
  return std::nullopt;
}

std::optional<std::size_t> ProfileDocument::find_key(const SectionRange& range,
                                                     std::string_view key) const {
  for (std::size_t line = range.header + 1; line < range.end; ++line) {
    auto entry = key_line(lines_[line]);
    if (entry && same_name(entry->key, trim(key))) return line;
  }
  return std::nullopt;
}

std::optional<std::string> ProfileDocument::value(std::string_view section,
                                                  std::string_view key) const {
  auto range = find_section(section);
  if (!range) return std::nullopt;
  auto line = find_key(*range, key);
  if (!line) return std::nullopt;
  // The line is parsed again, so the value comes back with its blanks trimmed.
  return std::string(key_line(lines_[*line])->value);
}

void ProfileDocument::set_value(std::string_view section, std::string_view key,
                                std::string_view value) {
  auto range = find_section(section);
  if (!range) {
    // A missing section is appended at the very end together with the key, with no blank line
    // before it.
    lines_.push_back("[" + std::string(trim(section)) + "]");
    lines_.push_back(std::string(trim(key)) + "=" + std::string(value));
    return;
  }
  if (auto line = find_key(*range, key)) {
    // The stored spelling of the key stays; only the value changes.
    lines_[*line] = std::string(key_line(lines_[*line])->key) + "=" + std::string(value);
    return;
  }
  // After the section's last non-blank line, so blank separators stay between sections.
  std::size_t insert_at = range->end;
  while (insert_at > range->header + 1 && trim(lines_[insert_at - 1]).empty()) --insert_at;
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insert_at),
                std::string(trim(key)) + "=" + std::string(value));
}

std::string ProfileDocument::text() const {
  std::string out;
  // Every line, the last one too, ends in CRLF.
  for (const std::string& line : lines_) out.append(line).append("\r\n");
  return out;
}

bool fits_profile_line(std::string_view section, std::string_view key, std::string_view value) {
  // Keys must not contain "=" because key_line splits at the first one, and must not start with
  // ";" (read as a comment) or "[". The front() calls run only after the emptiness checks.
  return !trim(section).empty() && !trim(key).empty() && !has_line_break(section) &&
         !has_line_break(key) && !has_line_break(value) &&
         find_single_byte(section, ']', false) == std::string_view::npos &&
         key.find('=') == std::string_view::npos && trim(key).front() != ';' &&
         trim(key).front() != '[';
}

}  // namespace platform::files
