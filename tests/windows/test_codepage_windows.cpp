// Code pages on Windows: the system's conversions are held to the same results as the Linux
// build's (no best fit, no user-defined areas), and traditional -> simplified is compared with a
// table that the Linux build wrote (tests/tools/t2s_table.cpp).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/codepage/big5.h"
#include "platform/codepage/chinese_variants.h"
#include "platform/codepage/codepage.h"
#include "tests/windows/wine_detection.h"

namespace {

namespace codepage = platform::codepage;

std::string utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

struct Case {
  const char* name;
  std::string input;
  std::string expected;
};
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class GbkToUtf8Windows : public ::testing::TestWithParam<Case> {};
TEST_P(GbkToUtf8Windows, DecodesAsLinuxDoes) {
  EXPECT_EQ(codepage::gbk_to_utf8(GetParam().input), GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(
    Cases, GbkToUtf8Windows,
    ::testing::Values(
        Case{"Chinese", "地图包", utf8(u8"地图包")},
        Case{"EuroAt80", "\x80", utf8(u8"€")},
        // Windows gives GBK's user-defined areas private-use characters; glibc has none there.
        Case{"UserDefinedAreaIsNoCharacter", "a\xAA\xA1z", utf8(u8"a\uFFFDz")},
        Case{"UserDefinedAreaHigh", "\xF8\xA1", utf8(u8"\uFFFD")},
        Case{"LoneLeadByteAtTheEnd", "a\x81", utf8(u8"a\uFFFD")},
        Case{"MixedWithAscii", "C:\\游戏\\a.zip", utf8(u8"C:\\游戏\\a.zip")}),
    [](const auto& info) { return std::string(info.param.name); });

class Utf8ToGbkWindows : public ::testing::TestWithParam<Case> {};
TEST_P(Utf8ToGbkWindows, EncodesAsLinuxDoes) {
  EXPECT_EQ(codepage::utf8_to_gbk(GetParam().input), GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8ToGbkWindows,
    ::testing::Values(
        Case{"Chinese", utf8(u8"英雄联盟"), "英雄联盟"},
        // Windows' best fit would write 'A' and 'a'; the program writes '?' as on Linux.
        Case{"NoBestFit", utf8(u8"\u00C0b\u0100"), "?b?"},
        Case{"PrivateUseIsNotGbk", utf8(u8"x\uE000y"), "x?y"},
        Case{"OutsideTheBasicPlane", utf8(u8"a\U0001F600b"), "a?b"},
        Case{"InvalidUtf8", "a\xFF" "b", "a?b"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Big5Windows, StopsAtTheFirstCharacterGbkLacks) {
  // 中文 in Big5; C8 7E is a private-use character there, which GBK lacks.
  EXPECT_EQ(codepage::big5_to_gbk_until_unmapped("\xA4\xA4\xA4\xE5"), "中文");
  EXPECT_EQ(codepage::big5_to_gbk_until_unmapped("\xA4\xA4\xC8\x7E\xA4\xE5"), "中");
  EXPECT_EQ(codepage::big5_to_gbk_until_unmapped("ab\xFF"), "ab?");
}

// Wine 8 has no LCMAP_SIMPLIFIED_CHINESE (it hands the text back unchanged), so this runs only on
// a real Windows.
TEST(TraditionalToSimplifiedWindows, AgreesWithTheLinuxBuildsTable) {
  if (test_support::running_under_wine()) {
    GTEST_SKIP() << "Wine lacks LCMAP_SIMPLIFIED_CHINESE; the comparison needs a real Windows";
  }
  const char* source = std::getenv("MAPSWITCH_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  std::ifstream table(std::string(source) + "/tests/windows/t2s_table.txt");
  ASSERT_TRUE(table);
  std::string traditional, simplified;
  int compared = 0;
  while (table >> traditional >> simplified) {
    EXPECT_EQ(codepage::gbk_to_utf8(codepage::traditional_to_simplified(
                  codepage::utf8_to_gbk(traditional))),
              simplified)
        << traditional;
    ++compared;
  }
  EXPECT_GT(compared, 200);
}

}  // namespace
