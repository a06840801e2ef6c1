// Walking the tree and judging its names with the reader's own rule.
#include "tree.h"

#include <algorithm>
#include <stdexcept>

#include "payload/zip_names.h"

namespace velmor::pack {

namespace {

// Walks depth first and appends to one shared list. dir grows with backslashes for the platform
// while prefix grows with slashes for the archive, so file b in folder a gets the name "a/b" and a
// path ending in "\a\b".
void ListInto(Platform& platform, const std::string& dir, const std::string& prefix,
              std::vector<TreeItem>* items) {
  std::vector<DirEntry> entries;
  if (!platform.ListDir(dir, &entries)) throw std::runtime_error("cannot list folder " + dir);
  // This sort fixes the archive's order whatever order ListDir gives. It compares bytes, so "B"
  // comes before "a".
  std::sort(entries.begin(), entries.end(),
            [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  for (const DirEntry& e : entries) {
    // Tested before is_dir, so the walk never descends through an entry marked as a link.
    if (e.is_link) continue;
    std::string path = dir + "\\" + e.name;
    if (e.is_dir) {
      // A folder goes in ahead of its contents, which also keeps empty folders in the list.
      items->push_back({prefix + e.name + "/", "", 0});
      ListInto(platform, path, prefix + e.name + "/", items);
    } else {
      items->push_back({prefix + e.name, path, e.size});
    }
  }
}

const char* Reason(WindowsNameProblem problem) {
  switch (problem) {
    case WindowsNameProblem::kDeviceName:
      return "a Windows device name";
    case WindowsNameProblem::kForbiddenCharacter:
      return "a character Windows does not allow in names";
    case WindowsNameProblem::kTrailingDotOrBlank:
      return "a name ending in a dot or a blank";
    case WindowsNameProblem::kNone:
      break;
  }
  return "";
}

// Lists every name with a problem; last_part_only judges only a name's
// last part (in a tree each folder is a name of its own, reported once).
void CheckNames(const std::vector<std::string>& names, bool last_part_only) {
  std::string offenders;
  size_t count = 0;
  for (const std::string& name : names) {
    std::string path = name;
    // Without this the last slash of a folder name would be the cut and leave an empty part to
    // judge: "a/b/" becomes "a/b", then "b".
    if (!path.empty() && path.back() == '/') path.pop_back();
    size_t cut = last_part_only ? path.find_last_of('/') : std::string::npos;
    WindowsNameProblem problem = CheckWindowsName(cut == std::string::npos ? path : path.substr(cut + 1));
    if (problem == WindowsNameProblem::kNone) continue;
    offenders += "\n  " + name + ": " + Reason(problem);
    ++count;
  }
  // Thrown only after the loop, so that one run reports all offenders.
  if (count > 0) {
    throw std::runtime_error(std::to_string(count) + " name(s) Windows cannot store; rename them:" +
                             offenders);
  }
}

}  // namespace

std::vector<TreeItem> ListTree(Platform& platform, const std::string& dir) {
  std::vector<TreeItem> items;
  ListInto(platform, dir, "", &items);
  return items;
}

void CheckTreeNames(const std::vector<TreeItem>& items) {
  std::vector<std::string> names;
  for (const TreeItem& item : items) names.push_back(item.name);
  CheckNames(names, true);
}

// An archive need not have entries for its folders, so each whole path is judged; a bad folder
// name is then reported for each entry below it.
void CheckArchiveNames(const std::vector<std::string>& names) { CheckNames(names, false); }

}  // namespace velmor::pack
