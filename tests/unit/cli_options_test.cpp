// velmor-setup-cli's command line: its usage text, its arguments and the
// command lines it refuses.
#include <gtest/gtest.h>

#include "cli_options.h"

namespace velmor {
namespace {

TEST(CliOptions, UsageText) {
  EXPECT_EQ(CliUsage(),
            "usage: velmor-setup-cli --install-dir WINPATH --source WINPATH [--no-demo] "
            "[--no-shortcut]\n"
            "                        [--no-firewall] [--no-remote] [--no-sync] [--password TEXT]\n"
            "                        [--db-password-file FILE] [--allow-downgrade]\n");
}

TEST(CliOptions, TakesTheFoldersPasswordsAndFlags) {
  std::optional<CliOptions> opt =
      ParseCliOptions({"--source", "C:\\src", "--install-dir", "D:\\VelmorPay", "--password",
                       "gizli", "--allow-downgrade", "--no-sync", "--no-demo"});
  ASSERT_TRUE(opt);
  EXPECT_EQ(opt->install_dir, "D:\\VelmorPay");
  EXPECT_EQ(opt->source_dir, "C:\\src");
  EXPECT_EQ(opt->password, "gizli");
  EXPECT_FALSE(opt->password_file);
  EXPECT_TRUE(opt->allow_downgrade);
  EXPECT_FALSE(opt->options.Get(TOptionId::kVelmorSync));
  EXPECT_FALSE(opt->options.Get(TOptionId::kDemoData));
  EXPECT_TRUE(opt->options.Get(TOptionId::kFirewall));

  opt = ParseCliOptions({"--install-dir", "D:\\V", "--source", "C:\\s", "--db-password-file",
                         "C:\\pw.txt"});
  ASSERT_TRUE(opt);
  EXPECT_EQ(opt->password_file, "C:\\pw.txt");
  EXPECT_FALSE(opt->allow_downgrade);
  for (const TOptionRow& row : OptionTable()) EXPECT_TRUE(opt->options.Get(row.id));
}

TEST(CliOptions, RefusesWrongCommandLines) {
  const std::vector<std::vector<std::string>> refused = {
      {},
      {"--install-dir", "D:\\V"},
      {"--source", "C:\\s"},
      {"--install-dir", "D:\\V", "--source"},
      {"--install-dir", "D:\\V", "--source", "C:\\s", "--no-demos"},
      {"--install-dir", "D:\\V", "--source", "C:\\s", "/NODEMO"},
      {"--install-dir", "D:\\V", "--source", "C:\\s", "--password", "a", "--db-password-file",
       "C:\\pw.txt"},
  };
  for (const auto& args : refused) {
    EXPECT_FALSE(ParseCliOptions(args)) << ::testing::PrintToString(args);
  }
}

}  // namespace
}  // namespace velmor
