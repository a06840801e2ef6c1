#include "wizard/uSelfRemoval.h"

#include <vector>

#include "payload/uPayload.h"
#include "platform/winpath.h"

namespace velmor {

namespace {

constexpr uint32_t kDeleteWaitMs = 60000;
constexpr uint32_t kDeleteRetryMs = 250;
constexpr size_t kCopyPiece = 1048576;

// Copies the running program, read through the handle the platform keeps
// on it, to path.
void CopyOwnProgram(Platform& platform, const std::string& path) {
  std::unique_ptr<File> in = platform.OpenOwnExecutable();
  std::unique_ptr<File> out = platform.CreateWrite(path);
  std::vector<char> piece(kCopyPiece);
  for (uint64_t at = 0, size = in->Size(); at < size;) {
    size_t n = in->ReadAt(at, piece.data(), piece.size());
    if (n == 0) throw std::runtime_error("short read");
    out->Write(piece.data(), n);
    at += n;
  }
  out->Close();
}

bool IsUninstallerFile(const std::string& path) {
  std::string name = FileNamePart(path);
  return name.rfind("Uninstall", 0) == 0 && SameTextAscii(ExtensionOf(name), ".exe");
}

}  // namespace

bool ScheduleRemovalOf(Platform& platform, const std::string& exe) {
  platform.DeleteAtReboot(exe);
  platform.DeleteAtReboot(FolderPart(exe));
  try {
    std::string folder = CreatePrivateTempFolder(platform);
    std::string copy = folder + "\\" + FileNamePart(exe);
    CopyOwnProgram(platform, copy);
    uint32_t error = 0;
    std::unique_ptr<Process> process = platform.StartProgram(
        copy, QuoteArgument(copy) + " /VERYSILENT /REMOVEAFTER=" + QuoteArgument(exe), folder,
        &error);
    return process != nullptr;
  } catch (const std::exception&) {
    return false;
  }
}

void RemoveFinishedUninstaller(Platform& platform, const std::string& exe) {
  if (IsUninstallerFile(exe) && !platform.IsLink(exe) && !platform.IsLink(FolderPart(exe))) {
    for (uint32_t waited = 0; platform.FileExists(exe) && waited < kDeleteWaitMs;
         waited += kDeleteRetryMs) {
      if (platform.DeleteFile(exe)) break;
      platform.Sleep(kDeleteRetryMs);
    }
    std::vector<DirEntry> left;
    if (!platform.FileExists(exe) && platform.ListDir(FolderPart(exe), &left) && left.empty()) {
      platform.RemoveDir(FolderPart(exe));
    }
  }
  std::string own = platform.ExePath();
  platform.DeleteAtReboot(own);
  platform.DeleteAtReboot(FolderPart(own));
}

}  // namespace velmor
