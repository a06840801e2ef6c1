// SHA-256 against the FIPS 180-4 examples and Python's hashlib, across the
// padding's boundaries (55, 56, 64 and 119 bytes).
#include <gtest/gtest.h>

#include "payload/sha256.h"

namespace velmor::test {
namespace {

// Hashes inputs of known digest with Sha256Hex and compares the hex text. Beside the published
// examples stand runs of the letter a, whose lengths decide whether the padding still fits in the
// last 64-byte block: 55 bytes leave room for it, 56 need one block more.
TEST(Sha256, KnownDigests) {
  std::string pattern;
  // 40 rounds of the 256 byte values make 10240 bytes, zero bytes included: 160 whole blocks
  // before the padding.
  for (int i = 0; i < 40; ++i) {
    for (int b = 0; b < 256; ++b) pattern += static_cast<char>(b);
  }
  struct Case {
    std::string bytes;
    const char* hex;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
      {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
      {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
      {std::string(119, 'a'), "31eba51c313a5c08226adf18d4a359cfdfd8d2e816b13f4af952f7ea6584dcfb"},
      {pattern, "e96760a87768717bcebcfd25ddc7d46b4dbc95a4b0014def080c08539f7d90d0"},
  };
  for (const Case& c : cases) EXPECT_EQ(Sha256Hex(c.bytes), c.hex) << c.bytes.size();
}

}  // namespace
}  // namespace velmor::test
