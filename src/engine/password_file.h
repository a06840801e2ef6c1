// The database password from a file, so that a chain can give its tills
// its own password without a command line or a log holding it.
//
// The installer runs elevated, and whoever can change the file (or a
// folder on its way) would choose the password of the shop's database
// server; whoever can read it would know it. So the file must be one that
// only administrators can reach: its folders as the installation folder's
// (trusted_path), the file itself no link, owned by an administrator, and
// neither readable nor changeable by anybody else.
#pragma once

#include <string>

#include "platform/platform.h"

namespace velmor {

// The password must be at most this long.
inline constexpr size_t kMaxPasswordLength = 128;

struct TPasswordFileRead {
  // The file's content without a leading UTF-8 byte order mark and without
  // its trailing CR and LF; empty when refused.
  std::string password;
  // Why the file was not used (in Turkish, without the content); empty
  // when it was read.
  std::string refusal;
};

// Checks the file and reads it once. The content itself is judged by the
// caller (the password's characters), never shown.
TPasswordFileRead ReadPasswordFile(Platform& platform, const std::string& path);

}  // namespace velmor
