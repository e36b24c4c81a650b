/*
 * Makes and recognizes the hidden temporary names of new files, and closes a NewFile's descriptor
 * through finish_file whenever it is destroyed or moved over. A name is kTemporaryPrefix plus six
 * characters from a per-thread generator, and is_temporary_name accepts exactly that shape.
 */
#include "platform/files/folder_handle.h"

#include <random>
#include <utility>

#include "platform/files/temporary_file.h"

namespace platform::files {
namespace {

constexpr std::string_view kNameLetters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kRandomLetters = 6;

}  // namespace

std::string random_temporary_name() {
  // Seeded once in each thread, so threads never share generator state.
  thread_local std::mt19937_64 generator{std::random_device{}()};
  std::string name(kTemporaryPrefix);
  for (std::size_t i = 0; i < kRandomLetters; ++i)
    name += kNameLetters[generator() % kNameLetters.size()];
  return name;
}

bool is_temporary_name(std::string_view name) {
  if (name.size() != kTemporaryPrefix.size() + kRandomLetters ||
      !name.starts_with(kTemporaryPrefix))
    return false;
  // Example: ".mapswitch-a1B2c3" has 11 + 6 = 17 characters and passes; ".mapswitch-a1B2c_" fails
  // on the underscore.
  return name.find_first_not_of(kNameLetters, kTemporaryPrefix.size()) == std::string_view::npos;
}

// finish_file without a flush or a time is the plain close, on either system.
NewFile::~NewFile() { finish_file(handle_, false, std::nullopt); }

NewFile::NewFile(NewFile&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)), name_(std::move(other.name_)), id_(other.id_) {}

NewFile& NewFile::operator=(NewFile&& other) noexcept {
  if (this != &other) {
    finish_file(handle_, false, std::nullopt);
    handle_ = std::exchange(other.handle_, -1);
    name_ = std::move(other.name_);
    id_ = other.id_;
  }
  return *this;
}

bool NewFile::write_all(std::string_view bytes) { return files::write_all(handle_, bytes); }

bool NewFile::finish(bool sync, std::optional<std::time_t> modified) {
  return finish_file(handle_, sync, modified);
}

std::string FolderHandle::unused_temporary_name() const {
  // Any existing kind, a link included, counts as taken; only Missing ends the loop.
  std::string name;
  do name = random_temporary_name();
  while (look(name).kind != FolderItem::Missing);
  return name;
}

}  // namespace platform::files
