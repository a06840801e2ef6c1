// The Win32 platform's processes: CreateProcessW with the command line
// alone (its first word names the program), hidden and without a console
// window, inheriting no handles, with the installer's environment.
#include "platform/win32_platform.h"
#include "platform/win32_text.h"
#include "platform/win32_windows.h"

namespace velmor {
namespace {

// Both handles of a started process; releasing it closes them and leaves
// the process running.
class Win32Process : public Process {
 public:
  Win32Process(HANDLE process, HANDLE thread) : process_(process), thread_(thread) {}
  ~Win32Process() override {
    CloseHandle(thread_);
    CloseHandle(process_);
  }
  Win32Process(const Win32Process&) = delete;
  Win32Process& operator=(const Win32Process&) = delete;

  void Wait(uint32_t timeout_ms) override { WaitForSingleObject(process_, timeout_ms); }

  // 259 (STILL_ACTIVE) while the process runs.
  uint32_t ExitCode() override {
    DWORD code = kStillActive;
    if (!GetExitCodeProcess(process_, &code)) return kStillActive;
    return code;
  }

 private:
  HANDLE process_;
  HANDLE thread_;
};

}  // namespace

std::unique_ptr<Process> Win32Platform::StartProcess(const std::string& command_line,
                                                     const std::string& cur_dir, uint32_t* error) {
  // CreateProcessW may write into the command line, so it gets a copy.
  std::wstring line = Wide(command_line);
  line.push_back(L'\0');
  std::wstring dir = Wide(cur_dir);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION info{};
  BOOL started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                                nullptr, cur_dir.empty() ? nullptr : dir.c_str(), &startup, &info);
  DWORD code = started ? 0 : GetLastError();
  if (error) *error = code;
  if (!started) return nullptr;
  return std::make_unique<Win32Process>(info.hProcess, info.hThread);
}

}  // namespace velmor
