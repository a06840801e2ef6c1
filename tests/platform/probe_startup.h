// What the probe can tell about its start that differs by operating system.
#pragma once

#include <string>

// Lines "name=value\n" describing the process's start: its open descriptors
// on POSIX, its start-up information and console on Windows.
std::string StartupReport();

unsigned long ProcessId();
