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

// The standard handles of a child that gets some, both inheritable and
// the only handles it inherits: its output, and the null device as its
// input and error.
struct ChildHandles {
  HANDLE output;
  HANDLE null_device;
};

// The extended start-up information that limits what a child inherits to
// its standard handles (PROC_THREAD_ATTRIBUTE_HANDLE_LIST), so that no
// other inheritable handle of this process leaks into it.
class InheritOnly {
 public:
  // False when the attribute list cannot be had (*error says why).
  bool Set(const ChildHandles& handles, STARTUPINFOEXW* startup, DWORD* error) {
    list_[0] = handles.output;
    list_[1] = handles.null_device;
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    buffer_.resize(size);
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(buffer_.data());
    if (!InitializeProcThreadAttributeList(attributes, 1, 0, &size)) {
      *error = GetLastError();
      return false;
    }
    initialized_ = true;
    if (!UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, list_,
                                   sizeof list_, nullptr, nullptr)) {
      *error = GetLastError();
      return false;
    }
    startup->lpAttributeList = attributes;
    startup->StartupInfo.dwFlags |= STARTF_USESTDHANDLES;
    startup->StartupInfo.hStdInput = handles.null_device;
    startup->StartupInfo.hStdOutput = handles.output;
    startup->StartupInfo.hStdError = handles.null_device;
    return true;
  }
  ~InheritOnly() {
    if (initialized_) {
      DeleteProcThreadAttributeList(reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(buffer_.data()));
    }
  }

 private:
  HANDLE list_[2] = {};
  std::vector<char> buffer_;
  bool initialized_ = false;
};

// CreateProcessW hidden, without a console window, suspended until it is
// in its job, inheriting no handles, or only its standard handles when
// given. A null
// application makes the command line's first word name the program.
std::unique_ptr<Process> Start(const std::wstring* application, const std::string& command_line,
                               const std::string& cur_dir, const ChildHandles* handles,
                               uint32_t* error) {
  // CreateProcessW may write into the command line, so it gets a copy.
  std::wstring line = Wide(command_line);
  line.push_back(L'\0');
  std::wstring dir = Wide(cur_dir);
  std::wstring env = ChildEnvironment();
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup.StartupInfo;
  startup.StartupInfo.dwFlags = STARTF_USESHOWWINDOW;
  startup.StartupInfo.wShowWindow = SW_HIDE;
  DWORD flags = CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | CREATE_SUSPENDED;
  InheritOnly inherit;
  DWORD code = 0;
  if (handles) {
    if (!inherit.Set(*handles, &startup, &code)) {
      if (error) *error = code;
      return nullptr;
    }
    startup.StartupInfo.cb = sizeof startup;
    flags |= EXTENDED_STARTUPINFO_PRESENT;
  }
  PROCESS_INFORMATION info{};
  BOOL started = CreateProcessW(application ? application->c_str() : nullptr, line.data(), nullptr,
                                nullptr, handles ? TRUE : FALSE, flags, env.data(),
                                cur_dir.empty() ? nullptr : dir.c_str(), &startup.StartupInfo,
                                &info);
  code = started ? 0 : GetLastError();
  if (error) *error = code;
  if (!started) return nullptr;
  HANDLE job = JobFor(info.hProcess);
  ResumeThread(info.hThread);
  return std::make_unique<Win32Process>(info.hProcess, info.hThread, job);
}

// The installer's end of a child's output pipe.
class Win32PipeReader : public PipeReader {
 public:
  explicit Win32PipeReader(HANDLE pipe) : pipe_(pipe) {}
  ~Win32PipeReader() override { CloseHandle(pipe_); }
  Win32PipeReader(const Win32PipeReader&) = delete;
  Win32PipeReader& operator=(const Win32PipeReader&) = delete;

  // ReadFile; a pipe whose writers have all closed it (ERROR_BROKEN_PIPE)
  // is at its end.
  size_t Read(void* buf, size_t len) override {
    DWORD read = 0;
    DWORD want = static_cast<DWORD>(std::min<size_t>(len, 1u << 30));
    if (ReadFile(pipe_, buf, want, &read, nullptr)) return read;
    DWORD code = GetLastError();
    if (code == ERROR_BROKEN_PIPE) return 0;
    throw OsError(code, SystemErrorText(code));
  }

 private:
  HANDLE pipe_;
};

// An anonymous pipe whose writing end alone is inheritable, and the null
// device, inheritable, for the child's input and error; false (with the
// last error) when one of them cannot be had.
bool OpenOutputPipe(HANDLE* read_end, HANDLE* write_end, HANDLE* null_device) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  *read_end = *write_end = nullptr;
  *null_device = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                             nullptr);
  if (*null_device == INVALID_HANDLE_VALUE) {
    *null_device = nullptr;
    return false;
  }
  if (CreatePipe(read_end, write_end, &inherit, 0) &&
      SetHandleInformation(*read_end, HANDLE_FLAG_INHERIT, 0)) {
    return true;
  }
  DWORD code = GetLastError();
  for (HANDLE* handle : {read_end, write_end, null_device}) {
    if (*handle) CloseHandle(*handle);
    *handle = nullptr;
  }
  SetLastError(code);
  return false;
}

}  // namespace

std::unique_ptr<Process> Win32Platform::StartProcess(const std::string& command_line,
                                                     const std::string& cur_dir, uint32_t* error) {
  return Start(nullptr, command_line, cur_dir, nullptr, error);
}

std::unique_ptr<Process> Win32Platform::StartProgram(const std::string& program,
                                                     const std::string& command_line,
                                                     const std::string& cur_dir, uint32_t* error) {
  std::wstring application = Wide(program);
  return Start(&application, command_line, cur_dir, nullptr, error);
}

// StartProgram with an anonymous pipe as the child's standard output. This
// process closes its copy of the writing end once the child has it, so
// that the reader sees the end of the output when the child and what it
// started (its job, which End ends) have ended.
std::unique_ptr<Process> Win32Platform::StartProgramReadingOutput(
    const std::string& program, const std::string& command_line, const std::string& cur_dir,
    std::unique_ptr<PipeReader>* output, uint32_t* error) {
  HANDLE read_end, write_end, null_device;
  if (!OpenOutputPipe(&read_end, &write_end, &null_device)) {
    if (error) *error = GetLastError();
    return nullptr;
  }
  std::wstring application = Wide(program);
  ChildHandles handles{write_end, null_device};
  std::unique_ptr<Process> child = Start(&application, command_line, cur_dir, &handles, error);
  CloseHandle(write_end);
  CloseHandle(null_device);
  if (child) {
    *output = std::make_unique<Win32PipeReader>(read_end);
  } else {
    CloseHandle(read_end);
  }
  return child;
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
