// The command runner: the one way the engine starts other programs. Both
// operations start the process hidden, wait at most the time-out, log the
// command and any non-zero exit code, and return the exit code. They never
// raise: a failed start gives -1, a time-out gives 259 with the child ended.
#include <cstdint>
#include <memory>

#include "engine/uCommands.h"
#include "engine/uSetupEngine.h"
#include "platform/winpath.h"

namespace velmor {
namespace {

// How much longer a program that must not be cut off is waited for after
// its time-out.
constexpr uint32_t kLateFinishMs = 300000;

}  // namespace

// Runs one of the system's tools (uCommands.h), in the system folder: it is
// there on every till, while InstallDir does not exist yet when a new
// installation's first step stops what runs. The program is the system
// folder's, named by its full path, and no command interpreter searches for
// it: a net.exe beside the installer or in the installation folder, or a
// folder early in PATH, is never the one that runs. The command line itself
// keeps its usual form, and so does the log.
int32_t TSetupEngine::RunCmd(const std::string& cmd_line, uint32_t timeout_ms) {
  Log("  > " + cmd_line);
  return RunProcess(FPlatform.SystemDir() + "\\" + commands::ProgramOf(cmd_line), cmd_line,
                    FPlatform.SystemDir(), timeout_ms, TAtTimeout::kEnd);
}

// Starts one program by its full path, in the program's own folder. The
// logged copy of the parameters shows the database password as "***".
int32_t TSetupEngine::RunExe(const std::string& exe_path, const std::string& params,
                             uint32_t timeout_ms, TAtTimeout at_timeout) {
  std::string shown = FDbRootPassword.empty() ? params : ReplaceAll(params, FDbRootPassword, "***");
  Log("  > " + FileNamePart(exe_path) + " " + shown);
  return RunProcess(exe_path, "\"" + exe_path + "\" " + params, FolderPart(exe_path), timeout_ms,
                    at_timeout);
}

// Starts `program` (a full path) with the command line and waits for it.
int32_t TSetupEngine::RunProcess(const std::string& program, const std::string& command_line,
                                 const std::string& cur_dir, uint32_t timeout_ms,
                                 TAtTimeout at_timeout) {
  uint32_t error = 0;
  std::unique_ptr<Process> process = FPlatform.StartProgram(program, command_line, cur_dir, &error);
  if (!process) {
    Log("  ! Çalıştırılamadı: " + FPlatform.ErrorText(error));
    return -1;
  }
  process->Wait(timeout_ms);
  uint32_t code = process->ExitCode();
  if (code == kStillActive) code = HandleLateProcess(*process, at_timeout);
  process.reset();
  if (code != 0) Log("    (çıkış: " + std::to_string(code) + ")");
  return static_cast<int32_t>(code);
}

// A process still running at its time-out reads as 259. A client command
// (net, sc, taskkill, a service program's "/install") is ended, with what
// it started, before the next command: a late taskkill could otherwise end
// the server started after it, a late "/install" register the service
// after "net start" has failed on it; the service control manager finishes
// a start or stop it was asked for, and the services it starts are not in
// the job. The database's initialisers and its SQL client are never ended:
// cut off half-way they leave a data folder or a schema that every later
// run takes as made. They get kLateFinishMs more, so that a slow PC's
// later steps do not run beside them, and are then left to finish.
uint32_t TSetupEngine::HandleLateProcess(Process& process, TAtTimeout at_timeout) {
  if (at_timeout == TAtTimeout::kEnd) {
    process.End();
    return kStillActive;
  }
  process.Wait(kLateFinishMs);
  return process.ExitCode();
}

}  // namespace velmor
