// The journal that every stand-in program of the fixture tree writes: one
// block per call, appended in one write so that blocks of programs running
// at the same time never mix.
//
//   exe: mariadb.exe
//   cmdline: "C:\VelmorPay\mariadb\bin\mariadb.exe" -h 127.0.0.1 ...
//   cwd: C:\VelmorPay\mariadb\bin
//   source: C:/VelmorPay/scripts/transfer-demo.sql     (mariadb.exe only)
//   | each line of that file, its CR kept
//   <empty line>
//
// The journal is the file named by VELMOR_JOURNAL, else C:\velmor-journal.log.
#pragma once

#include "platform/win32_text.h"
#include <windows.h>

#include <string>
#include <vector>

namespace e2e {

// UTF-8 and UTF-16, as the installer's own platform code converts them.
using velmor::Utf8;
using velmor::Wide;

// This process's own command line, executable file name and current folder.
std::string CommandLine();
std::string ExeName();
std::wstring ExePath();
std::string CurrentFolder();

// The arguments of this process's command line, by the C runtime's rules.
std::vector<std::wstring> Arguments();

// The block's first three lines: exe, cmdline, cwd.
std::string JournalHead();
// Appends a block (it must end with a line break); the empty line that ends
// the block is added here. A journal that cannot be written is passed over.
void AppendJournal(const std::string& block);

}  // namespace e2e
