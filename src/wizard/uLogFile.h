// The installer's log file: every line of the run, written as it comes.
//
// Each run writes its log to a file, interactive or not: one header line
// (date, the installer's file name, version and switches), then the lines
// the log view shows, each written to the file at once in UTF-8 and ended
// by CR LF, so that a run that dies leaves everything up to its last line.
// The file stays when the run ends: a support desk asks for it first.
#pragma once

#include <memory>
#include <string>

#include "platform/platform.h"

namespace velmor {

class TLogFile {
 public:
  // Creates the file anew (its folder too); null when it cannot be made,
  // for example while another installer writes it.
  static std::unique_ptr<TLogFile> Create(Platform& platform, const std::string& path);
  // Opens the default file, %TEMP%\VelmorPaySetup_<yyyymmddhhnnss>.log
  // (with "_2" ... "_9" before ".log" while that name is in use); null
  // when none can be made.
  static std::unique_ptr<TLogFile> CreateDefault(Platform& platform);

  // Writes one line; after a failed write the file is given up silently.
  void WriteLine(const std::string& line);
  const std::string& Path() const { return path_; }

 private:
  TLogFile(std::unique_ptr<File> file, std::string path)
      : file_(std::move(file)), path_(std::move(path)) {}

  std::unique_ptr<File> file_;
  std::string path_;
};

// "VelmorPay Kurulum Günlüğü | Tarih: 2026-12-14 10:30:00 | Dosya: NAME |
// Sürüm: VERSION | Anahtarlar: SWITCHES" from a yyyymmddhhnnss time stamp;
// "(yok)" when there are no switches.
std::string LogHeaderLine(const std::string& timestamp, const std::string& exe_name,
                          const std::string& version, const std::string& switches);

}  // namespace velmor
