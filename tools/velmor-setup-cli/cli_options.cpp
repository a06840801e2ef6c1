#include "cli_options.h"

namespace velmor {

namespace {

// The usage text's lines are at most this long; a line that continues the
// first is indented under its arguments.
constexpr size_t kUsageWidth = 100;
constexpr char kUsageIndent[] = "                        ";

// The usage's items in order: the required arguments, a flag for each
// option, then the other optional arguments.
std::vector<std::string> UsageItems() {
  std::vector<std::string> items = {"usage: velmor-setup-cli", "--install-dir WINPATH",
                                    "--source WINPATH"};
  for (const TOptionRow& row : OptionTable()) items.push_back(std::string("[") + row.cli_flag + "]");
  for (const char* item : {"[--password TEXT]", "[--db-password-file FILE]", "[--allow-downgrade]"}) {
    items.push_back(item);
  }
  return items;
}

}  // namespace

// The items joined by blanks, a new line begun where the next item would
// pass the width.
std::string CliUsage() {
  std::string text, line;
  for (const std::string& item : UsageItems()) {
    if (line.empty()) {
      line = item;
    } else if (line.size() + 1 + item.size() <= kUsageWidth) {
      line += " " + item;
    } else {
      text += line + "\n";
      line = kUsageIndent + item;
    }
  }
  return text + line + "\n";
}

std::optional<CliOptions> ParseCliOptions(const std::vector<std::string>& args) {
  CliOptions opt;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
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
    } else if (std::optional<TOptionId> option = OptionOfCliFlag(a)) {
      opt.options.Set(*option, false);
    } else {
      return std::nullopt;
    }
  }
  if (opt.install_dir.empty() || opt.source_dir.empty()) return std::nullopt;
  if (opt.password && opt.password_file) return std::nullopt;
  return opt;
}

}  // namespace velmor
