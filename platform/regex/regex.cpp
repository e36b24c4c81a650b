// Compiles a GBK pattern by converting it to UTF-8, rewriting its JavaScript syntax for PCRE2 and
// compiling that with the script options, plus caseless matching when asked. If either step fails,
// compiled_ stays null, so valid() is false and find_all returns nullopt. find_all converts the
// subject with a map back to GBK offsets and calls pcre2_match repeatedly, each time from where
// the last match ended. Spans are reported in GBK bytes. Compiled owns the pcre2_code and frees
// it, and Pattern holds it through a unique_ptr, so a move hands it over whole.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "platform/regex/regex.h"

#include <pcre2.h>

#include "platform/codepage/codepage.h"
#include "platform/regex/js_pattern.h"

namespace platform::regex {

struct Pattern::Compiled {
  pcre2_code* code = nullptr;
  ~Compiled() { pcre2_code_free(code); }
};

namespace {

// ALT_BSUX: "\u" and "\x" as scripts read them (a literal letter unless four or two hex digits
// follow); empty classes "[]" and "[^]"; a back-reference to a group that has not matched
// matches the empty text. Line starts and ends and the dot are written out by the translation.
constexpr std::uint32_t kScriptOptions =
    PCRE2_UTF | PCRE2_ALT_BSUX | PCRE2_ALLOW_EMPTY_CLASS | PCRE2_MATCH_UNSET_BACKREF;

// Byte count of a UTF-8 sequence, read from its lead byte: anything below 0xC0 (ASCII or a
// continuation byte) counts as 1, and 0xE4, for example, gives 3.
std::size_t utf8_width(unsigned char lead) {
  if (lead < 0xC0) return 1;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  return 4;
}

}  // namespace

Pattern::Pattern(std::string_view gbk_pattern, Flags flags) : flags_(flags) {
  std::optional<std::string> translated =
      translate_js_pattern(codepage::gbk_to_utf8(gbk_pattern), flags.multiline);
  // A failed translation or compile leaves compiled_ null; the error code and offset are not kept.
  if (!translated) return;
  int error = 0;
  PCRE2_SIZE error_offset = 0;
  std::uint32_t options = kScriptOptions | (flags.ignore_case ? PCRE2_CASELESS : 0);
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(translated->data()),
                                   translated->size(), options, &error, &error_offset, nullptr);
  if (!code) return;
  compiled_ = std::make_unique<Compiled>();
  compiled_->code = code;
}

Pattern::~Pattern() = default;
Pattern::Pattern(Pattern&&) noexcept = default;
Pattern& Pattern::operator=(Pattern&&) noexcept = default;

bool Pattern::valid() const { return compiled_ != nullptr; }

std::optional<std::vector<Match>> Pattern::find_all(std::string_view gbk_subject) const {
  if (!compiled_) return std::nullopt;
  // gbk_offsets is indexed at every UTF-8 offset a match can start or end at, including length
  // itself when a match reaches the end.
  const codepage::MappedUtf8 subject = codepage::gbk_to_utf8_mapped(gbk_subject);
  const auto* text = reinterpret_cast<PCRE2_SPTR>(subject.utf8.data());
  const std::size_t length = subject.utf8.size();

  using MatchData = std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)>;
  // Sized from the pattern, so the ovector has a pair for the whole match and one for each group.
  MatchData data(pcre2_match_data_create_from_pattern(compiled_->code, nullptr),
                 pcre2_match_data_free);
  if (!data) return std::nullopt;
  std::uint32_t group_count = 0;
  pcre2_pattern_info(compiled_->code, PCRE2_INFO_CAPTURECOUNT, &group_count);

  auto to_gbk = [&](PCRE2_SIZE utf8_offset) {
    return static_cast<std::size_t>(subject.gbk_offsets[utf8_offset]);
  };
  std::vector<Match> matches;
  std::size_t from = 0;
  // The converter's output is valid UTF-8; check it once anyway.
  std::uint32_t check = 0;
  // "<=" lets an empty match at the very end of the subject still be tried.
  while (from <= length) {
    // check is 0 only on the first call, so PCRE2 validates the UTF-8 once and skips that on later
    // calls.
    int rc = pcre2_match(compiled_->code, text, length, from, check, data.get(), nullptr);
    check = PCRE2_NO_UTF_CHECK;
    if (rc == PCRE2_ERROR_NOMATCH) break;
    // Any other error, such as hitting the match limit, discards the matches found so far.
    if (rc < 0) return std::nullopt;
    const PCRE2_SIZE* vector = pcre2_get_ovector_pointer(data.get());
    Match match;
    match.whole = {to_gbk(vector[0]), to_gbk(vector[1])};
    match.groups.resize(group_count);
    // rc is one more than the highest group that was set, so groups at or above rc are left as
    // kNone without reading their pairs.
    for (std::uint32_t g = 1; g <= group_count && static_cast<int>(g) < rc; ++g) {
      if (vector[2 * g] == PCRE2_UNSET) continue;
      match.groups[g - 1] = {to_gbk(vector[2 * g]), to_gbk(vector[2 * g + 1])};
    }
    matches.push_back(std::move(match));
    if (!flags_.global) break;
    from = vector[1];
    // After an empty match, the search moves one whole character forward, never into the middle of
    // one: "x*" on "ab" gives empty matches at 0, 1 and 2, then stops at the end.
    if (vector[1] == vector[0]) {
      if (from >= length) break;
      from += utf8_width(static_cast<unsigned char>(subject.utf8[from]));
    }
  }
  return matches;
}

}  // namespace platform::regex
