// The installation folder's security (folder_security.h): the access lists
// as SDDL, the folders each applies to, and the refusals of links and of
// folders a standard user made.
#include "engine/folder_security.h"

#include <string>

#include "engine/db_server.h"
#include "engine/db_service_account.h"
#include "engine/product_names.h"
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
// Read and execute, passed down to every file and folder below.
constexpr char kReadExecute[] = "0x1200a9";

// The database service's account, by its SID: the lists can name it before
// the service exists, and where the system cannot look the name up.
const std::string& DbServiceSid() {
  static const std::string sid = ServiceSid(kDbServiceName);
  return sid;
}

// SYSTEM, Administrators and the database service only: the server's data,
// its logs and the one folder it may write files to.
const std::string& PrivateSddl() {
  static const std::string sddl =
      "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;" + DbServiceSid() + ")";
  return sddl;
}

// What the database server must read and run (its programs, libraries,
// plugins and messages): the installation's list, with read and execute for
// the service named too.
const std::string& ServerReadSddl() {
  static const std::string sddl =
      std::string(kInstallSddl) + "(A;OICI;" + kReadExecute + ";;;" + DbServiceSid() + ")";
  return sddl;
}

// The same for the one file the server reads outside them, my.ini.
const std::string& ServerReadFileSddl() {
  static const std::string sddl = std::string("D:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;") + kReadExecute +
                                  ";;;BU)(A;;" + kReadExecute + ";;;" + DbServiceSid() + ")";
  return sddl;
}

// The server's folders it only reads; they come with the payload, so they
// are never created here.
constexpr const char* kServerReadFolders[] = {"bin", "lib", "share"};

// The database server's folders in the installation; the password plays no
// part in them.
TDbPlace ServerPlace(const std::string& install_dir) { return {install_dir, ""}; }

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
void TFolderSecurity::SecureInstallFolder(bool create) {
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
void TFolderSecurity::SecureInstallParents(bool create) {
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
// (FAT, exFAT) or any other failure is a warning. Not asked to create, it
// also takes a file (my.ini).
void TFolderSecurity::ProtectFolder(const std::string& dir, const char* sddl, bool create) {
  if (FPlatform.IsLink(dir)) {
    Log("  ! UYARI: Klasör bir bağlantı, izinleri ayarlanmadı: " + dir);
    return;
  }
  bool is_file = false;
  if (create) FPlatform.CreateDirs(dir);
  else if (!FPlatform.DirExists(dir) && !(is_file = FPlatform.FileExists(dir))) return;
  uint32_t error = 0;
  if (!FPlatform.SetSecurity(dir, sddl, &error)) {
    Log(std::string(is_file ? "  ! UYARI: Dosya izinleri ayarlanamadı: "
                            : "  ! UYARI: Klasör izinleri ayarlanamadı: ") +
        dir + " - " + FPlatform.ErrorText(error));
  }
}

// my.ini: the database service reads it, nobody but administrators changes
// it. Written anew by the my.ini step, after the folders got their lists.
void TFolderSecurity::ProtectServerConfig() {
  ProtectFolder(ServerPlace(FInstallDir).MariaDir() + "\\my.ini", ServerReadFileSddl().c_str(),
                false);
}

// The folders with access lists of their own: the database's data and
// logs and the one folder the server may write files to, for the server
// alone; what the server reads (its programs, libraries, messages and
// my.ini), readable by its account; the application's reports and logs,
// writable by Users. A new installation creates the folders it writes; an
// update resets those that are there.
void TFolderSecurity::ProtectInstallSubfolders(bool create) {
  const TDbPlace server = ServerPlace(FInstallDir);
  ProtectFolder(server.DataDir(), PrivateSddl().c_str(), create);
  ProtectFolder(server.MariaDir() + "\\logs", PrivateSddl().c_str(), create);
  ProtectFolder(server.SecureFileDir(), PrivateSddl().c_str(), create);
  for (const char* folder : kServerReadFolders) {
    ProtectFolder(server.MariaDir() + "\\" + folder, ServerReadSddl().c_str(), false);
  }
  ProtectServerConfig();
  ProtectFolder(FInstallDir + "\\Rapor", kUserWritableSddl, create);
  ProtectFolder(FInstallDir + "\\logs", kUserWritableSddl, create);
}

}  // namespace velmor
