// The command line of velmor-setup-cli.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/setup_options.h"

namespace velmor {

struct CliOptions {
  std::string install_dir;
  std::string source_dir;
  // The defaults, less what the --no-... flags clear.
  TSetupOptions options;
  std::optional<std::string> password;
  // --db-password-file: a Windows path; the password is read from it (one
  // of --password and --db-password-file at most).
  std::optional<std::string> password_file;
  bool allow_downgrade = false;
};

// The usage text printed for a wrong command line.
std::string CliUsage();

// Parses the arguments (without the program name). Nothing when they are
// wrong: an unknown option, a missing value, no --install-dir/--source, or
// both --password and --db-password-file.
std::optional<CliOptions> ParseCliOptions(const std::vector<std::string>& args);

}  // namespace velmor
