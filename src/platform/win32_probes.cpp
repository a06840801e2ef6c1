// What the engine looks at while it waits for the system: a clock, the
// process list (a Toolhelp snapshot), whether a local TCP port takes
// connections (Winsock) and which process listens on it (the IP helper's
// TCP table).
// Winsock's header goes before <windows.h>, which would otherwise bring the
// old winsock.h with it.
#include <winsock2.h>

#include "platform/win32_platform.h"
#include "platform/win32_text.h"
#include "platform/win32_windows.h"
#include "platform/winpath.h"

#include <iphlpapi.h>
#include <tlhelp32.h>

#include <vector>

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

namespace {

// The program file name of a process, from a Toolhelp snapshot; empty
// when it is gone or cannot be seen.
std::string ImageOfProcess(DWORD pid) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return std::string();
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  std::string image;
  for (BOOL more = Process32FirstW(snapshot, &entry); more;
       more = Process32NextW(snapshot, &entry)) {
    if (entry.th32ProcessID == pid) {
      image = Utf8(entry.szExeFile);
      break;
    }
  }
  CloseHandle(snapshot);
  return image;
}

}  // namespace

// GetExtendedTcpTable with the listeners and their processes (IPv4, where
// 127.0.0.1 connects): a socket bound to 127.0.0.1 first, else one bound
// to every address.
std::optional<PortListener> Win32Platform::LocalPortListener(uint16_t port) {
  // IPHLPAPI.DLL is no known library: loaded from the system folder only.
  auto GetExtendedTcpTable =
      SystemFunction<decltype(&::GetExtendedTcpTable)>(L"iphlpapi.dll", "GetExtendedTcpTable");
  if (!GetExtendedTcpTable) return std::nullopt;
  std::vector<unsigned char> buffer(16 * 1024);
  DWORD size = static_cast<DWORD>(buffer.size());
  DWORD code = ERROR_INSUFFICIENT_BUFFER;
  for (int attempt = 0; attempt < 4 && code == ERROR_INSUFFICIENT_BUFFER; ++attempt) {
    buffer.resize(size);
    code = GetExtendedTcpTable(buffer.data(), &size, FALSE, AF_INET, TCP_TABLE_OWNER_PID_LISTENER,
                               0);
  }
  if (code != NO_ERROR) return std::nullopt;
  const auto* table = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(buffer.data());
  const MIB_TCPROW_OWNER_PID* any_address = nullptr;
  const MIB_TCPROW_OWNER_PID* loopback = nullptr;
  for (DWORD i = 0; i < table->dwNumEntries; ++i) {
    const MIB_TCPROW_OWNER_PID& row = table->table[i];
    if (ntohs(static_cast<u_short>(row.dwLocalPort)) != port) continue;
    if (row.dwLocalAddr == htonl(INADDR_LOOPBACK) && !loopback) loopback = &row;
    if (row.dwLocalAddr == htonl(INADDR_ANY) && !any_address) any_address = &row;
  }
  const MIB_TCPROW_OWNER_PID* row = loopback ? loopback : any_address;
  // No process has the id 0: a table without owners (Wine's) cannot tell.
  if (!row || row->dwOwningPid == 0) return std::nullopt;
  return PortListener{row->dwOwningPid, ImageOfProcess(row->dwOwningPid)};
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
