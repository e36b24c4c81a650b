#include "platform/zip/swap_phase.h"

#include <algorithm>

#include "platform/zip/interruption_points.h"

using platform::files::ExchangeResult;
using platform::files::FolderHandle;
using platform::files::FolderItem;

namespace platform::zip {
namespace {

bool present(const FolderItem& item) { return item.kind != FolderItem::Missing; }

// One swap. An exchange leaves the old file under the temporary name; without one, the old file
// steps aside under the kept name first.
bool swap_in(const FolderHandle& folder, const Swap& swap, bool& cannot_exchange) {
  if (swap.keep.empty()) {
    bool renamed = folder.rename(swap.temporary, swap.target);
    interruption_points::reached();
    return renamed;
  }
  if (!cannot_exchange) {
    ExchangeResult result = interruption_points::exchange_refused()
                                ? ExchangeResult::Unsupported
                                : folder.exchange(swap.temporary, swap.target);
    if (result == ExchangeResult::Done) {
      interruption_points::reached();
      return true;
    }
    if (result == ExchangeResult::Failed) return false;
    cannot_exchange = true;
  }
  if (!folder.rename(swap.target, swap.keep)) return false;
  interruption_points::reached();
  bool renamed = folder.rename(swap.temporary, swap.target);
  interruption_points::reached();
  return renamed;
}

// An exchange is told by the files' identities: each name holds the other's file.
bool was_exchanged(const Swap& swap, const FolderItem& temporary, const FolderItem& target) {
  return present(temporary) && present(target) && target.id == swap.new_id &&
         temporary.id == swap.old_id;
}

// False when the old file could not be put back: it then stays where it is, for a later try.
bool roll_back(const FolderHandle& folder, const Swap& swap) {
  FolderItem temporary = folder.look(swap.temporary), target = folder.look(swap.target);
  if (swap.keep.empty()) {  // there was no old file: a new one in place is ours
    if (!present(temporary) && target.kind == FolderItem::File) folder.remove_file(swap.target);
  } else if (present(folder.look(swap.keep))) {
    if (!folder.rename(swap.keep, swap.target)) return false;
  } else if (was_exchanged(swap, temporary, target)) {
    if (folder.exchange(swap.temporary, swap.target) != ExchangeResult::Done) return false;
  }
  folder.remove_file(swap.temporary);
  return true;
}

// After the swaps, what is left under the temporary or the kept name is the old file.
void clear_up(const FolderHandle& folder, const Swap& swap) {
  if (swap.keep.empty()) return;
  if (folder.remove_file(swap.keep) || folder.remove_file(swap.temporary))
    interruption_points::reached();
}

// False when the new file could not take its place: then the old one is not removed either.
bool carry_through(const FolderHandle& folder, const Swap& swap) {
  FolderItem temporary = folder.look(swap.temporary), target = folder.look(swap.target);
  if (swap.keep.empty() || present(folder.look(swap.keep))) {
    if (present(temporary) && !folder.rename(swap.temporary, swap.target)) return false;
  } else if (!was_exchanged(swap, temporary, target) && temporary.id == swap.new_id) {
    bool cannot_exchange = false;
    if (!swap_in(folder, swap, cannot_exchange)) return false;
  }
  clear_up(folder, swap);
  return true;
}

void remove_temporary_files(const FolderHandle& folder) {
  for (const std::string& name : folder.names()) {
    if (files::is_temporary_name(name) && folder.look(name).kind == FolderItem::File)
      folder.remove_file(name);
  }
}

// The written files, and the folders made for them, on the disk before the journal lets them in.
void sync_targets(TargetFolders& folders) {
  folders.root().sync_file_system();
  for (std::size_t base = 1; base <= folders.bases().size(); ++base) {
    if (const FolderHandle* handle =
            folders.open(folders.folder(static_cast<int>(base), ""), false)) {
      handle->sync_file_system();
    }
  }
}

}  // namespace

bool carry_out_swaps(TargetFolders& folders, SwapJournal& journal) {
  sync_targets(folders);
  // Should the journal not be written, settling it as swapping only removes what was written.
  journal.phase = JournalPhase::Swapping;
  if (!write_journal(folders.root(), journal)) {
    settle(folders, journal);
    return false;
  }
  bool cannot_exchange = false;
  std::size_t first_without_exchange = journal.swaps.size();
  for (std::size_t i = 0; i < journal.swaps.size(); ++i) {
    const FolderHandle* folder = folders.open(journal.swaps[i].folder, false);
    if (!folder || !swap_in(*folder, journal.swaps[i], cannot_exchange)) {
      settle(folders, journal);
      return false;
    }
    if (cannot_exchange) first_without_exchange = std::min(first_without_exchange, i);
  }
  sync_targets(folders);
  journal.phase = JournalPhase::Committed;
  if (!write_journal(folders.root(), journal)) {
    journal.phase = JournalPhase::Swapping;
    settle(folders, journal);
    return false;
  }
  // The old files: under the temporary names after an exchange, else under the kept ones.
  for (std::size_t i = 0; i < journal.swaps.size(); ++i) {
    const Swap& swap = journal.swaps[i];
    const FolderHandle* folder = swap.keep.empty() ? nullptr : folders.open(swap.folder, false);
    if (!folder) continue;
    folder->remove_file(i < first_without_exchange ? swap.temporary : swap.keep);
    interruption_points::reached();
  }
  remove_journal(folders.root());
  return true;
}

bool settle(TargetFolders& folders, const SwapJournal& journal) {
  bool forward = journal.phase == JournalPhase::Committed;
  bool settled = true;
  if (forward) {
    for (const Swap& swap : journal.swaps) {
      const FolderHandle* folder = folders.open(swap.folder, false);
      settled = (!folder || carry_through(*folder, swap)) && settled;
    }
  } else if (journal.phase == JournalPhase::Swapping) {
    for (auto swap = journal.swaps.rbegin(); swap != journal.swaps.rend(); ++swap) {
      const FolderHandle* folder = folders.open(swap->folder, false);
      settled = (!folder || roll_back(*folder, *swap)) && settled;
    }
  }
  // A file that could not be put in place keeps its name and the journal stays, for the next
  // start to try again: nothing that is the only copy of a file is removed.
  if (!settled) return false;
  for (std::size_t index = 0; index < folders.folders().size(); ++index) {
    if (const FolderHandle* folder = folders.open(static_cast<int>(index), false))
      remove_temporary_files(*folder);
  }
  if (!forward) folders.remove_made_folders();
  remove_journal(folders.root());
  return true;
}

bool settle_leftovers(const FolderHandle& root) {
  if (std::optional<SwapJournal> journal = read_journal(root)) {
    TargetFolders folders(root.duplicate(), journal->bases);
    folders.adopt(journal->folders);
    if (!settle(folders, *journal)) return false;
  }
  remove_temporary_files(root);
  return true;
}

void settle_interrupted(const std::string& host_path) {
  FolderHandle root = FolderHandle::open(host_path);
  if (root.is_open() && root.lock(false)) settle_leftovers(root);
}

}  // namespace platform::zip
