// The registry twin on Windows: values written through the system's own calls under a key of
// this test read back through platform/registry as GBK, names and data with Chinese characters.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/registry/registry.h"

namespace {

const std::wstring kKey = L"Software\\mapswitch-test\\英雄联盟";

class RegistryWindows : public ::testing::Test {
 protected:
  void TearDown() override { ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\mapswitch-test"); }

  static void set(const std::wstring& name, DWORD type, const void* data, DWORD size) {
    ASSERT_EQ(::RegSetKeyValueW(HKEY_CURRENT_USER, kKey.c_str(), name.c_str(), type, data, size),
              ERROR_SUCCESS);
  }
  static void set_text(const std::wstring& name, DWORD type, const std::wstring& text) {
    set(name, type, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
  }
  // The GBK path the core asks for: "Software\mapswitch-test\英雄联盟\<value>".
  static std::string read(const std::string& value_gbk) {
    return platform::registry::read_current_user_text("Software\\mapswitch-test\\英雄联盟\\" +
                                                      value_gbk);
  }
};

TEST_F(RegistryWindows, ReadsTextValuesAsGbk) {
  set_text(L"QQlogin", REG_SZ, L"C:\\英雄联盟\\TCLS\\Client.exe");
  set_text(L"中文名", REG_SZ, L"值");
  EXPECT_EQ(read("QQlogin"), "C:\\英雄联盟\\TCLS\\Client.exe");
  EXPECT_EQ(read("qqlogin"), "C:\\英雄联盟\\TCLS\\Client.exe");  // names ignore case
  EXPECT_EQ(read("中文名"), "值");
}

TEST_F(RegistryWindows, ExpandsEnvironmentVariablesOfExpandableText) {
  ASSERT_TRUE(::SetEnvironmentVariableW(L"MAPSWITCH_TEST_GAMES", L"D:\\游戏"));
  set_text(L"Expand", REG_EXPAND_SZ, L"%MAPSWITCH_TEST_GAMES%\\LOL");
  set_text(L"Unknown", REG_EXPAND_SZ, L"%NO_SUCH_VARIABLE_HERE%\\x");
  EXPECT_EQ(read("Expand"), "D:\\游戏\\LOL");
  EXPECT_EQ(read("Unknown"), "%NO_SUCH_VARIABLE_HERE%\\x");
}

TEST_F(RegistryWindows, OtherTypesAndMissingValuesReadEmpty) {
  const DWORD number = 1;
  set(L"Dword", REG_DWORD, &number, sizeof number);
  const unsigned char bytes[] = {1, 2};
  set(L"Binary", REG_BINARY, bytes, sizeof bytes);
  EXPECT_EQ(read("Dword"), "");
  EXPECT_EQ(read("Binary"), "");
  EXPECT_EQ(read("Missing"), "");
  EXPECT_EQ(platform::registry::read_current_user_text("Software\\no-such-key\\x"), "");
}

// Characters that GBK lacks come back as '?', as every conversion to GBK of the program does.
TEST_F(RegistryWindows, CharactersWithoutAGbkFormBecomeQuestionMarks) {
  set_text(L"Other", REG_SZ, L"a\u00C0b");
  EXPECT_EQ(read("Other"), "a?b");
}

}  // namespace
