/*
 * Decides whether a finished download counts as complete: its size on disk must equal file_size,
 * and, when a digest was kept, a streamed hash of the whole file must match it. The size is
 * checked first, so a wrong size never costs a read.
 */
#include "engine/finished_file_check.h"

#include "engine/announced_digest.h"
#include "platform/crypto/digest.h"
#include "platform/files/file_reader.h"
#include "platform/files/random_access_file.h"

namespace engine {

FinishedFile check_finished_file(std::string_view path, std::int32_t file_size,
                                 std::string_view kept_digest,
                                 const std::function<bool()>& keep_going) {
  if (file_size < 0 || platform::files::regular_file_size(path) != file_size) {
    return FinishedFile::WrongSize;
  }
  if (kept_digest.empty()) return FinishedFile::Verified;
  const std::optional<KeptDigest> expected = parse_kept_digest(kept_digest);
  if (!expected) return FinishedFile::WrongDigest;
  platform::crypto::StreamingDigest digest(expected->algorithm);
  bool abandoned = false;
  const bool read = platform::files::read_file_range(path, 0, file_size, [&](std::string_view piece) {
    if (!keep_going()) {
      abandoned = true;
      return false;
    }
    digest.update(piece);
    return true;
  });
  // Checked before the read result, so a stop noticed mid-read reports Abandoned rather than
  // WrongDigest.
  if (abandoned) return FinishedFile::Abandoned;
  return read && digest.finish_hex() == expected->hex ? FinishedFile::Verified
                                                      : FinishedFile::WrongDigest;
}

}  // namespace engine
