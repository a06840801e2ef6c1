// Finding and judging the certificate table (Authenticode signature) of a
// PE file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/platform.h"

namespace velmor {

// What the security directory of a file says about its certificate table.
struct CertificateTable {
  enum class State {
    kNone,   // no PE image, or a security directory of zeros: not signed
    kSound,  // the last thing in the file, a well-formed WIN_CERTIFICATE sequence
    kBad,    // anything else: the file cannot be trusted to say where its payload is
  };
  State state = State::kNone;
  // Where the table starts (kSound).
  uint64_t offset = 0;
  // Why the table is refused (kBad), a Turkish phrase for the message.
  std::string problem;
};

// Judges the table of a file of file_size bytes. Sound means: the security
// directory's offset is a multiple of 8, the table ends exactly at the end
// of the file, and it is one or more WIN_CERTIFICATE entries
// (WIN_CERT_REVISION_2_0, WIN_CERT_TYPE_PKCS_SIGNED_DATA) back to back,
// each holding exactly one DER SEQUENCE followed by fewer than eight zero
// bytes up to the next multiple of 8 (at most eight entries). So nothing
// but signature entries lies in the table: data hidden after the PKCS#7
// structure, where WinVerifyTrust does not look, is refused. What a
// SEQUENCE holds is WinVerifyTrust's to judge; the payload lies before the
// table in any case.
CertificateTable ReadCertificateTable(File& file, uint64_t file_size);

// The file offset of the security directory's entry (8 bytes: the table's
// offset and size) when the file is a PE image that has one; nothing
// otherwise.
std::optional<uint64_t> SecurityEntryOffset(File& file);

}  // namespace velmor
