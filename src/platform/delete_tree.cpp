#include "platform/delete_tree.h"

#include <vector>

namespace velmor {

namespace {

// Removes a link as a link: its target may lie outside the tree.
void RemoveLink(Platform& platform, const std::string& path) {
  if (!platform.DeleteFile(path)) platform.RemoveDir(path);
}

}  // namespace

// Each folder (the root included) is held before it is listed and until
// what it holds is gone: a folder swapped for a link after its parent was
// listed is removed as a link and never entered, and a held one cannot be
// swapped, so every path below the held folders leads where it did when
// they were listed (users may write some of the folders this deletes).
void DeleteTree(Platform& platform, const std::string& dir, bool clear_read_only) {
  std::unique_ptr<FolderHold> hold = platform.HoldFolder(dir);
  if (!hold) {
    if (platform.IsLink(dir)) RemoveLink(platform, dir);
    return;
  }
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
  hold.reset();
  platform.RemoveDir(dir);
}

}  // namespace velmor
