// SHA-256 (FIPS 180-4), for the fingerprint of a signing certificate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace velmor {

// The SHA-256 of the bytes, as 64 lower-case hexadecimal digits.
std::string Sha256Hex(const uint8_t* data, size_t len);
inline std::string Sha256Hex(const std::string& bytes) {
  return Sha256Hex(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

}  // namespace velmor
