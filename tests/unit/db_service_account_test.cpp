// The database server's own account: the SID the access lists name it by,
// its registration under NT SERVICE\ZuvevuVI before its first start, and
// the full update moving an earlier installation's server off LocalSystem.
// Wine keeps neither accounts nor access lists, so all of it is shown here
// on the fake platform.
#include "engine/db_service_account.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "db_harness.h"
#include "engine_harness.h"

namespace velmor {
namespace {

using Lines = std::vector<std::string>;

const char kServer[] = "D:\\VelmorPay\\mariadb\\bin\\mariadbd.exe";
const char kRegistered[] =
    "\"D:\\VelmorPay\\mariadb\\bin\\mariadbd.exe\" --defaults-file=\"D:\\VelmorPay\\mariadb\\my.ini\" "
    "ZuvevuVI";

std::string Hex(const std::array<uint8_t, 20>& digest) {
  std::string out;
  char buf[3];
  for (uint8_t b : digest) {
    std::snprintf(buf, sizeof buf, "%02x", b);
    out += buf;
  }
  return out;
}

size_t IndexOf(const Lines& lines, const std::string& prefix) {
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind(prefix, 0) == 0) return i;
  }
  return lines.size();
}

// FIPS 180 examples, and messages whose padding needs a second block.
TEST(DbServiceAccount, Sha1MatchesTheStandardsExamples) {
  struct Case {
    std::string message;
    const char* digest;
  } cases[] = {
      {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
  };
  for (const Case& c : cases) EXPECT_EQ(Hex(Sha1(c.message)), c.digest) << c.message.size();
}

// TrustedInstaller's SID is the one Windows shows for it; ZuvevuVI's was
// worked out by hand: SHA-1 of "ZUVEVUVI" in UTF-16LE is
// fbf48f85 ae71ebec ce15d253 25aafe06 d26235f8, read as little-endian
// numbers 0x858ff4fb, 0xeceb71ae, 0x53d215ce, 0x06feaa25, 0xf83562d2. The
// name's case does not matter.
TEST(DbServiceAccount, TheServiceSidIsTheHashOfTheUpperCaseName) {
  EXPECT_EQ(ServiceSid("TrustedInstaller"),
            "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464");
  EXPECT_EQ(ServiceSid("ZuvevuVI"), "S-1-5-80-2240804091-3974853038-1406277070-117352997-4164248274");
  EXPECT_EQ(ServiceSid("zuvevuvi"), ServiceSid("ZuvevuVI"));
  EXPECT_EQ(VirtualServiceAccount("ZuvevuVI"), "NT SERVICE\\ZuvevuVI");
}

void PrepareServiceStep(DbHarness& h) {
  h.fake.AddFile(kServer);
  // What mariadbd.exe --install leaves: a service as LocalSystem.
  h.fake.service_configs["ZuvevuVI"] = {"LocalSystem", kRegistered};
}

// Right after "--install", before "net start": the server is never started
// as LocalSystem, and the read-back logs the account it runs as.
TEST(DbServiceAccount, ANewInstallationStartsTheServerUnderItsOwnAccountOnly) {
  DbHarness h;
  PrepareServiceStep(h);
  h.Server().InstallService();
  Lines journal = h.fake.Journal();
  size_t install = IndexOf(journal, "run \"D:\\VelmorPay\\mariadb\\bin\\mariadbd.exe\" --install");
  size_t account = IndexOf(journal, "service account ZuvevuVI: NT SERVICE\\ZuvevuVI");
  size_t start = IndexOf(journal, "run net start ZuvevuVI");
  ASSERT_LT(start, journal.size());
  EXPECT_LT(install, account);
  EXPECT_LT(account, start);
  EXPECT_EQ(h.fake.service_configs["ZuvevuVI"].first, "NT SERVICE\\ZuvevuVI");
  EXPECT_TRUE(Contains(h.lines, std::string("  Servis kaydı: ZuvevuVI (hesap: NT SERVICE\\ZuvevuVI, "
                                            "komut: ") + kRegistered + ")"));
  EXPECT_EQ(h.lines.back(), "  OK - ZuvevuVI çalışıyor");
}

// An account that cannot be set: the registration (LocalSystem) goes, the
// server is not started, and the run ends.
TEST(DbServiceAccount, AServerThatCannotLeaveLocalSystemIsNotLeftRegistered) {
  DbHarness h;
  PrepareServiceStep(h);
  h.fake.service_account_errors["ZuvevuVI"] = 1057;
  EXPECT_EQ(StepFailure([&] { h.Server().InstallService(); }),
            "ZuvevuVI servisinin hesabı NT SERVICE\\ZuvevuVI yapılamadı, servis kaydı silindi: " +
                h.fake.ErrorText(1057));
  Lines journal = h.fake.Journal();
  EXPECT_LT(IndexOf(journal, "delete service ZuvevuVI"), journal.size());
  EXPECT_EQ(IndexOf(journal, "run net start ZuvevuVI"), journal.size());
  EXPECT_EQ(h.fake.service_configs.count("ZuvevuVI"), 0u);
}

const char kHeader[] = "[TAM GÜNCELLEME] ZuvevuVI servisi kendi hesabına (NT SERVICE\\ZuvevuVI) alınıyor...";

// The full update moves this installation's server off LocalSystem and
// starts a running one anew, so that the account counts at once; a stopped
// one gets it at its next start. Another folder's server, or one moved
// already, is left alone.
TEST(DbServiceAccount, TheFullUpdateMovesAnEarlierInstallationsServer) {
  struct Case {
    const char* name;
    std::pair<std::string, std::string> config;
    ServiceState state;
    std::string account_after;
    Lines commands;  // those of ZuvevuVI
    Lines lines;     // from the header on
  } cases[] = {
      {"running, ours",
       {"LocalSystem", kRegistered},
       ServiceState::kRunning,
       "NT SERVICE\\ZuvevuVI",
       {"net stop ZuvevuVI", "net start ZuvevuVI"},
       {kHeader, std::string("  Servis kaydı: ZuvevuVI (hesap: NT SERVICE\\ZuvevuVI, komut: ") +
                     kRegistered + ")",
        "  > net stop ZuvevuVI", "  > net start ZuvevuVI", "  OK - ZuvevuVI çalışıyor"}},
      {"stopped, ours",
       {"LocalSystem", kRegistered},
       ServiceState::kStopped,
       "NT SERVICE\\ZuvevuVI",
       {},
       {kHeader, std::string("  Servis kaydı: ZuvevuVI (hesap: NT SERVICE\\ZuvevuVI, komut: ") +
                     kRegistered + ")",
        "  OK"}},
      {"another folder's",
       {"LocalSystem", "\"E:\\VelmorPay\\mariadb\\bin\\mariadbd.exe\" ZuvevuVI"},
       ServiceState::kRunning,
       "LocalSystem",
       {},
       {}},
      {"moved already",
       {"NT SERVICE\\ZuvevuVI", kRegistered},
       ServiceState::kRunning,
       "NT SERVICE\\ZuvevuVI",
       {},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EngineHarness h;
    h.PrepareFullUpdate();
    h.fake.service_configs["ZuvevuVI"] = c.config;
    h.fake.service_model["ZuvevuVI"] = c.state;
    h.Run();
    ASSERT_TRUE(h.success) << h.error;
    EXPECT_EQ(h.fake.service_configs["ZuvevuVI"].first, c.account_after);
    Lines commands;
    for (const std::string& cmd : h.fake.Commands()) {
      if (cmd.find("ZuvevuVI") != std::string::npos) commands.push_back(cmd);
    }
    EXPECT_EQ(commands, c.commands);
    Lines section = h.Section(kHeader, "[TAM GÜNCELLEME] VelmorSync");
    if (c.lines.empty()) {
      EXPECT_FALSE(Contains(h.Lines(), kHeader));
    } else {
      // Up to the end of the step: the next phase or the closing lines.
      section.resize(std::min(section.size(), c.lines.size()));
      EXPECT_EQ(section, c.lines);
    }
  }
}

// The step moves the server its gate found: a registration that changes
// after the header (another program, or the service control manager's
// answer at another moment) never leaves the header with nothing done under
// it.
TEST(DbServiceAccount, TheMoveWorksOnTheRegistrationItsGateFound) {
  EngineHarness h;
  h.PrepareFullUpdate();
  h.fake.service_configs["ZuvevuVI"] = {"LocalSystem", kRegistered};
  h.fake.service_model["ZuvevuVI"] = ServiceState::kStopped;
  h.engine.SetOnLog([&](const std::string& m) {
    std::lock_guard<std::mutex> l(h.mu);
    h.lines.push_back(m);
    if (m == kHeader) h.fake.service_configs["ZuvevuVI"].first = "NT SERVICE\\ZuvevuVI";
  });
  h.Run();
  ASSERT_TRUE(h.success) << h.error;
  Lines section = h.Section(kHeader, "[TAM GÜNCELLEME] VelmorSync");
  ASSERT_GE(section.size(), 2u);
  EXPECT_EQ(section[1], std::string("  Servis kaydı: ZuvevuVI (hesap: NT SERVICE\\ZuvevuVI, komut: ") +
                            kRegistered + ")");
}

// A server that does not run under its new account gets its previous one
// back and is started again: the shop keeps its database.
TEST(DbServiceAccount, AServerThatDoesNotRunUnderTheNewAccountGetsItsOldOneBack) {
  EngineHarness h;
  h.PrepareFullUpdate();
  h.fake.service_configs["ZuvevuVI"] = {"LocalSystem", kRegistered};
  h.fake.on_run = [](const std::string& cmd, const std::string&) {
    return FakeOutcome{true, 0, cmd.find("net start ZuvevuVI") != std::string::npos ? 1069u : 0u};
  };
  h.Run();
  ASSERT_TRUE(h.success) << h.error;
  Lines journal = h.fake.Journal();
  size_t moved = IndexOf(journal, "service account ZuvevuVI: NT SERVICE\\ZuvevuVI");
  size_t back = IndexOf(journal, "service account ZuvevuVI: LocalSystem");
  ASSERT_LT(back, journal.size());
  EXPECT_LT(moved, back);
  EXPECT_EQ(h.fake.service_configs["ZuvevuVI"].first, "LocalSystem");
  Lines lines = h.Lines();
  EXPECT_TRUE(Contains(lines, "  ! UYARI: ZuvevuVI yeni hesabıyla çalışmadı, önceki hesabına geri "
                              "alınıyor: LocalSystem"));
  EXPECT_TRUE(Contains(lines, std::string("  Servis kaydı: ZuvevuVI (hesap: LocalSystem, komut: ") +
                                  kRegistered + ")"));
  // Started once under the new account and once more under the old one.
  size_t starts = 0;
  for (const std::string& cmd : h.fake.Commands()) starts += cmd == "net start ZuvevuVI";
  EXPECT_EQ(starts, 2u);
}

}  // namespace
}  // namespace velmor
