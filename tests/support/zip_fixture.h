// The ZIP component's test fixture: scratch trees, the peer that makes and reads archives of
// other makers (Python's zipfile), file times, and the component with its recorded events.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/codepage/codepage.h"
#include "platform/files/files.h"
#include "platform/files/host_paths.h"
#include "platform/zip/zip_component.h"
#include "tests/support/scratch_folder.h"

namespace test_support::zip {

namespace fs = std::filesystem;
using platform::zip::Failure;
using platform::zip::ProgressEvent;
using platform::zip::ZipComponent;
using test_support::read_host_file;
using test_support::run_command;
using test_support::utf8;
using test_support::write_host_file;


inline std::string gbk(const char8_t* text) { return platform::codepage::utf8_to_gbk(utf8(text)); }
// Host paths are UTF-8 texts; a path object's narrow text is in the ANSI code page on Windows.
inline std::string windows(const fs::path& host) {
  return platform::files::windows_path(platform::files::utf8_of(host));
}

inline std::string hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

inline std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

inline std::string peer(const std::string& arguments, int* status = nullptr) {
  fs::path script = fs::path(__FILE__).parent_path() / "zip_peer.py";
  return run_command("python3 " + quoted(script) + " " + arguments, status);
}

// A peer archive entry: raw name bytes, how the name is marked, content.
enum class NameMark { None, Utf8Flag, MadeOnUnix };
struct PeerEntry {
  std::string raw_name;
  NameMark mark;
  std::string data;
};

inline void make_peer_archive(const fs::path& archive, const std::vector<PeerEntry>& entries) {
  std::string arguments = "make " + quoted(archive);
  for (const PeerEntry& entry : entries) {
    const char* mark = entry.mark == NameMark::Utf8Flag ? "u" : entry.mark == NameMark::MadeOnUnix ? "x" : "n";
    arguments += " " + hex(entry.raw_name) + ":" + mark + ":" + hex(entry.data);
  }
  int status = -1;
  peer(arguments, &status);
  ASSERT_EQ(status, 0);
}

struct PeerListing {
  std::string utf8_name;
  int flag_bits;
  int method;
};

inline std::vector<PeerListing> peer_listing(const fs::path& archive) {
  std::istringstream lines(peer("list " + quoted(archive)));
  std::vector<PeerListing> listing;
  std::string name_hex;
  PeerListing entry;
  std::uint64_t size;
  while (lines >> name_hex >> entry.flag_bits >> entry.method >> size) {
    entry.utf8_name.clear();
    for (std::size_t i = 0; i + 1 < name_hex.size(); i += 2) {
      entry.utf8_name += static_cast<char>(std::stoi(name_hex.substr(i, 2), nullptr, 16));
    }
    listing.push_back(entry);
  }
  return listing;
}

inline std::string random_bytes(std::size_t size, unsigned seed) {
  std::mt19937 generator(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(generator());
  return bytes;
}

inline std::string compressible_text(std::size_t size) {
  std::string text;
  for (int line = 0; text.size() < size; ++line) text += "level data line " + std::to_string(line * 7 % 1000) + "\n";
  text.resize(size);
  return text;
}

// Relative path -> content ("/" for a folder) of everything below root.
inline std::map<std::string, std::string> tree_of(const fs::path& root) {
  std::map<std::string, std::string> tree;
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    std::string name = platform::files::utf8_of(fs::relative(item.path(), root));
    tree[name] = item.is_directory() ? "/" : read_host_file(item.path());
  }
  return tree;
}

inline void set_modified(const fs::path& path, std::time_t when) {
  fs::last_write_time(path, std::chrono::file_clock::from_sys(std::chrono::system_clock::from_time_t(when)));
}

inline std::time_t modified(const fs::path& path) {
  return std::chrono::system_clock::to_time_t(std::chrono::file_clock::to_sys(fs::last_write_time(path)));
}

struct Event {
  ProgressEvent event;
  int percent;
  std::string name;
};

class ZipComponentTest : public ::testing::Test {
 protected:
  ZipComponentTest() {
    zip.on_progress([this](ProgressEvent event, int percent) {
      events.push_back({event, percent, zip.current_entry_name()});
    });
  }

  // A small game-like tree: nested Chinese names, an empty folder and file, a multi-megabyte
  // file of each kind (so that it spans several deflate chunks) and a stored archive.
  void make_game_tree(const fs::path& root) {
    write_host_file(root / "a.txt", "hello");
    write_host_file(root / fs::path(u8"子目录/深层/数据.bin"), random_bytes(2'500'000, 1));
    write_host_file(root / fs::path(u8"子目录/地形.txt"), compressible_text(3'300'000));
    write_host_file(root / "empty.dat", "");
    write_host_file(root / "Inner.ZIP", random_bytes(5000, 2));
    fs::create_directories(root / fs::path(u8"空目录"));
    for (const auto& item : fs::recursive_directory_iterator(root)) {
      if (item.is_regular_file()) set_modified(item.path(), 1557126490);  // 2019-05-06 07:08:10 UTC
    }
  }

  test_support::ScratchFolder scratch;
  ZipComponent zip;
  std::vector<Event> events;
};

}  // namespace test_support::zip
