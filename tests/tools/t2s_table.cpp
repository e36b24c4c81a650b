// Prints "traditional simplified" per line (UTF-8) for each character of standard input, through
// the Linux build's traditional_to_simplified: the table that the Windows build's conversion is
// compared with (tests/windows/t2s_table.txt; regenerate with
// `build/tests/t2s_table < tests/windows/t2s_characters.txt | sort -u > tests/windows/t2s_table.txt`).
#include <iostream>
#include <iterator>
#include <string>

#include "platform/codepage/chinese_variants.h"
#include "platform/codepage/codepage.h"

int main() {
  const std::string input((std::istreambuf_iterator<char>(std::cin)), {});
  const std::string gbk = platform::codepage::utf8_to_gbk(input);
  for (std::size_t pos = 0; pos + 1 < gbk.size(); ++pos) {
    if (static_cast<unsigned char>(gbk[pos]) < 0x81) continue;
    const std::string traditional = gbk.substr(pos++, 2);
    const std::string simplified = platform::codepage::traditional_to_simplified(traditional);
    std::cout << platform::codepage::gbk_to_utf8(traditional) << ' '
              << platform::codepage::gbk_to_utf8(simplified) << '\n';
  }
}
