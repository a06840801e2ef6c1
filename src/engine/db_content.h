// TDbContent: what goes into the database server of an installation, all
// through the command line client to the server on 127.0.0.1:3307: the
// zuvevuvi database and its schema, the demo products and remote access for
// the root account.
#pragma once

#include <string>

#include "engine/command_runner.h"
#include "engine/db_server.h"
#include "platform/platform.h"

namespace velmor {

class TDbContent {
 public:
  TDbContent(Platform& platform, TLogLine log, TCommandRunner& runner, TDbPlace place)
      : FPlatform(platform), FLog(std::move(log)), FRunner(runner), FPlace(std::move(place)) {}

  // Creates the database and runs the schema script, unless the users table
  // is on disk already; a client that fails at either ends the run.
  void CreateDatabase();
  // The first schema script of the installation that exists, or "" (the
  // likely folders are then listed in the log).
  std::string FindSchemaSql();
  // Copies the stock archive's active rows into the product table; a
  // failure is a warning.
  void DemoData();
  // Opens the root account to any host and the private address ranges; a
  // failure is a warning.
  void RemoteAccess();

 private:
  int32_t RunClient(const std::string& params, uint32_t timeout_ms);
  void DeleteScript(const std::string& path);
  void ListDirForLog(const std::string& folder);

  Platform& FPlatform;
  TLogLine FLog;
  TCommandRunner& FRunner;
  TDbPlace FPlace;
};

}  // namespace velmor
