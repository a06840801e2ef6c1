#include "engine/uUpdateJournal.h"

#include <cstdlib>

#include "engine/uSetupEngine.h"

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

void TUpdateJournal::Start() { Append(kVersionLine); }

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
// undone marks to the entries they name.
std::vector<JournalEntry> TUpdateJournal::Read() {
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
  } catch (const std::exception&) {
    return entries;
  }
  size_t pos = 0;
  bool first = true;
  for (size_t end; (end = text.find(kLineEnd, pos)) != std::string::npos; pos = end + 2) {
    std::string line = text.substr(pos, end - pos);
    if (first) {
      if (line != kVersionLine) return {};
      first = false;
      continue;
    }
    if (line.rfind("U ", 0) == 0) {
      size_t n = std::strtoul(line.c_str() + 2, nullptr, 10);
      if (n >= 1 && n <= entries.size()) entries[n - 1].undone = true;
      continue;
    }
    // A line that is not an entry keeps its number but undoes nothing.
    JournalEntry entry;
    if (!Parse(line, &entry)) entry = JournalEntry();
    entries.push_back(entry);
  }
  return entries;
}

bool TUpdateJournal::Remove() {
  platform_.DeleteFile(path_);
  return !platform_.FileExists(path_);
}

void TUpdateJournal::Append(const std::string& line) {
  uint32_t error = 0;
  if (!platform_.AppendDurably(path_, line + kLineEnd, &error)) {
    throw SetupError("Güncelleme kaydı yazılamadı: " + path_ + " - " + platform_.ErrorText(error));
  }
}

}  // namespace velmor
