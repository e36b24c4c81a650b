// The main window's ZIP component: packs a folder or a file into an archive and unpacks an
// archive into a folder, raising progress events on the calling thread as it goes.
//
// Paths are Windows-style GBK texts (see platform/files). Entry names are written as UTF-8 with
// the language-encoding flag and read as UTF-8 when that flag is set, else as code page 936
// (see entry_names.h for the names Unix tools write).
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::zip {

enum class ProgressEvent { Compress, Unpack };

// Why the last operation did not do everything it was asked to.
enum class Failure {
  None,
  SourceMissing,   // nothing to pack, or no archive to unpack
  ReadFailed,      // a file to pack could not be read whole, or kept changing while it was read
  WriteFailed,     // the archive or an unpacked file could not be written
  HostileName,     // an entry would land outside the target folder; nothing was written
  LinkInTarget,    // a folder an entry goes into is a link inside the target; nothing was written
  LinkInSource,    // the folder to pack holds a link; nothing was written
  DamagedArchive,  // not a readable ZIP archive
  DamagedEntry,    // an entry's data fails its size or CRC check, its name names no file, or a file
                   // and a folder share its name
  OverlappingEntries,  // entries share their data, as in an archive made to fill the disk
  NoSpace,         // what the archive holds does not fit the free space of the target
};

class ZipComponent {
 public:
  // percent is 0-100. Called from within compress() and unpack(), on their thread.
  using ProgressHandler = std::function<void(ProgressEvent event, int percent)>;

  void on_progress(ProgressHandler handler) { progress_ = std::move(handler); }

  // A folder is packed recursively under names relative to it, with a compress event per entry;
  // a file is packed under its bare name without events. The archive is replaced only once the
  // new one is complete and verified, so a failure leaves the previous archive as it was. A file
  // written to while it is packed is packed again once (the events start over); if it changes
  // again the backup fails.
  bool compress(std::string_view source, std::string_view archive);

  // Writes every entry below the folder (created when missing), replacing existing files even
  // when read-only, all or nothing: names, the entries' places in the archive and the free space
  // are checked before anything is written, and files take their places only once every entry
  // has been written and checked. An unpack event follows each entry, then one with 100.
  bool unpack(std::string_view archive, std::string_view folder);

  // Several unpacks as one: either all of them happen or none. A missing archive is passed over.
  struct Unpack {
    std::string archive;
    std::string folder;
  };
  bool unpack_together(const std::vector<Unpack>& unpacks);

  // An unpack into folder that was ended half-way (killed, or the power went) is finished or
  // rolled back, so the folder holds all old or all new files and no temporary file of ours.
  // Unpacks do this themselves for their own folders; a backup reads the folder, so call it
  // first. Left alone while another process unpacks there.
  void finish_interrupted(std::string_view folder);

  // GBK name of the entry the last progress event was about.
  const std::string& current_entry_name() const { return current_entry_name_; }
  Failure failure() const { return failure_; }
  // GBK name of the entry the failure concerns, when it concerns one.
  const std::string& failed_entry_name() const { return failed_entry_name_; }

 private:
  ProgressHandler progress_;
  std::string current_entry_name_;
  Failure failure_ = Failure::None;
  std::string failed_entry_name_;
};

}  // namespace platform::zip
