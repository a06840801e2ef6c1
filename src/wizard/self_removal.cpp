#include "wizard/self_removal.h"

#include <stdexcept>
#include <vector>

#include "engine/installer_name.h"
#include "engine/retry.h"
#include "payload/payload_trailer.h"
#include "payload/uPayload.h"
#include "platform/delete_tree.h"
#include "platform/winpath.h"

namespace velmor {

namespace {

constexpr uint32_t kDeleteWaitMs = 60000;
constexpr uint32_t kDeleteRetryMs = 250;

// The whole of a file, read through an open one.
std::string ReadAll(File& file) {
  std::string bytes(static_cast<size_t>(file.Size()), '\0');
  if (!ReadFully(file, 0, bytes.data(), bytes.size())) throw std::runtime_error("short read");
  return bytes;
}

// Copies the running program, read through the handle the platform keeps
// on it, to path.
void CopyOwnProgram(Platform& platform, const std::string& path) {
  std::string bytes = ReadAll(*platform.OpenOwnExecutable());
  std::unique_ptr<File> out = platform.CreateWrite(path);
  out->Write(bytes.data(), bytes.size());
  out->Close();
}

// A file the uninstall edition runs from: named as that edition, an .exe.
bool IsUninstallerFile(const std::string& path) {
  std::string name = FileNamePart(path);
  return ReadInstallerName(name).edition == TEdition::kUninstall &&
         SameTextAscii(ExtensionOf(name), ".exe");
}

// The whole of the running program; empty when it cannot be read.
std::string OwnBytes(Platform& platform) {
  try {
    return ReadAll(*platform.OpenOwnExecutable());
  } catch (const std::exception&) {
    return std::string();
  }
}

// The file holds the running program's bytes: the uninstaller this copy
// was made from, not one a new installation put there since.
bool HoldsBytes(Platform& platform, const std::string& path, const std::string& own) {
  try {
    return !own.empty() && ReadAll(*platform.OpenRead(path)) == own;
  } catch (const std::exception&) {
    return false;
  }
}

void DeleteAtNextStart(Platform& platform, const std::string& file) {
  platform.DeleteAtReboot(file);
  platform.DeleteAtReboot(FolderPart(file));
}

}  // namespace

bool ScheduleRemovalOf(Platform& platform, const std::string& exe) {
  std::string folder;
  try {
    folder = CreatePrivateTempFolder(platform);
    std::string copy = folder + "\\" + FileNamePart(exe);
    CopyOwnProgram(platform, copy);
    uint32_t error = 0;
    if (platform.StartProgram(copy,
                              QuoteArgument(copy) + " /VERYSILENT /REMOVEAFTER=" + QuoteArgument(exe),
                              folder, &error)) {
      return true;
    }
  } catch (const std::exception&) {
  }
  if (!folder.empty()) DeleteTree(platform, folder, true);
  // The file goes when the machine next starts (an empty folder with it).
  DeleteAtNextStart(platform, exe);
  return false;
}

void RemoveFinishedUninstaller(Platform& platform, const std::string& exe) {
  if (IsUninstallerFile(exe) && !platform.IsLink(exe) && !platform.IsLink(FolderPart(exe))) {
    // Until the ending uninstaller lets go of its file; a file that no
    // longer holds its bytes is another installation's by now.
    const std::string own = OwnBytes(platform);
    auto deleted_or_not_ours = [&](int) {
      return !HoldsBytes(platform, exe, own) || platform.DeleteFile(exe);
    };
    bool settled = Retry(platform, kDeleteWaitMs / kDeleteRetryMs, FixedPause(kDeleteRetryMs),
                         deleted_or_not_ours);
    std::vector<DirEntry> left;
    if (!platform.FileExists(exe) && platform.ListDir(FolderPart(exe), &left) && left.empty()) {
      platform.RemoveDir(FolderPart(exe));
    } else if (!settled) {
      DeleteAtNextStart(platform, exe);
    }
  }
  // This copy cannot delete itself: it goes at the next start, or with the
  // next installer's removal of leftover folders.
  DeleteAtNextStart(platform, platform.ExePath());
}

}  // namespace velmor
