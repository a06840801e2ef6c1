// The command runner: the one way the engine starts other programs. Both
// operations start the process hidden, wait at most the time-out, log the
// command and any non-zero exit code, and return the exit code. They never
// raise: a failed start gives -1, a time-out gives 259 with the child ended.
#include <cstdint>
#include <memory>

#include "engine/uSetupEngine.h"
#include "platform/winpath.h"

namespace velmor {

// Hands a command line to the command interpreter, in InstallDir. The
// interpreter is the system folder's cmd.exe, named by its full path, so
// that a cmd.exe beside the installer (in a Downloads folder, say) is never
// the one that runs; the command line itself keeps its usual form.
int32_t TSetupEngine::RunCmd(const std::string& cmd_line, uint32_t timeout_ms) {
  Log("  > " + cmd_line);
  return RunProcess(FPlatform.SystemDir() + "\\cmd.exe", "cmd.exe /C \"" + cmd_line + "\"",
                    FInstallDir, timeout_ms);
}

// Starts one program by its full path, in the program's own folder. The
// logged copy of the parameters shows the database password as "***".
int32_t TSetupEngine::RunExe(const std::string& exe_path, const std::string& params,
                             uint32_t timeout_ms) {
  std::string shown = FDbRootPassword.empty() ? params : ReplaceAll(params, FDbRootPassword, "***");
  Log("  > " + FileNamePart(exe_path) + " " + shown);
  return RunProcess(exe_path, "\"" + exe_path + "\" " + params, FolderPart(exe_path), timeout_ms);
}

// Starts `program` (a full path) with the command line and waits for it.
int32_t TSetupEngine::RunProcess(const std::string& program, const std::string& command_line,
                                 const std::string& cur_dir, uint32_t timeout_ms) {
  uint32_t error = 0;
  std::unique_ptr<Process> process = FPlatform.StartProgram(program, command_line, cur_dir, &error);
  if (!process) {
    Log("  ! Çalıştırılamadı: " + FPlatform.ErrorText(error));
    return -1;
  }
  // A process still running at its time-out reads as 259 and is ended,
  // with what it started, before the next command: a late taskkill could
  // otherwise end the server started after it, a late "/install" register
  // the service after "net start" has failed on it. Ending is safe for
  // every command run here: each is a client whose work a later step does
  // again or checks (the service control manager finishes a start or stop
  // it was asked for; the services it starts are not in the job).
  process->Wait(timeout_ms);
  uint32_t code = process->ExitCode();
  if (code == kStillActive) process->End();
  process.reset();
  if (code != 0) Log("    (çıkış: " + std::to_string(code) + ")");
  return static_cast<int32_t>(code);
}

}  // namespace velmor
