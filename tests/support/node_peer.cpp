/*
 * Hex conversion for texts passed to and from node, and a runner that writes the script and input
 * into a scratch folder local to the call and runs node on them.
 */
#include "tests/support/node_peer.h"

#include <cstdio>

#include "base/hex_digits.h"
#include "tests/support/scratch_folder.h"

namespace test_support {

std::string hex_of(std::string_view bytes) {
  std::string hex;
  char digits[3];
  for (unsigned char byte : bytes) {
    // With a three-byte buffer, %02x gives two lowercase digits plus the terminating NUL.
    std::snprintf(digits, sizeof digits, "%02x", byte);
    hex += digits;
  }
  return hex;
}

std::string bytes_of_hex(std::string_view hex) {
  std::string bytes;
  // A trailing odd digit is dropped, and a pair that is not hex becomes a NUL byte.
  for (std::size_t pos = 0; pos + 1 < hex.size(); pos += 2) {
    bytes += static_cast<char>(base::hex_value(hex.substr(pos, 2)).value_or(0));
  }
  return bytes;
}

std::string run_node(const std::string& script, const std::string& input, int* status) {
  ScratchFolder folder;
  write_host_file(folder / "script.js", script);
  write_host_file(folder / "input.txt", input);
  return run_command(
      "node " + (folder / "script.js").string() + " " + (folder / "input.txt").string(), status);
}

}  // namespace test_support
