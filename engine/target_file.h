// The temporary file of a download, made at its full size before any data arrives, and the
// folders it lies in.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace engine {

// 1 when a file of size bytes exists under path afterwards (missing folders are made first),
// -1 otherwise; a negative size fails.
std::int32_t CreateTargetFile(std::string_view path, std::int32_t size);

// Makes the missing folders of the folder that path lies in (see MakeDirectoryPath).
void make_folders_of(std::string_view path);

// Makes the missing folder levels of directory ("D:\dl\new\", trailing "\" optional). When a
// level cannot be made, the levels this call made are removed again. The caller's text is
// given back with one trailing "\".
void MakeDirectoryPath(std::string& directory);

}  // namespace engine
