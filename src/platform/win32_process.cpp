// The Win32 platform's processes: CreateProcessW with the command line
// alone (its first word names the program) or with the program's full path
// as the application name, hidden and without a console window, inheriting
// no handles, with the installer's environment plus
// NoDefaultCurrentDirectoryInExePath.
#include <algorithm>
#include <cwchar>
#include <vector>

#include "platform/win32_platform.h"
#include "platform/win32_text.h"
#include "platform/win32_windows.h"
// After windows.h, whose types it uses.
#include <restartmanager.h>

namespace velmor {
namespace {

// Both handles of a started process and the job that holds it with the
// processes it starts (none when the job could not be had); releasing it
// closes them and leaves the processes running.
class Win32Process : public Process {
 public:
  Win32Process(HANDLE process, HANDLE thread, HANDLE job)
      : process_(process), thread_(thread), job_(job) {}
  ~Win32Process() override {
    if (job_) CloseHandle(job_);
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

  // The whole job when there is one, else the process alone.
  void End() override {
    if (!job_ || !TerminateJobObject(job_, 1)) TerminateProcess(process_, 1);
    WaitForSingleObject(process_, 10000);
  }

 private:
  HANDLE process_;
  HANDLE thread_;
  HANDLE job_;
};

// A job for a process started suspended, so that whatever it starts later
// belongs to the job as well; null when the job cannot be had (the process
// then runs without one).
HANDLE JobFor(HANDLE process) {
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  if (job && !AssignProcessToJobObject(job, process)) {
    CloseHandle(job);
    job = nullptr;
  }
  return job;
}

// This process's environment with NoDefaultCurrentDirectoryInExePath set,
// as a block for CreateProcessW: the variable keeps cmd.exe from taking a
// program such as net.exe from its current folder (the installation
// folder, which other users may be able to write to) before the system's
// own. The names stay sorted without regard to case, as Windows keeps them.
std::wstring ChildEnvironment() {
  const wchar_t kName[] = L"NoDefaultCurrentDirectoryInExePath";
  std::vector<std::wstring> vars;
  if (wchar_t* block = GetEnvironmentStringsW()) {
    for (const wchar_t* p = block; *p; p += wcslen(p) + 1) vars.emplace_back(p);
    FreeEnvironmentStringsW(block);
  }
  auto name_of = [](const std::wstring& var) {
    size_t eq = var.find(L'=', 1);  // a name may begin with "=" (=C:=C:\x)
    return var.substr(0, eq);
  };
  auto less = [&](const std::wstring& a, const std::wstring& b) {
    std::wstring na = name_of(a), nb = name_of(b);
    return CompareStringOrdinal(na.c_str(), static_cast<int>(na.size()), nb.c_str(),
                                static_cast<int>(nb.size()), TRUE) == CSTR_LESS_THAN;
  };
  vars.erase(std::remove_if(vars.begin(), vars.end(),
                            [&](const std::wstring& v) {
                              std::wstring n = name_of(v);
                              return CompareStringOrdinal(n.c_str(), static_cast<int>(n.size()),
                                                          kName, -1, TRUE) == CSTR_EQUAL;
                            }),
             vars.end());
  vars.push_back(std::wstring(kName) + L"=1");
  std::stable_sort(vars.begin(), vars.end(), less);
  std::wstring env;
  for (const std::wstring& var : vars) env += var + L'\0';
  env += L'\0';
  return env;
}

// CreateProcessW hidden, without a console window, inheriting no handles,
// suspended until it is in its job. A null application makes the command
// line's first word name the program.
std::unique_ptr<Process> Start(const std::wstring* application, const std::string& command_line,
                               const std::string& cur_dir, uint32_t* error) {
  // CreateProcessW may write into the command line, so it gets a copy.
  std::wstring line = Wide(command_line);
  line.push_back(L'\0');
  std::wstring dir = Wide(cur_dir);
  std::wstring env = ChildEnvironment();
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION info{};
  BOOL started = CreateProcessW(application ? application->c_str() : nullptr, line.data(), nullptr,
                                nullptr, FALSE,
                                CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | CREATE_SUSPENDED,
                                env.data(), cur_dir.empty() ? nullptr : dir.c_str(), &startup,
                                &info);
  DWORD code = started ? 0 : GetLastError();
  if (error) *error = code;
  if (!started) return nullptr;
  HANDLE job = JobFor(info.hProcess);
  ResumeThread(info.hThread);
  return std::make_unique<Win32Process>(info.hProcess, info.hThread, job);
}

}  // namespace

std::unique_ptr<Process> Win32Platform::StartProcess(const std::string& command_line,
                                                     const std::string& cur_dir, uint32_t* error) {
  return Start(nullptr, command_line, cur_dir, error);
}

std::unique_ptr<Process> Win32Platform::StartProgram(const std::string& program,
                                                     const std::string& command_line,
                                                     const std::string& cur_dir, uint32_t* error) {
  std::wstring application = Wide(program);
  return Start(&application, command_line, cur_dir, error);
}

// A restart manager session with the file as its one resource, asked for
// the list once for its size and once for it. RstrtMgr.dll is taken from
// the system folder (no list where it cannot be had).
std::vector<std::string> Win32Platform::ProgramsUsingFile(const std::string& path) {
  std::vector<std::string> names;
  constexpr const wchar_t* kRestartManager = L"rstrtmgr.dll";
  auto RmStartSession = SystemFunction<decltype(&::RmStartSession)>(kRestartManager, "RmStartSession");
  auto RmRegisterResources =
      SystemFunction<decltype(&::RmRegisterResources)>(kRestartManager, "RmRegisterResources");
  auto RmGetList = SystemFunction<decltype(&::RmGetList)>(kRestartManager, "RmGetList");
  auto RmEndSession = SystemFunction<decltype(&::RmEndSession)>(kRestartManager, "RmEndSession");
  if (!RmStartSession || !RmRegisterResources || !RmGetList || !RmEndSession) return names;
  DWORD session = 0;
  WCHAR key[CCH_RM_SESSION_KEY + 1] = {};
  if (RmStartSession(&session, 0, key) != ERROR_SUCCESS) return names;
  std::wstring file = Wide(path);
  LPCWSTR files[] = {file.c_str()};
  UINT needed = 0, count = 0;
  DWORD reasons = 0;
  std::vector<RM_PROCESS_INFO> info;
  if (RmRegisterResources(session, 1, files, 0, nullptr, 0, nullptr) == ERROR_SUCCESS &&
      RmGetList(session, &needed, &count, nullptr, &reasons) == ERROR_MORE_DATA && needed > 0) {
    info.resize(needed);
    count = needed;
    if (RmGetList(session, &needed, &count, info.data(), &reasons) != ERROR_SUCCESS) count = 0;
    for (UINT i = 0; i < count && i < info.size(); ++i) names.push_back(Utf8(info[i].strAppName));
  }
  RmEndSession(session);
  return names;
}

}  // namespace velmor
