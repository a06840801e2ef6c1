#include "engine/db_service_account.h"

#include "engine/uCommands.h"
#include "engine/uProductNames.h"
#include "engine/uSetupEngine.h"
#include "platform/winpath.h"

namespace velmor {

namespace {

uint32_t RotateLeft(uint32_t value, int bits) { return (value << bits) | (value >> (32 - bits)); }

}  // namespace

std::array<uint8_t, 20> Sha1(const std::string& bytes) {
  uint32_t h[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
  // The message, a 1 bit, zeros up to 56 bytes modulo 64, and its length
  // in bits as a 64-bit big-endian number.
  std::string message = bytes;
  uint64_t bit_length = static_cast<uint64_t>(bytes.size()) * 8;
  message.push_back(static_cast<char>(0x80));
  while (message.size() % 64 != 56) message.push_back('\0');
  for (int i = 7; i >= 0; --i) message.push_back(static_cast<char>(bit_length >> (i * 8)));

  for (size_t block = 0; block < message.size(); block += 64) {
    uint32_t w[80];
    for (int t = 0; t < 16; ++t) {
      w[t] = 0;
      for (int b = 0; b < 4; ++b) {
        w[t] = (w[t] << 8) | static_cast<uint8_t>(message[block + t * 4 + b]);
      }
    }
    for (int t = 16; t < 80; ++t) w[t] = RotateLeft(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
    for (int t = 0; t < 80; ++t) {
      uint32_t f, k;
      if (t < 20) {
        f = (b & c) | (~b & d);
        k = 0x5A827999u;
      } else if (t < 40) {
        f = b ^ c ^ d;
        k = 0x6ED9EBA1u;
      } else if (t < 60) {
        f = (b & c) | (b & d) | (c & d);
        k = 0x8F1BBCDCu;
      } else {
        f = b ^ c ^ d;
        k = 0xCA62C1D6u;
      }
      uint32_t next = RotateLeft(a, 5) + f + e + k + w[t];
      e = d;
      d = c;
      c = RotateLeft(b, 30);
      b = a;
      a = next;
    }
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
  }
  std::array<uint8_t, 20> digest{};
  for (int i = 0; i < 5; ++i) {
    for (int b = 0; b < 4; ++b) digest[i * 4 + b] = static_cast<uint8_t>(h[i] >> (24 - b * 8));
  }
  return digest;
}

std::string VirtualServiceAccount(const std::string& service) { return "NT SERVICE\\" + service; }

std::string ServiceSid(const std::string& service) {
  std::string utf16;
  for (char c : service) {
    utf16.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
    utf16.push_back('\0');
  }
  std::array<uint8_t, 20> digest = Sha1(utf16);
  std::string sid = "S-1-5-80";
  for (int i = 0; i < 5; ++i) {
    uint32_t part = 0;
    for (int b = 3; b >= 0; --b) part = (part << 8) | digest[i * 4 + b];
    sid.push_back('-');
    sid += std::to_string(part);
  }
  return sid;
}

// Right after mariadbd.exe registered ZuvevuVI (as LocalSystem): the
// service goes under its own account before it first starts. A server that
// cannot be moved is not left registered as LocalSystem (it would start so
// with Windows): its registration goes and the run ends.
void TSetupEngine::RunDbServiceUnderOwnAccount() {
  const std::string account = VirtualServiceAccount(kDbServiceName);
  uint32_t error = 0;
  if (FPlatform.SetServiceAccount(kDbServiceName, account, &error)) return;
  FPlatform.DeleteSystemService(kDbServiceName, nullptr);
  throw SetupError(std::string(kDbServiceName) + " servisinin hesabı " + account +
                   " yapılamadı, servis kaydı silindi: " + FPlatform.ErrorText(error));
}

// The full update: an installation made by an earlier installer runs its
// database server as LocalSystem. When the registered server is this
// installation's, it goes under its own account (the folders got their
// lists for it at the start of the run) and a running server is started
// anew so that the account counts now. A server that does not run under the
// new account gets its previous account back and is started again: the
// shop keeps its database, and the log says so.
void TSetupEngine::StepMoveDbServiceAccount() {
  std::string previous, command_line;
  if (!FPlatform.ReadServiceConfig(kDbServiceName, &previous, &command_line)) return;
  if (!IsInInstallDir(ServiceProgram(command_line))) return;
  const std::string account = VirtualServiceAccount(kDbServiceName);
  if (SameTextAscii(previous, account)) return;
  StepHeader(TStepId::kMoveDbServiceAccount);
  uint32_t error = 0;
  if (!FPlatform.SetServiceAccount(kDbServiceName, account, &error)) {
    Log("  ! UYARI: " + std::string(kDbServiceName) + " servisinin hesabı değiştirilemedi: " +
        FPlatform.ErrorText(error) + " (hesap: " + previous + ")");
    return;
  }
  CheckServiceRegistration(kDbServiceName);
  if (FPlatform.QueryServiceState(kDbServiceName) != ServiceState::kRunning) {
    Log("  OK");
    return;
  }
  FRunner.RunCmd(commands::NetStop(kDbServiceName), 15000);
  FRunner.WaitUntil(waits::ServiceStopped(kDbServiceName, kDbServerImage), 2000);
  FRunner.RunCmd(commands::NetStart(kDbServiceName), 15000);
  FRunner.WaitUntil(waits::DbServerReady(), 8000);
  if (ServiceReachesRunning(kDbServiceName, "  ! UYARI: " + std::string(kDbServiceName) +
                                                " yeni hesabıyla çalışmadı, önceki hesabına "
                                                "geri alınıyor: " + previous)) {
    Log("  OK - ZuvevuVI çalışıyor");
    return;
  }
  FPlatform.SetServiceAccount(kDbServiceName, previous, nullptr);
  CheckServiceRegistration(kDbServiceName);
  FRunner.RunCmd(commands::NetStart(kDbServiceName), 15000);
  FRunner.WaitUntil(waits::DbServerReady(), 8000);
}

}  // namespace velmor
