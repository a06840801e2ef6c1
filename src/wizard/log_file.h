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
  // Opens the file named by /LOG= and writes after what it holds (a file
  // named by mistake keeps its content). Null when it cannot be opened:
  // its folder is missing (never created), a folder on the way or the file
  // itself is a link, or another installer writes it.
  static std::unique_ptr<TLogFile> Create(Platform& platform, const std::string& path);
  // Creates the default file, %TEMP%\VelmorPaySetup_<yyyymmddhhnnss>.log
  // (with "_2" ... "_9" before ".log" while that name is in use), always a
  // new one; null when none can be made.
  static std::unique_ptr<TLogFile> CreateDefault(Platform& platform);

  // Writes one line, control characters but the tab shown as \xNN; after a
  // failed write the file is given up silently.
  void WriteLine(const std::string& line);
  const std::string& Path() const { return path_; }

 private:
  static std::unique_ptr<TLogFile> Open(Platform& platform, const std::string& path,
                                        bool new_only);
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
