/*
 * Writes and reads the journal of a swap as lines of space-separated fields: a header, the phase,
 * base paths, folders that name a base by index and swaps that name a folder by index.
 * format_journal and parse_journal undo each other; names are escaped so each fits one field.
 * write_journal writes a temporary file and renames it to the journal name, passing an
 * interruption point after each disk step. read_journal returns nothing when there is no journal
 * file and an empty journal when its text does not parse.
 */
#include "platform/zip/swap_journal.h"

#include <charconv>
#include <sstream>

#include "platform/zip/interruption_points.h"

namespace platform::zip {
namespace {

constexpr std::string_view kHeader = "mapswitch swap journal 1";

// Names go into one space-separated field: spaces, control bytes and '%' become %XX; an empty
// text is "-" (names never are "-" alone: they would be written %2D).
std::string escaped(std::string_view text) {
  if (text.empty()) return "-";
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    // Escapes spaces, control bytes, DEL, '%' and a lone "-"; bytes from 0x80 up pass as they are.
    // "a b" becomes "a%20b", "-" becomes "%2D".
    if (c <= ' ' || c == '%' || c == 0x7F || (c == '-' && text.size() == 1)) {
      out += '%';
      out += digits[c >> 4];
      out += digits[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::optional<std::string> unescaped(std::string_view field) {
  if (field == "-") return std::string();
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] != '%') {
      out += field[i];
      continue;
    }
    unsigned value = 0;
    // Needs two characters after the '%'; from_chars takes lower-case hex too.
    if (i + 2 >= field.size()) return std::nullopt;
    auto [end, error] = std::from_chars(field.data() + i + 1, field.data() + i + 3, value, 16);
    if (error != std::errc() || end != field.data() + i + 3) return std::nullopt;
    out += static_cast<char>(value);
    i += 2;
  }
  return out;
}

template <typename Number>
bool number(std::string_view field, Number& value) {
  // The whole field must be a number, so an empty field fails.
  auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
  return error == std::errc() && end == field.data() + field.size();
}

// Splits on every single space, so two spaces give an empty field; an empty line gives one empty
// field, which parse_line rejects.
std::vector<std::string_view> fields_of(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= line.size(); ++i) {
    if (i == line.size() || line[i] == ' ') {
      fields.push_back(line.substr(start, i - start));
      start = i + 1;
    }
  }
  return fields;
}

const char* phase_name(JournalPhase phase) {
  switch (phase) {
    case JournalPhase::Staging:
      return "staging";
    case JournalPhase::Swapping:
      return "swapping";
    case JournalPhase::Committed:
      return "committed";
  }
  return "";
}

// Indexes are checked against what was read so far, so base lines must come before folder lines
// and folder lines before swap lines, as format_journal writes them.
bool parse_line(const std::vector<std::string_view>& fields, SwapJournal& journal) {
  const std::string_view kind = fields[0];
  if (kind == "phase" && fields.size() == 2) {
    for (JournalPhase phase :
         {JournalPhase::Staging, JournalPhase::Swapping, JournalPhase::Committed}) {
      if (fields[1] == phase_name(phase)) {
        journal.phase = phase;
        return true;
      }
    }
    return false;
  }
  if (kind == "base" && fields.size() == 2) {
    std::optional<std::string> path = unescaped(fields[1]);
    if (path) journal.bases.push_back(*path);
    return path.has_value();
  }
  if (kind == "folder" && fields.size() == 4) {
    JournalFolder folder;
    int made = 0;
    std::optional<std::string> path = unescaped(fields[3]);
    if (!number(fields[1], folder.base) || !number(fields[2], made) || !path || folder.base < 0 ||
        folder.base > static_cast<int>(journal.bases.size())) {
      return false;
    }
    // Any nonzero number counts as made.
    folder.made = made != 0;
    folder.path = *path;
    journal.folders.push_back(std::move(folder));
    return true;
  }
  if (kind == "swap" && fields.size() == 7) {
    Swap swap;
    std::optional<std::string> temporary = unescaped(fields[2]), target = unescaped(fields[3]),
                               keep = unescaped(fields[4]);
    // The target must not be empty; the temporary must carry a temporary name, and so must keep
    // unless it is empty.
    if (!number(fields[1], swap.folder) || !temporary || !target || !keep ||
        !number(fields[5], swap.new_id) || !number(fields[6], swap.old_id) || swap.folder < 0 ||
        swap.folder >= static_cast<int>(journal.folders.size()) || target->empty() ||
        !files::is_temporary_name(*temporary) ||
        (!keep->empty() && !files::is_temporary_name(*keep))) {
      return false;
    }
    swap.temporary = *temporary;
    swap.target = *target;
    swap.keep = *keep;
    journal.swaps.push_back(std::move(swap));
    return true;
  }
  return false;
}

}  // namespace

std::string format_journal(const SwapJournal& journal) {
  // Bases, folders and swaps go out in that order, as parse_line needs them.
  std::string text(kHeader);
  text += "\nphase ";
  text += phase_name(journal.phase);
  text += '\n';
  for (const std::string& base : journal.bases) text += "base " + escaped(base) + "\n";
  for (const JournalFolder& folder : journal.folders) {
    text += "folder " + std::to_string(folder.base) + (folder.made ? " 1 " : " 0 ") +
            escaped(folder.path) + "\n";
  }
  for (const Swap& swap : journal.swaps) {
    text += "swap " + std::to_string(swap.folder) + " " + escaped(swap.temporary) + " " +
            escaped(swap.target) + " " + escaped(swap.keep) + " " + std::to_string(swap.new_id) +
            " " + std::to_string(swap.old_id) + "\n";
  }
  return text;
}

std::optional<SwapJournal> parse_journal(std::string_view text) {
  SwapJournal journal;
  // Every line, the last included, ends with a newline, so the find below always finds one.
  if (!text.starts_with(kHeader) || !text.ends_with('\n')) return std::nullopt;
  text.remove_prefix(kHeader.size());
  // The header must be followed at once by a newline, so a longer header line is refused.
  if (text.empty() || text[0] != '\n') return std::nullopt;
  text.remove_prefix(1);
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    if (!parse_line(fields_of(text.substr(0, end)), journal)) return std::nullopt;
    text.remove_prefix(end + 1);
  }
  return journal;
}

bool write_journal(const files::FolderHandle& folder, const SwapJournal& journal) {
  files::NewFile file = folder.create_temporary();
  if (!file.created()) return false;
  interruption_points::reached();
  // The journal text is written fully before the temporary takes the journal name, so a reader
  // sees either the previous journal or the whole new one.
  bool written = file.write_all(format_journal(journal)) && file.finish(true);
  interruption_points::reached();
  // On failure the temporary is removed and any earlier journal stays as it was.
  if (!written || !folder.rename(file.name(), kJournalName)) {
    folder.remove_file(file.name());
    return false;
  }
  // The folder is synced after the rename, before the point that marks the journal as written.
  folder.sync();
  interruption_points::reached();
  return true;
}

std::optional<SwapJournal> read_journal(const files::FolderHandle& folder) {
  std::optional<std::string> text = folder.read_file(kJournalName);
  if (!text) return std::nullopt;
  std::optional<SwapJournal> journal = parse_journal(*text);
  // A journal that does not parse comes back as an empty SwapJournal, not as nothing.
  return journal ? std::move(journal) : SwapJournal{};
}

void remove_journal(const files::FolderHandle& folder) {
  // The folder is synced only when a journal was there to remove; the point is passed either way.
  if (folder.remove_file(kJournalName)) folder.sync();
  interruption_points::reached();
}

}  // namespace platform::zip
