// What the engine is handed of the command line: texts in GBK and FILE as a Windows-style path.
// A text that does not survive that conversion unchanged would make the engine fetch or write
// something else than was asked for ("map-😀.bin" becomes "map-?.bin", "x\y.bin" the file y.bin
// in the folder x), so it is refused before anything is touched.
#pragma once
#include <filesystem>
#include <optional>
#include <string>

namespace cli {

// A host path given in UTF-8 as a path object: the object itself would read a narrow text in the
// system's code page, which is not UTF-8 on Windows.
std::filesystem::path path_of_utf8(const std::string& utf8);

// The GBK form of a UTF-8 text, or nullopt when converting it back does not give the same text.
std::optional<std::string> exact_gbk(const std::string& utf8);

// The Windows-style GBK path the engine addresses the host path file by, or nullopt with error
// filled in: a name without a GBK form, one that the engine's paths would split or change, or a
// folder.
std::optional<std::string> engine_path_of(const std::string& file, std::string& error);

}  // namespace cli
