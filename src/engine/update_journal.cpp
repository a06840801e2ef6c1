#include "engine/update_journal.h"

#include <cstdlib>

#include "engine/uSetupEngine.h"
#include "platform/disk_full.h"

namespace velmor {

namespace {

constexpr char kLineEnd[] = "\r\n";

bool IsEntryKind(char kind) {
  return kind == 'S' || kind == 'C' || kind == 'A' || kind == 'R' || kind == 'M';
}

}  // namespace

TUpdateJournal::TUpdateJournal(Platform& platform, std::string install_dir)
    : platform_(platform), path_(std::move(install_dir) + "\\" + kFileName) {}

bool TUpdateJournal::Exists() { return platform_.FileExists(path_); }

// A journal that the disk has no room for is not left behind empty or
// with half its first line: nothing has been changed yet, and a file there
// would stand for an unfinished update.
void TUpdateJournal::Start() {
  bool existed = Exists();
  try {
    Append(kVersionLine);
  } catch (const SetupError&) {
    if (!existed) platform_.DeleteFile(path_);
    throw;
  }
}

void TUpdateJournal::Add(char kind, const std::string& path, const std::string& to) {
  Append(Format(kind, path, to));
}

void TUpdateJournal::MarkUndone(size_t n) { Append("U " + std::to_string(n)); }

std::string TUpdateJournal::Format(char kind, const std::string& path, const std::string& to) {
  std::string line(1, kind);
  line += ' ';
  line += path;
  if (kind == 'M') line += '\t' + to;
  return line;
}

bool TUpdateJournal::Parse(const std::string& line, JournalEntry* entry) {
  if (line.size() < 3 || !IsEntryKind(line[0]) || line[1] != ' ') return false;
  entry->kind = line[0];
  entry->path = line.substr(2);
  entry->to.clear();
  entry->undone = false;
  if (entry->kind == 'M') {
    size_t tab = entry->path.find('\t');
    if (tab == std::string::npos || tab == 0 || tab + 1 == entry->path.size()) return false;
    entry->to = entry->path.substr(tab + 1);
    entry->path.erase(tab);
  }
  return true;
}

// Reads the whole file, keeps the lines that were ended, and applies the
// undone marks to the entries they name. Anything it cannot make sense of
// sets problem_ and gives no entries: undoing half of an unknown journal
// could put the wrong files back.
std::vector<JournalEntry> TUpdateJournal::Read() {
  problem_.clear();
  std::vector<JournalEntry> entries;
  std::string text;
  try {
    std::unique_ptr<File> file = platform_.OpenRead(path_);
    text.resize(static_cast<size_t>(file->Size()));
    size_t got = 0;
    while (got < text.size()) {
      size_t n = file->Read(text.data() + got, text.size() - got);
      if (n == 0) break;
      got += n;
    }
    text.resize(got);
  } catch (const std::exception& e) {
    problem_ = std::string("okunamadı - ") + e.what();
    return {};
  }
  std::vector<std::string> lines;
  size_t pos = 0;
  for (size_t end; (end = text.find(kLineEnd, pos)) != std::string::npos; pos = end + 2) {
    lines.push_back(text.substr(pos, end - pos));
  }
  torn_tail_ = pos < text.size();
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i == 0) {
      if (lines[i] == kVersionLine) continue;
      problem_ = "bilinmeyen sürüm";
      return {};
    }
    if (lines[i] == kTornMark) continue;
    // A line that a power cut had left without its end, ended by a later
    // run together with the mark after it: it never counted.
    if (i + 1 < lines.size() && lines[i + 1] == kTornMark) continue;
    if (!ApplyLine(lines[i], &entries)) {
      problem_ = "bozuk satır " + std::to_string(i + 1);
      return {};
    }
  }
  return entries;
}

// One ended line after the version line: an entry, or the undone mark of an
// earlier one. False when it is neither.
bool TUpdateJournal::ApplyLine(const std::string& line, std::vector<JournalEntry>* entries) {
  if (line.rfind("U ", 0) == 0) {
    char* end = nullptr;
    unsigned long n = std::strtoul(line.c_str() + 2, &end, 10);
    if (line.size() == 2 || line[2] < '0' || line[2] > '9' || *end != '\0' || n < 1 ||
        n > entries->size()) {
      return false;
    }
    (*entries)[n - 1].undone = true;
    return true;
  }
  JournalEntry entry;
  if (!Parse(line, &entry)) return false;
  entries->push_back(entry);
  return true;
}

bool TUpdateJournal::Remove() {
  platform_.DeleteFile(path_);
  return !platform_.FileExists(path_);
}

// Appends one line. After a Read that found a line cut short at the end,
// that line is ended first and followed by the torn mark, so that what
// comes after it stays a line of its own.
void TUpdateJournal::Append(const std::string& line) {
  uint32_t error = 0;
  std::string text = line + kLineEnd;
  if (torn_tail_) text = std::string(kLineEnd) + kTornMark + kLineEnd + text;
  if (!platform_.AppendDurably(path_, text, &error)) {
    if (IsDiskFull(platform_, error)) {
      throw SetupError("Güncelleme kaydı yazılamadı: " + DiskFullText(platform_, path_, text.size()));
    }
    throw SetupError("Güncelleme kaydı yazılamadı: " + path_ + " - " + platform_.ErrorText(error));
  }
  torn_tail_ = false;
}

}  // namespace velmor
