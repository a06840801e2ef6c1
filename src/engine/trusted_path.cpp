#include "engine/trusted_path.h"

#include <vector>

namespace velmor {

std::vector<std::string> ParentFolders(const std::string& path) {
  std::vector<std::string> folders;
  // "X:\" is the root; each later backslash ends one folder.
  for (size_t end = path.find('\\', 3); end != std::string::npos; end = path.find('\\', end + 1)) {
    folders.push_back(path.substr(0, end));
  }
  return folders;
}

std::string UntrustedParentRefusal(Platform& platform, const std::string& path,
                                   const std::string& what, std::string* missing) {
  missing->clear();
  for (const std::string& folder : ParentFolders(path)) {
    if (platform.IsLink(folder)) {
      return what + " bir klasör bir bağlantı (junction/symlink), güvenlik nedeniyle "
                    "kullanılmadı: " + folder;
    }
    if (!platform.DirExists(folder)) {
      *missing = folder;
      return "";
    }
    if (!platform.HasTrustedOwner(folder)) {
      return what + " bir klasörün sahibi yönetici değil, güvenlik nedeniyle kullanılmadı: " +
             folder + " (klasörün sahibi bir yönetici olmalı ya da başka klasör seçilmeli)";
    }
    if (platform.AccessOfOthers(folder).may_change) {
      return what + " bir klasörü yönetici olmayan kullanıcılar değiştirebiliyor, güvenlik "
                    "nedeniyle kullanılmadı: " + folder +
             " (yazma izni yalnızca yöneticilerde olmalı ya da başka klasör seçilmeli)";
    }
  }
  return "";
}

}  // namespace velmor
