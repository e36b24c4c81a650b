/*
 * Reads one value of the current user's registry from the text file user.reg under the Wine
 * prefix. The GBK path is split at its last backslash into a key and a value name. The file is
 * read as logical lines, and each section header decides whether the lines that follow belong to
 * that key, ignoring ASCII case. Inside the key, each quoted value name is compared and the data
 * after its '=' is decoded by value_data, then converted back to GBK. A missing file, key, value
 * or unsupported type gives "". Strings pass through UTF-16, so escaped code units and literal
 * text join into one string.
 */
#include "platform/registry/registry.h"

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "base/ascii_case.h"
#include "base/hex_digits.h"
#include "platform/codepage/codepage.h"
#include "platform/codepage/utf16.h"
#include "platform/files/files.h"

namespace platform::registry {
namespace {

// Reads a quoted string starting at text[pos] == '"' with Wine's escapes: \\ \" \n \r \t \0 and
// \x followed by up to four hex digits of a UTF-16 code unit. Returns UTF-8; pos ends past the
// closing quote.
std::optional<std::string> parse_quoted(std::string_view text, std::size_t& pos) {
  // The caller must leave pos on the opening quote.
  if (pos >= text.size() || text[pos] != '"') return std::nullopt;
  std::u16string units;
  std::string pending;  // raw UTF-8 bytes between escapes
  // Literal bytes are converted in runs before each escape, which keeps multibyte characters whole
  // and keeps text and escaped units in order.
  auto flush = [&] {
    units += codepage::utf8_to_utf16(pending);
    pending.clear();
  };
  for (++pos; pos < text.size(); ++pos) {
    char c = text[pos];
    if (c == '"') {
      flush();
      ++pos;
      return codepage::utf16_to_utf8(units);
    }
    // A backslash that is the last character is kept as a literal byte.
    if (c != '\\' || pos + 1 >= text.size()) {
      pending += c;
      continue;
    }
    char escape = text[++pos];
    flush();
    auto digit_after = [&] {
      return pos + 1 < text.size() ? base::hex_digit_value(text[pos + 1]) : std::nullopt;
    };
    // "\x" with no hex digit after it falls through to the last branch and gives a literal 'x'.
    if (escape == 'x' && digit_after()) {
      unsigned unit = 0;
      // pos stops on the last digit read, so the outer ++pos moves past it; "\x263a" gives the
      // unit 0x263A.
      for (int count = 0; count < 4 && digit_after(); ++count, ++pos) unit = unit * 16 + *digit_after();
      units += static_cast<char16_t>(unit);
    } else if (escape == 'n') {
      units += u'\n';
    } else if (escape == 'r') {
      units += u'\r';
    } else if (escape == 't') {
      units += u'\t';
    } else if (escape == '0') {
      units += u'\0';
    } else {
      units += static_cast<char16_t>(static_cast<unsigned char>(escape));
    }
  }
  // No closing quote.
  return std::nullopt;
}

// hex(2): bytes "25,00,50,00" of a UTF-16LE string, zero-terminated.
std::string parse_hex_utf16(std::string_view bytes_text) {
  std::vector<unsigned char> bytes;
  unsigned value = 0;
  int digits = 0;
  // Characters that are neither hex digits nor commas, such as spaces, are skipped; each byte is
  // cut to its low eight bits.
  for (char c : bytes_text) {
    if (auto digit = base::hex_digit_value(c)) {
      value = value * 16 + *digit;
      ++digits;
    } else if (c == ',') {
      if (digits) bytes.push_back(static_cast<unsigned char>(value));
      value = 0;
      digits = 0;
    }
  }
  if (digits) bytes.push_back(static_cast<unsigned char>(value));
  std::u16string units;
  // The bytes pair up little-endian, an odd last byte is dropped, and the string ends at the first
  // zero unit: "25,00,50,00" gives "%P".
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    char16_t unit = static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
    if (unit == 0) break;
    units += unit;
  }
  return codepage::utf16_to_utf8(units);
}

// %NAME% from the environment; an unknown name stays as written, as Windows leaves it.
std::string expand_environment(std::string_view text) {
  std::string out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t open = text.find('%', pos);
    std::size_t close = open == std::string_view::npos ? open : text.find('%', open + 1);
    // Without a second '%', the rest is copied unchanged.
    if (close == std::string_view::npos) break;
    out.append(text.substr(pos, open - pos));
    std::string name(text.substr(open + 1, close - open - 1));
    const char* value = name.empty() ? nullptr : std::getenv(name.c_str());
    if (value) {
      out += value;
      pos = close + 1;
    } else {
      out += '%';
      // Resuming just after the first '%' lets the closing one open the next name: in "%A%B%" with
      // only B set, the output is "%A" followed by B's value.
      pos = open + 1;
    }
  }
  return out.append(text.substr(pos));
}

