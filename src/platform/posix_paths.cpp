#include "platform/posix_paths.h"

#include <utility>
#include <vector>

namespace velmor {
namespace {

// The upper-case letter, or 0 for anything that is not an ASCII letter.
char DriveLetter(char c) {
  if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
  return (c >= 'A' && c <= 'Z') ? c : 0;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Appends the names of a path to *names, resolving "." and ".." as it goes;
// ".." at the root stays at the root, as on Windows.
void AppendNames(const std::string& text, std::vector<std::string>* names) {
  size_t i = 0;
  while (i < text.size()) {
    size_t end = i;
    while (end < text.size() && !IsSeparator(text[end])) ++end;
    std::string name = text.substr(i, end - i);
    if (name == "..") {
      if (!names->empty()) names->pop_back();
    } else if (!name.empty() && name != ".") {
      names->push_back(name);
    }
    i = end + 1;
  }
}

// The drive whose root holds host_path (the deepest such root) and the rest
// of the path below that root ("" or starting with "/").
std::optional<std::pair<char, std::string>> FindDrive(const DriveMap& drives,
                                                      const std::string& host_path) {
  std::optional<std::pair<char, std::string>> best;
  size_t best_len = 0;
  for (const auto& [letter, root] : drives) {
    bool holds = host_path.compare(0, root.size(), root) == 0 &&
                 (host_path.size() == root.size() || host_path[root.size()] == '/');
    if (!holds || (best && root.size() <= best_len)) continue;
    best = std::make_pair(letter, host_path.substr(root.size()));
    best_len = root.size();
  }
  return best;
}

// The path with every slash turned into a backslash.
std::string WithBackslashes(std::string path) {
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

}  // namespace

// Items are "L=/host/folder", separated by ";"; a root loses its trailing slashes.
DriveMap ParseDriveMap(const std::string& text) {
  DriveMap drives;
  size_t i = 0;
  while (i <= text.size()) {
    size_t end = text.find(';', i);
    if (end == std::string::npos) end = text.size();
    std::string item = text.substr(i, end - i);
    i = end + 1;
    if (item.size() < 3 || item[1] != '=' || DriveLetter(item[0]) == 0) continue;
    std::string root = item.substr(2);
    while (!root.empty() && root.back() == '/') root.pop_back();
    drives[DriveLetter(item[0])] = root;
  }
  return drives;
}

// Resolves the path to a drive and its names, then joins them to the root.
std::optional<std::string> WinToHost(const DriveMap& drives, const std::string& win_path,
                                     const std::string& host_cwd) {
  if (win_path.empty()) return std::nullopt;
  char drive = 0;
  std::vector<std::string> names;
  if (win_path.size() >= 2 && win_path[1] == ':' && DriveLetter(win_path[0]) != 0) {
    drive = DriveLetter(win_path[0]);
    AppendNames(win_path.substr(2), &names);
  } else {
    // A network path ("\\server\share") is on no drive.
    if (win_path.size() >= 2 && IsSeparator(win_path[0]) && IsSeparator(win_path[1])) {
      return std::nullopt;
    }
    std::optional<std::pair<char, std::string>> current = FindDrive(drives, host_cwd);
    if (!current) return std::nullopt;
    drive = current->first;
    if (!IsSeparator(win_path[0])) AppendNames(current->second, &names);
    AppendNames(win_path, &names);
  }
  auto it = drives.find(drive);
  if (it == drives.end()) return std::nullopt;
  std::string host = it->second;
  for (const std::string& name : names) host += "/" + name;
  return host.empty() ? std::string("/") : host;
}

// The drive letter, a colon, and the rest below the root with backslashes.
std::string HostToWin(const DriveMap& drives, const std::string& host_path) {
  std::optional<std::pair<char, std::string>> drive = FindDrive(drives, host_path);
  if (!drive) return "Z:" + WithBackslashes(host_path);
  std::string rest = drive->second.empty() ? std::string("/") : drive->second;
  return std::string(1, drive->first) + ":" + WithBackslashes(rest);
}

}  // namespace velmor
