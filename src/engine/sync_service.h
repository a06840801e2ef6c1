// TSyncService: the sync service of an installation (VelmorService, whose
// program VelmorServer.exe registers it itself). A new installation
// replaces it by a freshly registered one, a full update registers it anew
// after the copy, and a run stops it before it replaces its files. After
// each command it waits for what the command brings about, at most as long
// as it once paused there. A sync service that does not run is only a
// warning: the application works without it.
#pragma once

#include <cstdint>
#include <string>

#include "engine/command_runner.h"
#include "platform/platform.h"

namespace velmor {

class TSyncService {
 public:
  // install_dir is the installation folder; it is read at each use, so it
  // may change later.
  TSyncService(Platform& platform, TLogLine log, TCommandRunner& runner,
               const std::string& install_dir);

  // The service's program in the installation.
  std::string Program() const;
  bool ProgramInstalled() const { return FPlatform.FileExists(Program()); }

  // Removes the old service (stopped, its program killed, its registration
  // deleted, even when the program is missing), registers and starts the
  // new one, opens its port in the firewall and checks that it runs.
  void Replace();
  // After a copy that replaced the program: registers the service anew and
  // starts it.
  void Restart();

  // Stops the service and waits, at most stopped_ms, until it has stopped
  // and its program has ended: until then it holds its files open.
  void Stop(uint32_t stopped_ms);
  // Deletes the registration and waits, at most gone_ms, until it is gone:
  // a service marked for deletion cannot be registered again.
  void Delete(uint32_t gone_ms);
  // The program registers its service itself; the registration is read
  // back into the log. Waits at most registered_ms for it.
  void Register(uint32_t registered_ms);
  // Registers the service again when its program is there and the service
  // is not (a full update cut short between deleting and registering it).
  void RegisterIfMissing();
  // Starts the service and waits, at most ready_ms, until it takes
  // connections on its port.
  void Start(uint32_t ready_ms);
  // Whether the service control manager says it runs; logs a warning when
  // it does not.
  bool Runs();

 private:
  void Log(const std::string& msg) { FLog(msg); }
  // Runs the program's "/install" and waits, at most registered_ms, until
  // the manager knows the service.
  void SelfRegister(bool read_back, uint32_t registered_ms);
  // Kills what is left of the program after the stop, twice.
  void KillProgram();
  // The port's firewall rule, made anew for the program.
  void OpenPort();

  Platform& FPlatform;
  TLogLine FLog;
  TCommandRunner& FRunner;
  const std::string& FInstallDir;
};

}  // namespace velmor
