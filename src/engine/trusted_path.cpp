/*
 * Turns the fault found by the folder walk into a Turkish refusal naming the folder, or into an
 * empty text when nothing is refused.
 */
#include "engine/trusted_path.h"

#include "platform/trusted_walk.h"

namespace velmor {

std::string UntrustedParentRefusal(Platform& platform, const std::string& path,
                                   const std::string& what, std::string* missing) {
  // Written without a null check, so the caller must always pass a string.
  missing->clear();
  TrustedWalkResult result = FirstUntrustedPart(platform, path, TrustedWalk{});
  const std::string& folder = result.part;
  switch (result.fault) {
    case TrustedWalkFault::kNone:
      return "";
    // The text is empty here as for kNone; only a filled *missing tells the two apart.
    case TrustedWalkFault::kMissing:
      *missing = folder;
      return "";
    case TrustedWalkFault::kLink:
      return what + " bir klasör bir bağlantı (junction/symlink), güvenlik nedeniyle "
                    "kullanılmadı: " + folder;
    case TrustedWalkFault::kOwner:
      return what + " bir klasörün sahibi yönetici değil, güvenlik nedeniyle kullanılmadı: " +
             folder + " (klasörün sahibi bir yönetici olmalı ya da başka klasör seçilmeli)";
    case TrustedWalkFault::kChangeable:
      // Breaks to the refusal below, where a fault value without a case would also end, so it is
      // never taken as accepted.
      break;
  }
  return what + " bir klasörü yönetici olmayan kullanıcılar değiştirebiliyor, güvenlik "
                "nedeniyle kullanılmadı: " + folder +
         " (yazma izni yalnızca yöneticilerde olmalı ya da başka klasör seçilmeli)";
}

}  // namespace velmor
