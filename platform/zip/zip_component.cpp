/*
 * Runs the component's operations: each one clears the last failure and builds a report whose
 * callbacks write into the component's members. The work then goes to the archive writer, the
 * archive reader or the swap phase. compress() lists the source and writes the archive, listing
 * again once when the writer reports that the source changed. unpack_together() hands on only the
 * archives that exist.
 */
#include "platform/zip/zip_component.h"

#include <filesystem>
#include <vector>

#include "platform/codepage/codepage.h"
#include "platform/files/files.h"
#include "platform/files/host_paths.h"
#include "platform/zip/archive_reader.h"
#include "platform/zip/archive_writer.h"
#include "platform/zip/operation_report.h"
#include "platform/zip/source_tree.h"
#include "platform/zip/swap_phase.h"

namespace fs = std::filesystem;

namespace platform::zip {
namespace {

// The report of one operation: events go to the handler, the first failure is kept.
OperationReport make_report(ZipComponent::ProgressHandler& progress, ProgressEvent event,
                            bool with_events, std::string& current_entry_name, Failure& failure,
                            std::string& failed_entry_name) {
  OperationReport report;
  if (with_events) {
    // The callbacks hold references to the handler and to the component's members, so the report
    // must not outlive the component.
    report.entry_done = [&progress, &current_entry_name, event](const std::string& name, int percent) {
      current_entry_name = name;
      if (progress) progress(event, percent);
    };
  }
  report.fail = [&failure, &failed_entry_name](Failure why, std::string_view name) {
    // Only the first failure is kept; later calls, including SourceMissing after an unpack, leave
    // it as it is.
    if (failure != Failure::None) return;
    failure = why;
    failed_entry_name = name;
  };
  return report;
}

}  // namespace

bool ZipComponent::compress(std::string_view source, std::string_view archive) {
  failure_ = Failure::None;
  failed_entry_name_.clear();
  fs::path source_path = files::path_of_utf8(files::host_path(source));
  std::error_code error;
  // An error in reading the source's kind counts as not a folder, so the source is then described
  // as a single file.
  bool is_folder = fs::is_directory(source_path, error);
  OperationReport report = make_report(progress_, ProgressEvent::Compress, is_folder,
                                       current_entry_name_, failure_, failed_entry_name_);
  // A file gets one slot for describe_file to fill; a folder's list starts empty.
  std::vector<SourceEntry> entries(is_folder ? 0 : 1);
  std::string link;
  if (is_folder ? !list_folder(source_path, entries, link) : !describe_file(source_path, entries[0])) {
    if (!link.empty()) {
      report.fail(Failure::LinkInSource, codepage::utf8_to_gbk(link));
    } else {
      report.fail(fs::exists(source_path, error) ? Failure::ReadFailed : Failure::SourceMissing, "");
    }
    return false;
  }
  std::string changed_entry;
  // The first attempt uses the listing above; the second lists again, and a failed listing then
  // ends the loop with ReadFailed.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (attempt > 0) {
      entries.clear();
      entries.resize(is_folder ? 0 : 1);
      if (is_folder ? !list_folder(source_path, entries, link) : !describe_file(source_path, entries[0])) break;
    }
    WriteOutcome outcome = write_archive(entries, files::path_of_utf8(files::host_path(archive)), report, changed_entry);
    if (outcome != WriteOutcome::SourceChanged) return outcome == WriteOutcome::Written;
  }
  // Reached when the source changed on both attempts or the second listing failed; changed_entry
  // names the entry the writer reported as changed.
  report.fail(Failure::ReadFailed, changed_entry);
  return false;
}

bool ZipComponent::unpack(std::string_view archive, std::string_view folder) {
  return unpack_together({{std::string(archive), std::string(folder)}});
}

bool ZipComponent::unpack_together(const std::vector<Unpack>& unpacks) {
  failure_ = Failure::None;
  failed_entry_name_.clear();
  OperationReport report = make_report(progress_, ProgressEvent::Unpack, true, current_entry_name_,
                                       failure_, failed_entry_name_);
  std::vector<ArchiveToUnpack> present;
  std::vector<fs::path> folders;
  for (const Unpack& unpack : unpacks) {
    fs::path archive_path = files::path_of_utf8(files::host_path(unpack.archive));
    folders.push_back(files::path_of_utf8(files::host_path(unpack.folder)));
    std::error_code error;
    if (fs::is_regular_file(archive_path, error)) present.push_back({archive_path, folders.back()});
  }
  bool done = !present.empty() && read_archives(present, folders, report);
  // Reporting this after read_archives lets a failure from the unpack itself come first. The
  // archives that do exist are still unpacked, yet the result is false.
  if (present.size() < unpacks.size()) report.fail(Failure::SourceMissing, "");
  return done && present.size() == unpacks.size();
}

void ZipComponent::finish_interrupted(std::string_view folder) { settle_interrupted(files::host_path(folder)); }

}  // namespace platform::zip
