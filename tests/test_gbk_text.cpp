#include <gtest/gtest.h>

#include "base/ascii_case.h"
#include "base/gbk_bytes.h"
#include "base/header_block.h"
#include "web/gbk_text.h"

namespace {

namespace gbk = web::gbk;

// "北" has no 0x5C byte, but B1 5C is one double-byte character whose trail byte is '\'.
const std::string kTrailBackslash = "\xB1\x5C";

TEST(GbkText, SearchesNeverMatchInsideACharacter) {
  std::string text = "a" + kTrailBackslash + "b\\c";
  EXPECT_EQ(gbk::find(text, "\\"), 4u);
  EXPECT_EQ(gbk::rfind(text, "\\"), 4u);
  EXPECT_EQ(gbk::find("英雄联盟TCLS", "TCLS"), 8u);
  EXPECT_EQ(gbk::find("abc", "x"), gbk::npos);
  // A needle whose first byte is a trail byte of the text never matches there.
  EXPECT_EQ(gbk::find("\xD6\xD0\xB9\xFA", "\xD0\xB9"), gbk::npos);
  EXPECT_EQ(gbk::find("aXbX", "X", 2), 3u);
}

TEST(GbkText, ReplaceAllSkipsLookalikeBytes) {
  EXPECT_EQ(gbk::replace_all("a" + kTrailBackslash + "\\", "\\", "/"), "a" + kTrailBackslash + "/");
  EXPECT_EQ(gbk::replace_all("#引号x#引号", "#引号", "\""), "\"x\"");
  EXPECT_EQ(gbk::replace_all("abc", "", "z"), "abc");
}

TEST(GbkText, TrimsAsciiAndIdeographicSpaces) {
  EXPECT_EQ(gbk::trim_spaces("  \xA1\xA1 x y\xA1\xA1  "), "x y");
  EXPECT_EQ(gbk::trim_spaces("   "), "");
  // Only whole characters count: A1 A1 that straddles two characters is no space.
  EXPECT_EQ(gbk::trim_spaces("\xB0\xA1\xA1\xA1"), "\xB0\xA1");
  EXPECT_EQ(gbk::trim_spaces("x\xA1\xA1\xA1"), "x\xA1\xA1\xA1");
  EXPECT_EQ(gbk::trim_spaces("\xA1\xA1\xB0\xA1"), "\xB0\xA1");
}

TEST(GbkText, UntilZeroStopsAtTheFirstZeroByte) {
  EXPECT_EQ(base::gbk::until_zero(std::string("ab\0cd", 5)), "ab");
  EXPECT_EQ(base::gbk::until_zero("ab"), "ab");
}

// Letter case and header lines: the one helper of each that every layer uses. A trail byte that
// equals an ASCII capital ("\x81\x41" is one character) is neither lowered nor matched.
TEST(AsciiCase, OnlyAsciiLettersOutsideDoubleByteCharactersHaveACase) {
  EXPECT_EQ(base::ascii::lower_text("Map\x81\x41" "B.ZIP"), "map\x81\x41" "b.zip");
  EXPECT_EQ(base::ascii::upper_text("get"), "GET");
  EXPECT_EQ(base::ascii::find_ignoring_case("\x81\x41" "a", "A"), 2u);
  EXPECT_EQ(base::ascii::find_ignoring_case("\x81\x41", "a"), std::string_view::npos);
  EXPECT_EQ(base::ascii::find_ignoring_case("Set-Cookie: a", "set-cookie: "), 0u);
  EXPECT_EQ(base::ascii::find_ignoring_case("xAx", "a", 2), std::string_view::npos);
  EXPECT_TRUE(base::ascii::equal_ignoring_case("MSXML2.ServerXMLHTTP", "msxml2.serverxmlhttp"));
  EXPECT_FALSE(base::ascii::equal_ignoring_case("\x81\x41", "\x81\x61"));
  EXPECT_TRUE(base::ascii::starts_with_ignoring_case("HTTPS://h", "https://"));
}

TEST(HeaderBlock, ValuesComeFromWholeLinesNamedInAnyCase) {
  const std::string block =
      "HTTP/1.1 206 Partial Content\r\nX-Content-Range: no\r\ncontent-range:  bytes 1-2/9 \r\n"
      "Location:/x\nETag: \"a\"\r\n\r\n";
  const struct {
    const char* name;
    const char* value;
    bool present;
  } cases[] = {
      {"Content-Range", "bytes 1-2/9", true},  // not the X- line that ends with the same name
      {"LOCATION", "/x", true},                // a bare LF ends a line too
      {"ETag", "\"a\"", true},
      {"Content", "", false},                  // a name is the whole text before the colon
      {"HTTP/1.1 206 Partial Content", "", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(base::http::header_value(block, c.name), c.value) << c.name;
    EXPECT_EQ(base::http::has_header(block, c.name), c.present) << c.name;
  }
}

}  // namespace