// Section header "[Software\\Tencent\\LOL] 1700000000": the key with its escapes undone.
std::optional<std::string> section_key(std::string_view line) {
  if (line.empty() || line[0] != '[') return std::nullopt;
  std::size_t close = line.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  // Wrapped in quotes so parse_quoted undoes the doubled backslashes; the key ends at the first
  // ']', and anything after it is ignored.
  std::string quoted = "\"" + std::string(line.substr(1, close - 1)) + "\"";
  std::size_t pos = 0;
  return parse_quoted(quoted, pos);
}

// The data of a value line: REG_SZ literal, REG_EXPAND_SZ expanded, anything else "".
std::string value_data(std::string_view data) {
  std::size_t pos = 0;
  if (data.starts_with("\"")) return parse_quoted(data, pos).value_or("");
  if (data.starts_with("str(2):")) {
    // Skips the prefix so parse_quoted starts on the quote.
    pos = 7;
    return expand_environment(parse_quoted(data, pos).value_or(""));
  }
  if (data.starts_with("hex(2):")) return expand_environment(parse_hex_utf16(data.substr(7)));
  return "";
}

// Logical lines: a trailing backslash continues a hex value on the next line.
std::vector<std::string> logical_lines(std::istream& in) {
  std::vector<std::string> lines;
  std::string line;
  bool continued = false;
  while (std::getline(in, line)) {
    // Drops the CR of CRLF line ends.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (continued) {
      std::size_t start = line.find_first_not_of(" \t");
      // Leading blanks of a continuation line are dropped before it is joined.
      lines.back() += start == std::string::npos ? "" : line.substr(start);
    } else {
      lines.push_back(line);
    }
    // Only lines containing "=hex" continue; their trailing backslash is removed.
    continued = !lines.back().empty() && lines.back().back() == '\\' &&
                lines.back().find("=hex") != std::string::npos;
    if (continued) lines.back().pop_back();
  }
  return lines;
}

}  // namespace

std::string read_current_user_text(std::string_view key_and_value) {
  std::string path = codepage::gbk_to_utf8(key_and_value);
  std::size_t split = path.rfind('\\');
  // With no backslash, the key is empty and the whole path is the value name.
  std::string key = split == std::string::npos ? "" : path.substr(0, split);
  std::string value_name = split == std::string::npos ? path : path.substr(split + 1);

  std::ifstream in(files::wine_prefix() + "/user.reg", std::ios::binary);
  if (!in) return "";
  bool in_key = false;
  for (const std::string& line : logical_lines(in)) {
    if (auto section = section_key(line)) {
      // Every header resets in_key, so values in later sections are skipped.
      in_key = base::ascii::equal_ignoring_case(*section, key);
      continue;
    }
    // Only lines opening with a quote are named values.
    if (!in_key || line.empty() || line[0] != '"') continue;
    std::size_t pos = 0;
    auto name = parse_quoted(line, pos);
    // The '=' must follow the closing quote directly.
    if (!name || pos >= line.size() || line[pos] != '=') continue;
    if (base::ascii::equal_ignoring_case(*name, value_name)) {
      // The first value with a matching name wins.
      return codepage::utf8_to_gbk(value_data(std::string_view(line).substr(pos + 1)));
    }
  }
  return "";
}

}  // namespace platform::registry
