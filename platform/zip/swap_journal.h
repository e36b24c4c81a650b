// The record an unpack keeps of its changes to the target, in the target folder itself, so that
// an unpack ended by a kill or a power cut is finished or undone by the next start: which folders
// may hold its temporary files and which it made, and, once every entry is written, each swap of
// a temporary file with its target.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/folder_handle.h"

namespace platform::zip {

inline constexpr std::string_view kJournalName = ".mapswitch-journal";

struct JournalFolder {
  int base = 0;       // 0: the journal's folder; k: bases[k - 1]
  std::string path;   // below the base, "/"-separated; empty for the base itself
  bool made = false;  // missing before the unpack: it makes the folder
};

struct Swap {
  int folder = 0;
  std::string temporary;  // holds the new file until the swap
  std::string target;
  // Where the old file goes when the file system cannot exchange two files; empty when there
  // was no old file.
  std::string keep;
  std::uint64_t new_id = 0;  // of the new file
  std::uint64_t old_id = 0;  // of the old one
};

enum class JournalPhase { Staging, Swapping, Committed };

struct SwapJournal {
  JournalPhase phase = JournalPhase::Staging;
  std::vector<std::string> bases;  // host paths of targets that do not lie in the journal's folder
  std::vector<JournalFolder> folders;
  std::vector<Swap> swaps;
};

std::string format_journal(const SwapJournal& journal);
std::optional<SwapJournal> parse_journal(std::string_view text);

// Replaces the journal in folder as a whole, flushed to disk with the folder's entry.
bool write_journal(const files::FolderHandle& folder, const SwapJournal& journal);
// nullopt when there is none; an unreadable one reads as an empty journal in its staging phase.
std::optional<SwapJournal> read_journal(const files::FolderHandle& folder);
void remove_journal(const files::FolderHandle& folder);

}  // namespace platform::zip
