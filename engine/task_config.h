// The resume file beside a running download (its LocatName + ".Config"): an INI file with the
// sections 说明 (a fixed hint and a note that proves the file is ours and unedited), Task (the
// spec) and Info (times, sizes and each segment's progress).
#pragma once
#include <string_view>

namespace engine {

inline constexpr std::string_view kConfigHint =
    "请不要更改本配置文件中的任意位置，否则可能造成不能断点续传";

// Writes every key of the task in one go (one read, one atomic replace of the file), after the
// temporary file's data was flushed to the disk. Beside the designed keys: the remote file's
// validators and announced digest when known, and for each segment the CRC-32C of the bytes
// its count covers. A failed write is not reported: the download goes on and a later save tries
// again.
void SaveTaskConfig(std::string_view path, int id);

// Reads the file into the task's spec and runtime record. False when the note was edited (then
// nothing else is read), or when the loaded task cannot be resumed: FileSize not above 0, Url
// shorter than 10 characters, a LocatName other than this file's own temporary file (path
// without ".Config"), a thread count outside 1..5, a block size outside 10 KiB..16 MiB, a
// segment's progress outside 0..its planned length or not made of whole blocks of that size
// (plus the segment's tail), a CR or LF in a text that goes into a request header, a malformed
// digest, no file named LocatName, or bytes in that file that differ from a segment's recorded
// checksum. A segment without a checksum (an older writer) is trusted as before.
bool LoadTaskConfig(std::string_view path, int id);

}  // namespace engine
