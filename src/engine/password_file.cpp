/*
 * Reads a password from a file only after its path, its owner and the access of others have been
 * checked, in that order. Each failure becomes a refusal text with an empty password, so a caller
 * can go by the refusal alone.
 */
#include "engine/password_file.h"

#include <memory>

#include "engine/trusted_path.h"

namespace velmor {

namespace {

TPasswordFileRead Refused(const std::string& reason) { return TPasswordFileRead{"", reason}; }

}  // namespace

TPasswordFileRead ReadPasswordFile(Platform& platform, const std::string& path) {
  // C:\x passes, while \\server\share fails because its second character is no colon.
  bool local = path.size() > 3 && path[1] == ':' && path[2] == '\\';
  if (!local) return Refused("Şifre dosyası yerel bir sürücüde tam yol olmalı: " + path);
  std::string missing;
  std::string refusal =
      UntrustedParentRefusal(platform, path, "Şifre dosyasının yolundaki", &missing);
  if (!refusal.empty()) return Refused(refusal);
  // A link counts as present even when its target is gone, so that it gets the link refusal below
  // rather than "not found".
  if (!missing.empty() || (!platform.IsLink(path) && !platform.FileExists(path))) {
    return Refused("Şifre dosyası bulunamadı: " + path);
  }
  if (platform.IsLink(path)) {
    return Refused("Şifre dosyası bir bağlantı (junction/symlink), güvenlik nedeniyle "
                   "kullanılmadı: " + path);
  }
  if (!platform.HasTrustedOwner(path)) {
    return Refused("Şifre dosyasının sahibi yönetici değil, güvenlik nedeniyle kullanılmadı: " +
                   path);
  }
  OthersAccess others = platform.AccessOfOthers(path);
  if (others.may_read || others.may_add || others.may_change) {
    return Refused("Şifre dosyasını yönetici olmayan kullanıcılar okuyabiliyor ya da "
                   "değiştirebiliyor, güvenlik nedeniyle kullanılmadı: " + path +
                   " (dosyaya yalnızca Administrators ve SYSTEM erişebilmeli)");
  }
  std::string content;
  try {
    std::unique_ptr<File> file = platform.OpenRead(path);
    char buffer[512];
    size_t n = 0;
    // The 8 spare bytes leave room for a byte order mark and line ends: 128 + 3 + 2 = 133 still
    // reads on to the end. A huge file stops at 648 bytes at most, 136 plus one buffer.
    while (content.size() <= kMaxPasswordLength + 8 &&
           (n = file->Read(buffer, sizeof buffer)) > 0) {
      content.append(buffer, n);
    }
  } catch (const OsError& e) {
    return Refused("Şifre dosyası okunamadı: " + path + " - " + e.what());
  }
  if (content.rfind("\xEF\xBB\xBF", 0) == 0) content.erase(0, 3);
  // Only line ends go; a trailing blank stays part of the password.
  while (!content.empty() && (content.back() == '\n' || content.back() == '\r')) {
    content.pop_back();
  }
  if (content.empty()) return Refused("Şifre dosyası boş: " + path);
  if (content.size() > kMaxPasswordLength) {
    return Refused("Şifre dosyasındaki şifre çok uzun (en çok " +
                   std::to_string(kMaxPasswordLength) + " karakter): " + path);
  }
  return TPasswordFileRead{content, ""};
}

}  // namespace velmor
