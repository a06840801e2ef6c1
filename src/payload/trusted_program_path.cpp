// The path of a helper program judged from the drive's root down: an
// elevated installer that starts a program which a standard user could
// replace runs that user's code with its own rights.
#include "payload/trusted_program_path.h"

#include <vector>

#include "platform/winpath.h"

namespace velmor {

std::string ChangeablePartOf(Platform& platform, const std::string& program) {
  // The folders above the program, nearest first, up to the drive's root.
  std::vector<std::string> folders;
  for (std::string folder = FolderPart(program); !folder.empty(); folder = FolderPart(folder)) {
    if (!folders.empty() && folders.back() == folder) break;
    folders.push_back(folder);
  }
  for (size_t i = folders.size(); i-- > 0;) {
    // Only the folder that holds the program must let nobody add to it.
    if (!platform.OnlyAdminsCanChange(folders[i], i != 0)) return folders[i];
  }
  if (!platform.OnlyAdminsCanChange(program, false)) return program;
  return std::string();
}

}  // namespace velmor
