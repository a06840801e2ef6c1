// What the probe can tell about its start that differs by operating system.
#pragma once

#include <string>

// Lines "name=value\n" describing the process's start: its open descriptors
// on POSIX, its start-up information and console on Windows.
std::string StartupReport();

unsigned long ProcessId();

// Makes standard output binary: bytes go out as written (Windows' C runtime
// would otherwise turn each "\n" into "\r\n").
void BinaryStandardOutput();

// Byte i of what the probe's "spew" writes: a period of 251, which no
// buffer size is a multiple of, so a lost, doubled or moved block shows.
inline char SpewByte(unsigned long long i) { return static_cast<char>(i % 251); }
