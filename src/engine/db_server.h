// TDbServer: the database server of an installation. Its configuration
// (my.ini, the application's db-config.json), the initialisation of its
// data folder, the ZuvevuVI service under its own account, the firewall
// rule of its port, and the check that what answers on the port is this
// server. TDbPlace names the folders and the root password, which the
// database content (db_content) uses as well.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/command_runner.h"
#include "platform/platform.h"

namespace velmor {

// Where an installation's database server lives, and its root password.
struct TDbPlace {
  std::string install_dir;
  std::string password;

  std::string MariaDir() const { return install_dir + "\\mariadb"; }
  std::string MariaBin(const std::string& exe) const { return MariaDir() + "\\bin\\" + exe; }
  std::string DataDir() const { return install_dir + "\\Data"; }
  // The one folder the server may read and write files in (secure_file_priv).
  std::string SecureFileDir() const { return MariaDir() + "\\secure"; }
};

// Runs the installed client against the local server as root and returns
// its exit code; a client past its time-out is let finish.
int32_t RunDbClient(TCommandRunner& runner, const TDbPlace& place, const std::string& params,
                    uint32_t timeout_ms);

class TDbServer {
 public:
  TDbServer(Platform& platform, TLogLine log, TCommandRunner& runner, TDbPlace place)
      : FPlatform(platform), FLog(std::move(log)), FRunner(runner), FPlace(std::move(place)) {}

  // Writes my.ini; the server listens on the network only with remote access.
  void WriteMyIni(bool remote_access);
  // Writes db-config.json, which holds the password (never logged).
  void WriteDbConfig();
  // Creates the server's system tables once (a half-made initialisation of a
  // new installation cut short is made anew).
  void Initialise();
  // Makes ZuvevuVI a fresh, automatically starting service under its own
  // account, starts it and checks that it runs and holds the port.
  void InstallService();
  // Replaces the inbound rule of the port; opens it with remote access only.
  void Firewall(bool remote_access);
  // The account the registered ZuvevuVI runs as when it is this
  // installation's and not under its own account yet (an earlier
  // installer's): the full update moves it from that one.
  std::optional<std::string> AccountToMoveFrom();
  // Moves the registered server to its own account and restarts a running
  // one; one that does not run so gets `previous` back.
  void MoveServiceToOwnAccount(const std::string& previous);

 private:
  void ClearHalfMadeInit();
  void RunInitTool();
  void ReportMissingInitTool();
  void RunServiceUnderOwnAccount();
  bool AnswersFromOurDataDir();
  void CheckRegistration();

  Platform& FPlatform;
  TLogLine FLog;
  TCommandRunner& FRunner;
  TDbPlace FPlace;
};

}  // namespace velmor
