// What the engine looks at while it waits for the system: a clock, the
// process list (a Toolhelp snapshot) and whether a local TCP port takes
// connections (Winsock).
// Winsock's header goes before <windows.h>, which would otherwise bring the
// old winsock.h with it.
#include <winsock2.h>

#include "platform/win32_platform.h"
#include "platform/win32_text.h"
#include "platform/win32_windows.h"
#include "platform/winpath.h"

#include <tlhelp32.h>

namespace velmor {
namespace {

// Winsock for the whole process, started at the first use; false when it
// cannot be had.
bool WinsockReady() {
  static const bool ready = [] {
    WSADATA data{};
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return ready;
}

}  // namespace

uint64_t Win32Platform::MonotonicMs() { return GetTickCount64(); }

// Walks a snapshot of the processes and compares each program file name.
// A snapshot that cannot be taken counts as a match: the caller then waits
// as long as it would have without asking.
bool Win32Platform::ProcessRunning(const std::string& image_name) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return true;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  bool found = false;
  for (BOOL more = Process32FirstW(snapshot, &entry); more && !found;
       more = Process32NextW(snapshot, &entry)) {
    found = SameTextAscii(Utf8(entry.szExeFile), image_name);
  }
  CloseHandle(snapshot);
  return found;
}

// A non-blocking connect, waited for with select() up to the time-out.
bool Win32Platform::LocalPortAccepts(uint16_t port, uint32_t timeout_ms) {
  if (!WinsockReady()) return false;
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return false;
  u_long non_blocking = 1;
  ioctlsocket(s, FIONBIO, &non_blocking);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool accepted = connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  if (!accepted && WSAGetLastError() == WSAEWOULDBLOCK) {
    fd_set writable, failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(s, &writable);
    FD_SET(s, &failed);
    timeval wait{static_cast<long>(timeout_ms / 1000), static_cast<long>(timeout_ms % 1000) * 1000};
    accepted = select(0, nullptr, &writable, &failed, &wait) > 0 && FD_ISSET(s, &writable) &&
               !FD_ISSET(s, &failed);
  }
  closesocket(s);
  return accepted;
}

}  // namespace velmor
