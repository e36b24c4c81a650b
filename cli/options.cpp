/*
 * Reads the argument list into Options in one pass: flags set fields, value options take the next
 * argument, any other text starting with a dash is refused, and what remains must be exactly URL
 * and FILE. Every failure returns nullopt with error set to a message for a usage error; help and
 * version are looked for separately.
 */
#include "cli/options.h"

#include <algorithm>
#include <charconv>

#include "engine/task_limits.h"

namespace cli {

namespace {

bool read_number(const std::string& text, int low, int high, int& out) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be the number: from_chars stops at the first non-digit, so "12k" leaves
  // end short and is refused, as are an empty text, a leading plus sign and values outside low to
  // high.
  if (error != std::errc() || end != text.data() + text.size() || value < low || value > high) {
    return false;
  }
  out = value;
  return true;
}

}  // namespace

std::optional<Options> parse_options(const std::vector<std::string>& arguments,
                                     std::string& error) {
  Options options;
  std::vector<std::string> positional;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "-q") {
      options.quiet = true;
      continue;
    }
    if (argument == "-r") {
      options.report_requests = true;
      continue;
    }
    // Each of these consumes the next argument whatever it is, so "-n -q" reads "-q" as the count
    // and fails its range check, and "-e -q" takes "-q" as the page.
    if (argument == "-n" || argument == "-b" || argument == "-w" || argument == "-e" || argument == "-H") {
      if (i + 1 == arguments.size()) {
        error = argument + " needs a value";
        return std::nullopt;
      }
      const std::string& value = arguments[++i];
      if (argument == "-n" && !read_number(value, engine::kFewestThreads, engine::kMostThreads, options.threads)) {
        error = "-n takes a number from " + std::to_string(engine::kFewestThreads) + " to " +
                std::to_string(engine::kMostThreads);
        return std::nullopt;
      }
      if (argument == "-b" &&
          !read_number(value, engine::kSmallestBlock, engine::kLargestBlock, options.block_size)) {
        error = "-b takes a number of bytes from " + std::to_string(engine::kSmallestBlock) + " to " +
                std::to_string(engine::kLargestBlock);
        return std::nullopt;
      }
      if (argument == "-w" && !read_number(value, 0, engine::kLongestReadWaitMs, options.read_wait_ms)) {
        error = "-w takes a number of ms from 0 to " + std::to_string(engine::kLongestReadWaitMs);
        return std::nullopt;
      }
      if (argument == "-e") options.page = value;
      if (argument == "-H") {
        // A line break would let one value add further header lines, and the colon must follow a
        // name. front is read only once a colon was found, so value is never empty there.
        if (value.find_first_of("\r\n") != std::string::npos ||
            value.find(':') == std::string::npos || value.front() == ':') {
          error = "-H takes one header line, \"Name: value\"";
          return std::nullopt;
        }
        options.extra_headers += value + "\r\n";
      }
      continue;
    }
    // A lone "-" has size 1 and is kept as a positional argument.
    if (argument.size() > 1 && argument.front() == '-') {
      error = "unknown option " + argument;
      return std::nullopt;
    }
    positional.push_back(argument);
  }
  if (positional.size() != 2) {
    error = "expected URL and FILE";
    return std::nullopt;
  }
  options.url = positional[0];
  options.file = positional[1];
  if (options.url.find_first_of("\r\n") != std::string::npos ||
      options.page.find_first_of("\r\n") != std::string::npos) {
    error = "addresses cannot hold line breaks";
    return std::nullopt;
  }
  return options;
}

bool asks_for_help(const std::vector<std::string>& arguments) {
  for (const std::string& argument : arguments) {
    if (argument == "-h" || argument == "--help") return true;
  }
  return false;
}

bool asks_for_version(const std::vector<std::string>& arguments) {
  return std::find(arguments.begin(), arguments.end(), "--version") != arguments.end();
}

}  // namespace cli
