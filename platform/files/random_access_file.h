// A file written at chosen offsets by several handles at once (a download's segments), its
// length set ahead of the data, and its data flushed to the disk on request.
#pragma once
#include <cstdint>
#include <string_view>

namespace platform::files {

class RandomAccessFile {
 public:
  // Opens an existing regular file for reading and writing; never creates one, never follows a
  // link. is_open() tells.
  explicit RandomAccessFile(std::string_view path);
  ~RandomAccessFile();
  RandomAccessFile(const RandomAccessFile&) = delete;
  RandomAccessFile& operator=(const RandomAccessFile&) = delete;

  bool is_open() const { return descriptor_ >= 0; }
  // Writes all of bytes at offset; false when any of them could not be written.
  bool write_at(std::int64_t offset, std::string_view bytes);
  // Starts writing these bytes back to the disk without waiting for them, so that a flush later
  // has little left to wait for. Only a head start: it makes no byte durable by itself.
  void start_write_back(std::int64_t offset, std::int64_t length);

 private:
  int descriptor_ = -1;
};

// Creates the file when it is missing and gives it exactly size bytes (new bytes read as zeros
// and take no disk space until written). False for a negative size, a link, anything that is
// not a regular file, or any failure.
bool set_file_size(std::string_view path, std::int64_t size);

// The length of the regular file at path (never through a link); -1 when there is none.
std::int64_t regular_file_size(std::string_view path);

// Flushes the file's written data to the disk (not its times), whichever handle wrote it. False
// when the file cannot be opened (a link or no regular file is not) or the flush fails.
bool sync_file_data(std::string_view path);

// Deletes a folder with everything in it. Links inside are removed, never followed.
bool delete_directory_tree(std::string_view path);

}  // namespace platform::files
