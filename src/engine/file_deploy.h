// TFileDeploy: copies the extracted payload tree into the installation
// folder, as the run's mode row says (edition_table): a new installation
// copies everything but "Data", a full update everything but the protected
// names, a file update only resources\app.asar (with retries and a size
// check) and its unpacked folder. Every file and folder goes through the
// TFilePlacer it is given (file_placer), which during an update keeps the
// previous ones until the update is complete (undo on), and in a new
// installation writes over what is there (undo off).
#pragma once

#include <cstdint>
#include <string>

#include "engine/command_runner.h"
#include "engine/edition_table.h"
#include "engine/file_placer.h"
#include "platform/platform.h"

namespace velmor {

class TFileDeploy {
 public:
  // The copy goes into install_dir through placer, which the run's update
  // session gives (with undo during an update).
  TFileDeploy(Platform& platform, TLogLine log, TCommandRunner& runner, std::string install_dir,
              TFilePlacer placer)
      : FPlatform(platform), FLog(std::move(log)), FRunner(runner),
        FInstallDir(std::move(install_dir)), FPlacer(placer) {}

  // Copies the tree at source_dir as mode.copy says, between the source's
  // line and "  OK". Throws SetupError when a file the run needs cannot be
  // placed, and at once when the disk is full.
  void CopyFiles(const std::string& source_dir, const TModeRow& mode);
  // Copies one folder recursively: critical files get five attempts, others
  // one and a warning.
  void CopyDirTree(const std::string& src_dir, const std::string& dest_dir);

 private:
  void Log(const std::string& msg) { FLog(msg); }
  void CopyTopLevel(const std::string& source_prefix, bool full_update);
  void CopyTopLevelFile(const std::string& src, const std::string& dest, const std::string& name);
  void CopyAppAsar(const std::string& source_prefix);
  bool CopyTreeFile(const std::string& src, const std::string& dest, const std::string& name);
  void FailIfDiskFull(const std::string& src, const std::string& dest, uint32_t error);

  Platform& FPlatform;
  TLogLine FLog;
  TCommandRunner& FRunner;
  std::string FInstallDir;
  TFilePlacer FPlacer;
};

}  // namespace velmor
