// The options table: each option's switch, command-line flag, box and gate
// name that option and no other, and an option set starts at the defaults.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_options.h"
#include "engine/setup_options.h"

namespace velmor {
namespace {

using O = TOptionId;
using G = TStepGate;

// What each option is called where it is named, written out here so that a
// row changed or added in the table without this test fails.
struct Expected {
  TOptionId id;
  const char* switch_name;
  const char* cli_flag;
  const char* box;
  int control_id;
  TStepGate gate;
};
const Expected kExpected[] = {
    {O::kDemoData, "/NODEMO", "--no-demo", "chkDemoData", 1057, G::kDemoData},
    {O::kDesktopShortcut, "/NOSHORTCUT", "--no-shortcut", "chkDesktopShortcut", 1058,
     G::kDesktopShortcut},
    {O::kFirewall, "/NOFIREWALL", "--no-firewall", "chkFirewall", 1059, G::kFirewall},
    {O::kRemoteAccess, "/NOREMOTE", "--no-remote", "chkRemoteAccess", 1060, G::kRemoteAccess},
    {O::kVelmorSync, "/NOSYNC", "--no-sync", "chkVelmorSync", 1061, G::kVelmorSync},
};

// The options that are set, as their switches.
std::vector<std::string> SetOnes(const TSetupOptions& options) {
  std::vector<std::string> out;
  for (const TOptionRow& row : OptionTable()) {
    if (options.Get(row.id)) out.push_back(row.switch_name);
  }
  return out;
}

// Every option but the one.
std::vector<std::string> AllBut(TOptionId id) {
  std::vector<std::string> out;
  for (const Expected& e : kExpected) {
    if (e.id != id) out.push_back(e.switch_name);
  }
  return out;
}

TEST(SetupOptions, EveryOptionHasOneRowWithItsNames) {
  ASSERT_EQ(OptionTable().size(), std::size(kExpected));
  for (const Expected& e : kExpected) {
    const TOptionRow& row = OptionRow(e.id);
    SCOPED_TRACE(e.switch_name);
    EXPECT_EQ(row.id, e.id);
    EXPECT_STREQ(row.switch_name, e.switch_name);
    EXPECT_STREQ(row.cli_flag, e.cli_flag);
    EXPECT_STREQ(row.box.name, e.box);
    EXPECT_EQ(row.box.control_id, e.control_id);
    EXPECT_EQ(row.gate, e.gate);
    EXPECT_TRUE(row.on_by_default);
    // Only the demo products need a fresh installation.
    EXPECT_EQ(row.fresh_install_only, e.id == O::kDemoData);
  }
}

// The switch, the flag and the gate each lead to their option; the
// command-line tool's flag clears exactly that option.
TEST(SetupOptions, EachNameClearsExactlyItsOption) {
  for (const Expected& e : kExpected) {
    SCOPED_TRACE(e.switch_name);
    EXPECT_EQ(OptionOfSwitch(e.switch_name), e.id);
    EXPECT_EQ(OptionOfCliFlag(e.cli_flag), e.id);
    EXPECT_EQ(OptionOfGate(e.gate), e.id);
    std::optional<CliOptions> cli =
        ParseCliOptions({"--install-dir", "D:\\VelmorPay", "--source", "C:\\src", e.cli_flag});
    ASSERT_TRUE(cli);
    EXPECT_EQ(SetOnes(cli->options), AllBut(e.id));
    TSetupOptions options;
    options.Set(e.id, false);
    EXPECT_EQ(SetOnes(options), AllBut(e.id));
  }
}

TEST(SetupOptions, OtherNamesAndGatesLeadToNoOption) {
  for (const char* name : {"/nodemo", "/SILENT", "/NO", "", "--no-demo"}) {
    EXPECT_FALSE(OptionOfSwitch(name)) << name;
  }
  for (const char* flag : {"--demo", "--NO-DEMO", "/NODEMO", "--no-"}) {
    EXPECT_FALSE(OptionOfCliFlag(flag)) << flag;
  }
  for (TStepGate gate : {G::kAlways, G::kSyncProgramInstalled, G::kDbServiceOnOtherAccount}) {
    EXPECT_FALSE(OptionOfGate(gate));
  }
}

TEST(SetupOptions, StartAtTheDefaultsAndAnOverrideClearsOnlyWhatItNames) {
  EXPECT_EQ(SetOnes(TSetupOptions()).size(), std::size(kExpected));

  TOptionsOverride cleared;
  for (const Expected& e : kExpected) EXPECT_FALSE(cleared.Clears(e.id));
  cleared.Clear(O::kVelmorSync);
  for (const Expected& e : kExpected) EXPECT_EQ(cleared.Clears(e.id), e.id == O::kVelmorSync);
}

}  // namespace
}  // namespace velmor
