// The last word before a download is called complete: the finished file must have the size the
// server named and, when the server announced a digest of it, that digest.
#pragma once
#include <cstdint>
#include <functional>
#include <string_view>

namespace engine {

enum class FinishedFile { Verified, WrongSize, WrongDigest, Abandoned };

// Checks the file at path against file_size and the kept digest ("" when none is known: the size
// alone decides). Reading for a digest stops with Abandoned as soon as keep_going says no.
FinishedFile check_finished_file(std::string_view path, std::int32_t file_size,
                                 std::string_view kept_digest,
                                 const std::function<bool()>& keep_going = [] { return true; });

}  // namespace engine
