// The fast CRC-32 against zlib's: every length around the block sizes,
// unaligned starts and carried-over values.
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <vector>

#include "payload/crc32_fast.h"

namespace velmor {
namespace {

TEST(Crc32Fast, MatchesZlibForEveryLengthStartAndSeed) {
  std::mt19937 rng(7);
  std::vector<uint8_t> data(70000);
  for (uint8_t& b : data) b = static_cast<uint8_t>(rng());
  std::vector<size_t> lengths;
  for (size_t n = 0; n <= 600; ++n) lengths.push_back(n);
  for (size_t n : {1023, 1024, 1025, 4096 + 15, 65536, 69990}) lengths.push_back(n);
  for (size_t len : lengths) {
    for (size_t start : {0, 1, 7, 9}) {
      for (uint32_t seed : {0u, 0xFFFFFFFFu, 0x12345678u}) {
        uint32_t want = static_cast<uint32_t>(crc32(seed, data.data() + start, static_cast<uInt>(len)));
        ASSERT_EQ(Crc32(seed, data.data() + start, len), want) << len << " " << start << " " << seed;
      }
    }
  }
}

TEST(Crc32Fast, PiecesChainLikeOneCall) {
  std::vector<uint8_t> data(1 << 20, 0);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 31 + (i >> 9));
  uint32_t whole = static_cast<uint32_t>(crc32(0, data.data(), static_cast<uInt>(data.size())));
  uint32_t chained = 0;
  for (size_t at = 0; at < data.size(); at += 100003) {
    chained = Crc32(chained, data.data() + at, std::min<size_t>(100003, data.size() - at));
  }
  EXPECT_EQ(chained, whole);
}

}  // namespace
}  // namespace velmor
