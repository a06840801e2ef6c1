// Who listens on a local port and a service's process, through the real
// Win32 platform (under Wine only that the calls work: Wine's TCP table
// names no owning processes).
#include <winsock2.h>

#include "win32_fixture.h"

namespace velmor {
namespace {

using Win32Probes = Win32Fixture;

// A socket of this process listening on 127.0.0.1: the IP helper's table
// names this process and its program; once closed, nobody.
TEST_F(Win32Probes, TheListenerOfALocalPortIsItsProcess) {
  WSADATA data{};
  ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
  SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 4), 0);
  int len = sizeof address;
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &len);
  uint16_t port = ntohs(address.sin_port);
  // Wine's table names no owners: there the answer is that it cannot tell.
  std::optional<PortListener> found = p_.LocalPortListener(port);
  if (found) {
    EXPECT_EQ(found->pid, GetCurrentProcessId());
    EXPECT_TRUE(SameTextAscii(found->image, "platform_win32_tests.exe")) << found->image;
  }
  closesocket(listener);
  EXPECT_FALSE(p_.LocalPortListener(port).has_value());
  WSACleanup();
}

TEST_F(Win32Probes, AServiceThatIsNotThereHasNoProcess) {
  EXPECT_EQ(p_.ServiceProcessId("VelmorNoSuchService"), 0u);
}

}  // namespace
}  // namespace velmor
