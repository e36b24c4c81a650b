// An exclusive claim on a file across processes: while one FileLock holds a file, every other
// attempt on it — from this process or another — is refused at once. A download holds its
// temporary file this way for its whole run, so a second run into the same file cannot share it.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace platform::files {

class FileLock {
 public:
  enum class Result {
    Held,      // the claim is ours
    Busy,      // someone else holds the file
    Unusable,  // a link, no regular file, or it cannot be made or opened
  };

  // Opens the regular file at path (made empty when missing; never through a link) and claims
  // it without waiting. result says how it went; null unless Held.
  static std::unique_ptr<FileLock> acquire(std::string_view path, Result& result);
  ~FileLock();  // gives the claim up
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Cuts the claimed file to no bytes, keeping the claim (a leftover reused for a fresh start).
  bool truncate();
  // Deletes the claimed file when it is still there under its name and has no bytes: a claim
  // made for a run that never wrote leaves nothing behind.
  void remove_if_empty();

 private:
  FileLock(std::intptr_t handle, std::string host_path);
  std::intptr_t handle_;
  std::string host_path_;
};

}  // namespace platform::files
