// Running a script in node to compare our results with a script engine's. Texts cross the process
// boundary as hex of their UTF-8 bytes, so no quoting or line breaks get in the way.
#pragma once
#include <string>
#include <string_view>

namespace test_support {

std::string hex_of(std::string_view bytes);
std::string bytes_of_hex(std::string_view hex);

// Runs the script with node, giving it the path of a file holding input as its one argument;
// returns what it printed. *status is node's exit status (127 when node is missing).
std::string run_node(const std::string& script, const std::string& input, int* status);

}  // namespace test_support
