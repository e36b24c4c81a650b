// Packs listed entries into a new archive that replaces the old one only once it is complete.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "platform/zip/operation_report.h"
#include "platform/zip/source_tree.h"

namespace platform::zip {

enum class WriteOutcome {
  Written,
  Failed,         // reported; the previous archive is untouched
  SourceChanged,  // a file was written to while it was packed; nothing reported, nothing replaced
};

// changed_entry receives the GBK name of a file that changed.
WriteOutcome write_archive(const std::vector<SourceEntry>& entries, const std::filesystem::path& archive,
                           const OperationReport& report, std::string& changed_entry);

}  // namespace platform::zip
