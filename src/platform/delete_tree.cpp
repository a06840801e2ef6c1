#include "platform/delete_tree.h"

#include <vector>

namespace velmor {

void DeleteTree(Platform& platform, const std::string& dir, bool clear_read_only) {
  if (!platform.DirExists(dir)) return;
  std::vector<DirEntry> entries;
  platform.ListDir(dir, &entries);
  for (const DirEntry& entry : entries) {
    std::string path = dir + "\\" + entry.name;
    if (entry.is_link) {
      // A link is removed as a link: its target may lie outside this tree.
      if (!platform.DeleteFile(path)) platform.RemoveDir(path);
    } else if (entry.is_dir) {
      DeleteTree(platform, path, clear_read_only);
    } else if (!platform.DeleteFile(path) && clear_read_only && platform.ClearReadOnly(path)) {
      platform.DeleteFile(path);
    }
  }
  platform.RemoveDir(dir);
}

}  // namespace velmor
