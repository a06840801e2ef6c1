// The probe's start-up report on Windows: the start-up flags and the window
// state it was asked for, and whether it has a console window.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

#include "probe_startup.h"

std::string StartupReport() {
  STARTUPINFOW info{};
  info.cb = sizeof info;
  GetStartupInfoW(&info);
  return "flags=" + std::to_string(info.dwFlags) + "\n" +
         "show=" + std::to_string(info.wShowWindow) + "\n" +
         "console_window=" + std::to_string(GetConsoleWindow() != nullptr) + "\n";
}

unsigned long ProcessId() { return GetCurrentProcessId(); }

void BinaryStandardOutput() { _setmode(_fileno(stdout), _O_BINARY); }
