#include "platform/delete_tree.h"

#include <vector>

namespace velmor {

namespace {

// Removes a link as a link: its target may lie outside the tree.
void RemoveLink(Platform& platform, const std::string& path) {
  if (!platform.DeleteFile(path)) platform.RemoveDir(path);
}

}  // namespace

// The folder is checked for a link right before it is listed (the root
// included), so that a folder swapped for a link after its parent was
// listed is removed as a link and never entered.
void DeleteTree(Platform& platform, const std::string& dir, bool clear_read_only) {
  if (platform.IsLink(dir)) {
    RemoveLink(platform, dir);
    return;
  }
  if (!platform.DirExists(dir)) return;
  std::vector<DirEntry> entries;
  platform.ListDir(dir, &entries);
  for (const DirEntry& entry : entries) {
    std::string path = dir + "\\" + entry.name;
    if (entry.is_link) {
      RemoveLink(platform, path);
    } else if (entry.is_dir) {
      DeleteTree(platform, path, clear_read_only);
    } else if (!platform.DeleteFile(path) && clear_read_only && platform.ClearReadOnly(path)) {
      platform.DeleteFile(path);
    }
  }
  platform.RemoveDir(dir);
}

}  // namespace velmor
