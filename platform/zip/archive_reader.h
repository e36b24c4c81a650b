// Unpacks archives below folders, all or nothing: every name and every entry's place in its
// archive is checked and the free space counted before anything is written; each entry is then
// written to a temporary file beside its target and checked; only when every entry of every
// archive has passed do the temporary files take their targets' places. On any failure the game
// folder is left exactly as it was.
#pragma once
#include <filesystem>
#include <vector>

#include "platform/zip/operation_report.h"

namespace platform::zip {

struct ArchiveToUnpack {
  std::filesystem::path archive;
  std::filesystem::path folder;  // created when missing
};

// Progress goes archive by archive: an event after each entry, then one with 100. all_folders
// holds the folders of every unpack asked for, also those whose archive is missing: the one that
// holds all others keeps the journal, and the others are reached from it without following a
// link (a restore's Game\LEVELS from Game, whichever of its archives is there).
bool read_archives(const std::vector<ArchiveToUnpack>& archives, const std::vector<std::filesystem::path>& all_folders,
                   const OperationReport& report);

}  // namespace platform::zip
