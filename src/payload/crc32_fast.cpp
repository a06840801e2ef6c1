// The fast path folds the data 64 bytes at a time into four 128-bit
// remainders with PCLMULQDQ, merges them, and leaves the last 16-byte
// remainder and the tail to zlib's table code. The fold constants are
// x^(D+32) mod P and x^(D-32) mod P, bit-reflected to 33 bits, for fold
// distances D of 512 and 128 bits (P: the CRC-32 polynomial 0x104C11DB7).
// Folding keeps the message's value modulo P, so zlib finishing the
// remainder from state 0xFFFFFFFF gives the CRC of the whole.
#include "payload/crc32_fast.h"

#include <zlib.h>

#include <algorithm>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VELMOR_CRC_CLMUL 1
#endif

namespace velmor {

namespace {

// Below this length the table code is as fast.
constexpr size_t kClmulFrom = 256;

uint32_t TableCrc(uint32_t crc, const uint8_t* data, size_t len) {
  while (len > 0) {
    uInt piece = static_cast<uInt>(std::min<size_t>(len, 1u << 30));
    crc = static_cast<uint32_t>(crc32(crc, data, piece));
    data += piece;
    len -= piece;
  }
  return crc;
}

#ifdef VELMOR_CRC_CLMUL

#define VELMOR_CLMUL_TARGET __attribute__((target("pclmul,sse2")))

VELMOR_CLMUL_TARGET __m128i Load(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// x times x^D modulo P, as a 128-bit value congruent to it; k holds the two
// constants for distance D (low half for x's low half).
VELMOR_CLMUL_TARGET __m128i Fold(__m128i x, __m128i k, __m128i next) {
  __m128i lo = _mm_clmulepi64_si128(x, k, 0x00);
  __m128i hi = _mm_clmulepi64_si128(x, k, 0x11);
  return _mm_xor_si128(_mm_xor_si128(lo, hi), next);
}

// len >= 64.
VELMOR_CLMUL_TARGET uint32_t ClmulCrc(uint32_t crc, const uint8_t* p, size_t len) {
  const __m128i k512 = _mm_set_epi64x(0x1c6e41596, 0x154442bd4);
  const __m128i k128 = _mm_set_epi64x(0x0ccaa009e, 0x1751997d0);
  size_t blocks = len / 16;
  __m128i a0 = _mm_xor_si128(Load(p), _mm_cvtsi32_si128(static_cast<int>(~crc)));
  __m128i a1 = Load(p + 16), a2 = Load(p + 32), a3 = Load(p + 48);
  size_t i = 4;
  for (; i + 4 <= blocks; i += 4) {
    const uint8_t* q = p + 16 * i;
    a0 = Fold(a0, k512, Load(q));
    a1 = Fold(a1, k512, Load(q + 16));
    a2 = Fold(a2, k512, Load(q + 32));
    a3 = Fold(a3, k512, Load(q + 48));
  }
  __m128i x = Fold(Fold(Fold(a0, k128, a1), k128, a2), k128, a3);
  for (; i < blocks; ++i) x = Fold(x, k128, Load(p + 16 * i));
  uint8_t rest[16];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(rest), x);
  uint32_t r = TableCrc(0xFFFFFFFF, rest, sizeof rest);
  return TableCrc(r, p + 16 * blocks, len % 16);
}

bool HaveClmul() {
  static const bool have = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse2");
  return have;
}

#endif

}  // namespace

uint32_t Crc32(uint32_t crc, const uint8_t* data, size_t len) {
#ifdef VELMOR_CRC_CLMUL
  if (len >= kClmulFrom && HaveClmul()) return ClmulCrc(crc, data, len);
#endif
  return TableCrc(crc, data, len);
}

}  // namespace velmor
