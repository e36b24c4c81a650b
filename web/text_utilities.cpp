/*
 * Implements the GBK text helpers. Each one first cuts its inputs at the first zero byte, then
 * searches with gbk::find or gbk::rfind so that no match starts inside a double-byte character.
 * TextBetween resolves both markers before it searches, and this can rewrite a caller's variable.
 * The conversions pass the text on to the platform codepage routines.
 */
#include "web/text_utilities.h"

#include "base/gbk_bytes.h"
#include "platform/codepage/big5.h"
#include "platform/codepage/chinese_variants.h"
#include "platform/codepage/codepage.h"
#include "platform/files/files.h"
#include "web/gbk_text.h"

namespace web {

// Without the token, the variable is left untouched. With it, the variable gets the whole replaced
// text, while the return value is cut at its first zero byte.
std::string TextMarker::resolve() {
  constexpr std::string_view quote_token = "#引号";
  if (gbk::find(text_, quote_token) == gbk::npos) return std::string(base::gbk::until_zero(text_));
  std::string resolved = gbk::replace_all(text_, quote_token, "\"");
  if (variable_) *variable_ = resolved;
  return std::string(base::gbk::until_zero(resolved));
}

std::string TextBetween(std::string_view text, TextMarker left, TextMarker right) {
  const std::string left_text = left.resolve();
  const std::string right_text = right.resolve();
  text = base::gbk::until_zero(text);
  std::size_t left_at = gbk::find(text, left_text);
  if (left_at == gbk::npos) return {};
  // The search for right starts behind the whole left marker. For example, "a[b]c" with left "["
  // and right "]" gives "b".
  std::string_view rest = text.substr(left_at + left_text.size());
  std::size_t right_at = gbk::find(rest, right_text);
  if (right_at == gbk::npos) return {};
  return std::string(rest.substr(0, right_at));
}

std::string TextLeftOf(std::string_view text, std::string_view search) {
  text = base::gbk::until_zero(text);
  search = base::gbk::until_zero(search);
  std::size_t at = gbk::find(text, search);
  return at == gbk::npos ? std::string() : std::string(text.substr(0, at));
}

std::string TextAfterLast(std::string_view text, std::string_view separator) {
  text = base::gbk::until_zero(text);
  separator = base::gbk::until_zero(separator);
  std::size_t last = gbk::rfind(text, separator);
  return last == gbk::npos ? std::string() : std::string(text.substr(last + separator.size()));
}

std::string Utf8ToGbk(std::string_view utf8) {
  return std::string(base::gbk::until_zero(platform::codepage::utf8_to_gbk(base::gbk::until_zero(utf8))));
}

std::string Big5ToSimplifiedGbk(std::string_view big5) {
  // Big5 is converted only up to its first character that GBK lacks, and the simplification runs
  // on that shorter text.
  return platform::codepage::traditional_to_simplified(
      platform::codepage::big5_to_gbk_until_unmapped(base::gbk::until_zero(big5)));
}

bool FileExists(std::string_view path) { return platform::files::is_file(base::gbk::until_zero(path)); }

}  // namespace web
