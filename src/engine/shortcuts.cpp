#include "engine/shortcuts.h"

#include <exception>
#include <memory>
#include <optional>

#include "engine/com_scope.h"
#include "engine/product_names.h"

namespace velmor {

namespace {

// Everything before the last backslash ("C:" for "C:\x.exe"); empty when
// there is none.
std::string BeforeLastBackslash(const std::string& path) {
  size_t pos = path.rfind('\\');
  return pos == std::string::npos ? std::string() : path.substr(0, pos);
}

}  // namespace

// A desktop folder the shell names but that does not exist is passed over.
std::string TShortcuts::DesktopPath() const {
  for (ShellFolder which : {ShellFolder::kCommonDesktop, ShellFolder::kUserDesktop}) {
    std::optional<std::string> dir = FPlatform.GetShellFolder(which);
    if (dir && FPlatform.DirExists(*dir)) return *dir;
  }
  std::optional<std::string> app_data = FPlatform.GetShellFolder(ShellFolder::kAppData);
  return app_data.value_or("") + "\\Desktop";
}

void TShortcuts::Place() {
  const std::string desktop = DesktopPath();
  Log("  Desktop yolu: " + desktop);
  {
    ComScope com(FPlatform);
    for (const char* name : kShortcutPrograms) PlaceOne(name, desktop);
  }
  Log("  OK");
}

void TShortcuts::PlaceOne(const std::string& name, const std::string& desktop) {
  const std::string target = FInstallDir + "\\" + name + ".exe";
  if (!FPlatform.FileExists(target)) {
    Log("  ! " + name + ".exe bulunamadı: " + target);
    return;
  }
  try {
    Create(target, desktop + "\\" + name + ".lnk", name);
    Log("  " + name + ".lnk OK");
  } catch (const std::exception& e) {
    Log("  ! " + name + ".lnk: " + e.what());
  }
}

void TShortcuts::Create(const std::string& target_path, const std::string& link_path,
                        const std::string& description) {
  std::unique_ptr<ShellLink> link = FPlatform.CreateShellLink();
  link->SetPath(target_path);
  link->SetWorkingDirectory(BeforeLastBackslash(target_path));
  link->SetDescription(description);
  link->SetIconLocation(target_path, 0);
  link->Save(link_path);
}

}  // namespace velmor
