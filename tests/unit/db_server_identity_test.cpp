// Whose server answers on 3307, on the fake platform: the database service step ends well
// only when the process listening there is the ZuvevuVI service's (or,
// where the system cannot tell, the server's data folder is ours), and
// otherwise fails naming the port and the program holding it.
#include "engine/db_server_identity.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "db_harness.h"
#include "engine_harness.h"

namespace velmor {
namespace {

using Lines = std::vector<std::string>;

constexpr char kBin[] = "D:\\VelmorPay\\mariadb\\bin";
const std::string kNotOurs =
    "Port 3307 başka bir program tarafından kullanılıyor: mysqld.exe (PID 4711). ZuvevuVI "
    "veritabanı sunucusu bu portu alamadı; o programı durdurun ya da kaldırın ve kurulumu "
    "yeniden çalıştırın";

TEST(DbServerIdentity, TheServiceStepEndsWellOnlyWhenTheServerOnThePortIsOurs) {
  struct Case {
    const char* name;
    std::optional<PortListener> listener;  // who listens, as the system tells
    bool accepts;                           // the port takes connections
    bool service_runs;
    uint32_t datadir_answer;  // the client's exit code for the data folder question
    const char* failure;      // "" for none
  } cases[] = {
      {"our service's process", PortListener{1234, "mariadbd.exe"}, true, true, 0, ""},
      {"another server, ours starts", PortListener{4711, "mysqld.exe"}, true, true, 0,
       kNotOurs.c_str()},
      {"another server, ours did not start", PortListener{4711, "mysqld.exe"}, true, false, 0,
       kNotOurs.c_str()},
      {"cannot tell, our data folder", std::nullopt, true, true, 0, ""},
      {"cannot tell, another data folder", std::nullopt, true, true, 1,
       "Port 3307 üzerinde yanıt veren sunucunun ZuvevuVI olduğu doğrulanamadı; portu kullanan "
       "programı durdurun ve kurulumu yeniden çalıştırın"},
      {"nobody listens", std::nullopt, false, true, 0,
       "ZuvevuVI veritabanı sunucusu port 3307 üzerinde bağlantı kabul etmiyor"},
      {"ours did not start, nobody listens", std::nullopt, false, false, 0,
       "MariaDB servisi ZuvevuVI çalışmıyor (durum: durdurulmuş)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DbHarness h;
    h.fake.AddDir(kBin);
    h.fake.AddFile(std::string(kBin) + "\\mariadbd.exe");
    h.fake.AddFile(std::string(kBin) + "\\mariadb.exe");
    h.fake.service_pids["ZuvevuVI"] = 1234;
    h.fake.port_listeners[3307] = c.listener;
    h.fake.ports_accepting[3307] = {c.accepts};
    if (!c.service_runs) h.fake.service_states["ZuvevuVI"] = {ServiceState::kStopped};
    h.fake.on_run = [&](const std::string& cmd, const std::string&) {
      return FakeOutcome{true, 0, cmd.find("@@datadir") != std::string::npos ? c.datadir_answer : 0};
    };
    std::string failure = StepFailure([&] { h.Server().InstallService(); });
    EXPECT_EQ(failure, *c.failure ? c.failure : "(no failure)");
    EXPECT_EQ(h.lines.back() == "  OK - ZuvevuVI çalışıyor", !*c.failure);
    // The server is asked only where the system cannot tell who listens.
    bool asked = false;
    for (const std::string& cmd : h.fake.Commands()) {
      asked = asked || cmd.find("@@datadir") != std::string::npos;
    }
    EXPECT_EQ(asked, !c.listener && c.accepts && c.service_runs);
  }
}

// The question goes to the server with the data folder as its paths are
// compared: forward slashes, lower case, no trailing slash.
TEST(DbServerIdentity, TheDataFolderQuestionComparesTheFolderInOneForm) {
  EXPECT_EQ(DataDirCheckStatement("D:\\VelmorPay\\Data"),
            "SET SESSION sql_mode = IF(LOWER(TRIM(TRAILING '/' FROM REPLACE(@@datadir, CHAR(92), "
            "'/'))) = 'd:/velmorpay/data', @@sql_mode, 'VELMOR_BASKA_SUNUCU')");
}

}  // namespace
}  // namespace velmor
