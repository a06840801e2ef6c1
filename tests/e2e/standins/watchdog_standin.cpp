// Stand-in for a till's supervisor, a program that keeps others running
// (as process managers keep a Node.js service up): it starts each program
// named on its command line, each with no arguments in its own folder, and
// starts it again the moment it ends, for as long as the supervisor itself
// runs. Its own start is journaled; the programs journal theirs.
//
// A restart begins when the ended program's process handle is signalled:
// a single process start, with no pause before it.
//
// Beside each running copy it holds one copy that nothing can end, as a
// till's protected processes (which taskkill is refused) are: under Wine a
// process created suspended stands for it, which the process list names
// but Wine's taskkill does not find. Those copies are in a job that ends
// them when the supervisor ends.
#include <string>
#include <vector>

#include "journal.h"

namespace {

// Starts PROGRAM in its folder (suspended when asked); a null handle when
// it cannot be started.
HANDLE Start(const std::wstring& program, DWORD flags = 0) {
  std::wstring folder = program.substr(0, program.find_last_of(L'\\'));
  std::wstring command_line = L"\"" + program + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, FALSE, flags,
                      nullptr, folder.c_str(), &startup, &info)) {
    return nullptr;
  }
  CloseHandle(info.hThread);
  return info.hProcess;
}

}  // namespace

int main() {
  e2e::AppendJournal(e2e::JournalHead());
  std::vector<std::wstring> args = e2e::Arguments();
  std::vector<std::wstring> programs(args.begin() + (args.empty() ? 0 : 1), args.end());
  if (programs.empty() || programs.size() > MAXIMUM_WAIT_OBJECTS) return 2;
  // The copies nothing ends, in a job that ends them with the supervisor.
  HANDLE held = CreateJobObjectW(nullptr, nullptr);
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!held || !SetInformationJobObject(held, JobObjectExtendedLimitInformation, &limits,
                                        sizeof limits)) {
    return 1;
  }
  for (const std::wstring& program : programs) {
    HANDLE process = Start(program, CREATE_SUSPENDED);
    if (!process || !AssignProcessToJobObject(held, process)) return 1;
  }
  std::vector<HANDLE> running;
  for (const std::wstring& program : programs) {
    HANDLE process = Start(program);
    if (!process) return 1;
    running.push_back(process);
  }
  for (;;) {
    DWORD ended = WaitForMultipleObjects(static_cast<DWORD>(running.size()), running.data(), FALSE,
                                         INFINITE);
    if (ended >= WAIT_OBJECT_0 + running.size()) return 1;
    size_t at = ended - WAIT_OBJECT_0;
    CloseHandle(running[at]);
    running[at] = Start(programs[at]);
    if (!running[at]) return 1;
  }
}
