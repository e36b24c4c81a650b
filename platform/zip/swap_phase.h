// The swap phase of an unpack and its way back: every written temporary file takes its target's
// place (by an exchange where the file system knows one, else the old file is first renamed
// aside under a name the journal holds), and a journal that a kill or a power cut left behind is
// settled: before every swap was done it is rolled back, after that carried through, so the
// target is all old or all new; either way every temporary file of ours in the journal's folders
// goes, and then the journal.
#pragma once
#include <string>

#include "platform/files/folder_handle.h"
#include "platform/zip/swap_journal.h"
#include "platform/zip/target_folders.h"

namespace platform::zip {

// Makes the written files durable, writes the journal with its swaps, swaps, marks the journal
// committed and clears up. On a failure the journal is settled (rolled back) and false returned.
bool carry_out_swaps(TargetFolders& folders, SwapJournal& journal);

// Carries the journal through when it is committed, else rolls it back; then removes the
// temporary files in its folders, the folders it made (when rolled back) and the journal. When
// a file cannot be put in its place, nothing is removed and false returned: the journal stays
// for a later try.
bool settle(TargetFolders& folders, const SwapJournal& journal);

// Settles a journal left in root and removes temporary files of ours in root itself; false when
// the journal could not be settled. The caller holds root's lock.
bool settle_leftovers(const files::FolderHandle& root);

// settle_leftovers for the folder at a host path, unless another process holds it (then that
// process is still at work there).
void settle_interrupted(const std::string& host_path);

}  // namespace platform::zip
