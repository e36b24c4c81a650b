#include "web/ascii_case.h"

#include "base/gbk_bytes.h"
#include "web/gbk_text.h"

namespace web {

std::string lower_ascii(std::string_view text) {
  std::string lowered(text);
  for (std::size_t i = 0; i < lowered.size(); ++i) {
    const unsigned char byte = static_cast<unsigned char>(lowered[i]);
    if (base::gbk::is_lead_byte(byte)) {
      ++i;  // the trail byte may look like a capital letter
    } else if (byte >= 'A' && byte <= 'Z') {
      lowered[i] = static_cast<char>(byte - 'A' + 'a');
    }
  }
  return lowered;
}

std::size_t find_ignoring_case(std::string_view text, std::string_view needle, std::size_t from) {
  // Lowering keeps every byte where it was, so positions carry over.
  return gbk::find(lower_ascii(text), lower_ascii(needle), from);
}

}  // namespace web
