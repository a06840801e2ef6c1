// Who may change the installation folder. The installer runs elevated and
// leaves two services running as LocalSystem from this folder, so a
// standard user of the till may read and run what is there but change only
// the folders the application itself writes as that user (Rapor, logs);
// the database's folders are for administrators and the service alone.
#include "engine/trusted_path.h"
#include "engine/uSetupEngine.h"
#include "platform/winpath.h"

namespace velmor {

namespace {

// SYSTEM and Administrators full control, Users read and execute; passed
// down to every file and folder below.
constexpr char kInstallSddl[] = "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)";
// The same with Users allowed to modify (the application's own output).
constexpr char kUserWritableSddl[] =
    "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1301bf;;;BU)";
// SYSTEM (the database service's account) and Administrators only.
constexpr char kPrivateSddl[] = "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";

}  // namespace

// Before anything is read from or written to the folder: a link is never
// used (it could lead anywhere), nor a folder a standard user made (it could
// hold that user's programs and keeps whatever rights the user gave it).
// A missing folder is created with its access list when asked (right
// before the first file goes in); an existing one gets the list again, so
// that an installation made by an earlier installer, which inherited the
// drive's "Authenticated Users: Modify", is closed too. Called at the start
// of every run and again before a new installation's copy, which also
// covers a folder someone made in between.
void TSetupEngine::SecureInstallFolder(bool create) {
  SecureInstallParents(create);
  if (FPlatform.IsLink(FInstallDir)) {
    throw SetupError("Kurulum klasörü bir bağlantı (junction/symlink), güvenlik nedeniyle "
                     "kullanılmadı: " + FInstallDir);
  }
  if (!FPlatform.DirExists(FInstallDir)) {
    if (!create) return;
    // SecureInstallParents made the parents; this makes nothing on a
    // drive whose root is there.
    FPlatform.CreateDirs(FolderPart(FInstallDir));
    uint32_t error = 0;
    if (FPlatform.CreateDirWithSecurity(FInstallDir, kInstallSddl, &error)) return;
  }
  if (!FPlatform.HasTrustedOwner(FInstallDir)) {
    throw SetupError("Kurulum klasörünün sahibi yönetici değil, güvenlik nedeniyle kullanılmadı: " +
                     FInstallDir + " (klasörü bir yönetici silmeli ya da başka klasör seçilmeli)");
  }
  ProtectFolder(FInstallDir, kInstallSddl, false);
  ProtectInstallSubfolders(false);
}

// The folders above the installation folder (the drive's root aside): the
// services would start whatever a standard user put in place of one of
// them, so none may be a link or owned or changeable by a standard user
// (trusted_path). Those that are missing are made when asked, with the
// installation's access list (a folder made below a drive's root would
// otherwise inherit "Authenticated Users: Modify" from it), and checked
// again: one that someone made in between is judged like any other.
void TSetupEngine::SecureInstallParents(bool create) {
  const char kWhat[] = "Kurulum yolundaki";
  std::string missing;
  std::string refusal = UntrustedParentRefusal(FPlatform, FInstallDir, kWhat, &missing);
  if (refusal.empty() && !missing.empty() && create) {
    for (const std::string& folder : ParentFolders(FInstallDir)) {
      if (folder.size() < missing.size() || FPlatform.DirExists(folder)) continue;
      uint32_t error = 0;
      if (!FPlatform.CreateDirWithSecurity(folder, kInstallSddl, &error) &&
          !FPlatform.DirExists(folder)) {
        throw SetupError("Klasör oluşturulamadı: " + folder + " - " + FPlatform.ErrorText(error));
      }
    }
    refusal = UntrustedParentRefusal(FPlatform, FInstallDir, kWhat, &missing);
  }
  if (!refusal.empty()) throw SetupError(refusal);
}

// Puts the access list on the folder, creating it when missing if asked
// (else a missing folder is left so); a volume that keeps no access lists
// (FAT, exFAT) or any other failure is a warning.
void TSetupEngine::ProtectFolder(const std::string& dir, const char* sddl, bool create) {
  if (FPlatform.IsLink(dir)) {
    Log("  ! UYARI: Klasör bir bağlantı, izinleri ayarlanmadı: " + dir);
    return;
  }
  if (create) FPlatform.CreateDirs(dir);
  else if (!FPlatform.DirExists(dir)) return;
  uint32_t error = 0;
  if (!FPlatform.SetSecurity(dir, sddl, &error)) {
    Log("  ! UYARI: Klasör izinleri ayarlanamadı: " + dir + " - " + FPlatform.ErrorText(error));
  }
}

// The folders with access lists of their own: the database's data and
// logs and the one folder the server may write files to, for the server
// alone; the application's reports and logs, writable by Users. A new
// installation creates them; an update resets those that are there.
void TSetupEngine::ProtectInstallSubfolders(bool create) {
  ProtectFolder(DataDir(), kPrivateSddl, create);
  ProtectFolder(MariaDir() + "\\logs", kPrivateSddl, create);
  ProtectFolder(SecureFileDir(), kPrivateSddl, create);
  ProtectFolder(FInstallDir + "\\Rapor", kUserWritableSddl, create);
  ProtectFolder(FInstallDir + "\\logs", kUserWritableSddl, create);
}

}  // namespace velmor
