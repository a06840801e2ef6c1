#include "engine/db_service_account.h"

#include <optional>

#include "engine/db_server.h"
#include "engine/uSetupEngine.h"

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

// The step's gate: the registered database server is this installation's
// and runs under another account than its own. The account found is the
// one the step moves from, so that the step does what its header says
// whatever the registration reads later.
bool TSetupEngine::DbServiceOnOtherAccount() {
  FDbAccountToMove = DbServer().AccountToMoveFrom();
  return FDbAccountToMove.has_value();
}

// The full update moves an earlier installer's server of this
// installation to its own account (TDbServer), from the account its gate
// found.
void TSetupEngine::StepMoveDbServiceAccount() {
  if (!FDbAccountToMove) return;
  DbServer().MoveServiceToOwnAccount(*FDbAccountToMove);
}

}  // namespace velmor
