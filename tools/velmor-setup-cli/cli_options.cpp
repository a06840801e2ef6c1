/*
 * Turns the command line into a CliOptions in one pass, or into nullopt when an argument is
 * unknown, a value is missing or the finished set does not fit together. Switches only change the
 * defaults CliOptions starts with, and a repeated option keeps its last value.
 */
#include "cli_options.h"

namespace velmor {

const char kCliUsage[] =
    "usage: velmor-setup-cli --install-dir WINPATH --source WINPATH [--no-demo] [--no-shortcut]\n"
    "                        [--no-firewall] [--no-remote] [--no-sync] [--password TEXT]\n"
    "                        [--db-password-file FILE] [--allow-downgrade]\n";

std::optional<CliOptions> ParseCliOptions(const std::vector<std::string>& args) {
  CliOptions opt;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Moves i onto the value, so the loop's own step then passes it. The next argument is taken
    // whatever it looks like, even with leading dashes.
    auto value = [&]() -> const std::string* {
      return i + 1 < args.size() ? &args[++i] : nullptr;
    };
    if (a == "--install-dir" || a == "--source" || a == "--password" ||
        a == "--db-password-file") {
      const std::string* v = value();
      if (!v) return std::nullopt;
      if (a == "--install-dir") opt.install_dir = *v;
      else if (a == "--source") opt.source_dir = *v;
      else if (a == "--password") opt.password = *v;
      else opt.password_file = *v;
    } else if (a == "--allow-downgrade") {
      opt.allow_downgrade = true;
    } else if (a == "--no-demo") {
      opt.demo = false;
    } else if (a == "--no-shortcut") {
      opt.shortcut = false;
    } else if (a == "--no-firewall") {
      opt.firewall = false;
    } else if (a == "--no-remote") {
      opt.remote = false;
    } else if (a == "--no-sync") {
      opt.sync = false;
    } else {
      return std::nullopt;
    }
  }
  // Checked after the loop because options may come in any order; an empty folder value counts as
  // missing.
  if (opt.install_dir.empty() || opt.source_dir.empty()) return std::nullopt;
  if (opt.password && opt.password_file) return std::nullopt;
  return opt;
}

}  // namespace velmor
