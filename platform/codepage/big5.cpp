/*
 * Converts Big5 (CP950) to GBK through UTF-8: unreadable Big5 becomes '?', and the output stops at
 * the first character GBK lacks.
 */
#include "platform/codepage/big5.h"

#include "platform/codepage/conversion.h"

namespace platform::codepage {

std::string big5_to_gbk_until_unmapped(std::string_view big5) {
  std::string utf8 = convert_code_page("UTF-8", "CP950", big5, OnUnconvertible::replace("?"));
  return convert_code_page("CP936", "UTF-8", utf8, OnUnconvertible::stop_there());
}

}  // namespace platform::codepage
