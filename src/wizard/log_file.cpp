// The log file: creation in its place, and one write per line.
#include "wizard/log_file.h"

#include <cstdio>

#include "platform/winpath.h"

namespace velmor {

namespace {

// Some folder of the path below its drive is a link or junction.
bool FolderIsLink(Platform& platform, const std::string& path) {
  for (size_t end = path.find('\\', 3); end != std::string::npos; end = path.find('\\', end + 1)) {
    if (platform.IsLink(path.substr(0, end))) return true;
  }
  return false;
}

// The line with every control character but the tab shown as \xNN: a
// value from the command line cannot make lines of its own.
std::string Printable(const std::string& line) { return ShowControlCharacters(line, true); }

}  // namespace

std::unique_ptr<TLogFile> TLogFile::Create(Platform& platform, const std::string& path) {
  return Open(platform, path, false);
}

// The folder must exist and lead to the file through no link; the file
// itself is opened without following a link (see Platform::OpenAppend).
std::unique_ptr<TLogFile> TLogFile::Open(Platform& platform, const std::string& path,
                                         bool new_only) {
  if (FolderIsLink(platform, path)) return nullptr;
  try {
    return std::unique_ptr<TLogFile>(new TLogFile(platform.OpenAppend(path, new_only), path));
  } catch (const std::exception&) {
    return nullptr;
  }
}

// Two installers started within the same second share a time stamp; the
// second one (which then exits with 1618) must not take the first one's
// file, which stays open while that one runs.
std::unique_ptr<TLogFile> TLogFile::CreateDefault(Platform& platform) {
  // The system's temporary folder is made when missing, as the system
  // itself would; a folder named by /LOG= never is.
  platform.CreateDirs(platform.TempDir());
  std::string base = platform.TempDir() + "VelmorPaySetup_" + platform.LocalTimestamp();
  for (int n = 1; n <= 9; ++n) {
    std::string path = base + (n == 1 ? "" : "_" + std::to_string(n)) + ".log";
    if (platform.FileExists(path)) continue;
    if (auto log = Open(platform, path, true)) return log;
  }
  return nullptr;
}

void TLogFile::WriteLine(const std::string& line) {
  if (!file_) return;
  std::string bytes = Printable(line) + "\r\n";
  try {
    file_->Write(bytes.data(), bytes.size());
  } catch (const std::exception&) {
    file_.reset();
  }
}

std::string LogHeaderLine(const std::string& timestamp, const std::string& exe_name,
                          const std::string& version, const std::string& switches) {
  std::string date = timestamp;
  if (timestamp.size() == 14) {
    date = timestamp.substr(0, 4) + "-" + timestamp.substr(4, 2) + "-" + timestamp.substr(6, 2) +
           " " + timestamp.substr(8, 2) + ":" + timestamp.substr(10, 2) + ":" +
           timestamp.substr(12, 2);
  }
  return "VelmorPay Kurulum Günlüğü | Tarih: " + date + " | Dosya: " + exe_name +
         " | Sürüm: " + version + " | Anahtarlar: " + (switches.empty() ? "(yok)" : switches);
}

}  // namespace velmor
