// The command line of velmor-setup-cli.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace velmor {

struct CliOptions {
  std::string install_dir;
  std::string source_dir;
  bool demo = true;
  bool shortcut = true;
  bool firewall = true;
  bool remote = true;
  bool sync = true;
  std::optional<std::string> password;
  // --db-password-file: a Windows path; the password is read from it (one
  // of --password and --db-password-file at most).
  std::optional<std::string> password_file;
  bool allow_downgrade = false;
};

extern const char kCliUsage[];

// Parses the arguments (without the program name). Nothing when they are
// wrong: an unknown option, a missing value, no --install-dir/--source, or
// both --password and --db-password-file.
std::optional<CliOptions> ParseCliOptions(const std::vector<std::string>& args);

}  // namespace velmor
