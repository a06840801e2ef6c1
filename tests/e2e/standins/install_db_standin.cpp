// Stand-in for mariadb-install-db.exe: journals its call and, like the real
// tool, creates the system folder "mysql" in the data folder named by
// --datadir="...".
#include <string>

#include "journal.h"

int main() {
  e2e::AppendJournal(e2e::JournalHead());
  const std::wstring option = L"--datadir=";
  for (const std::wstring& arg : e2e::Arguments()) {
    if (arg.rfind(option, 0) != 0) continue;
    std::wstring datadir = arg.substr(option.size());
    CreateDirectoryW(datadir.c_str(), nullptr);
    return CreateDirectoryW((datadir + L"\\mysql").c_str(), nullptr) ? 0 : 1;
  }
  return 2;
}
