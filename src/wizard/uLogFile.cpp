// The log file: creation in its place, and one write per line.
#include "wizard/uLogFile.h"

#include "platform/winpath.h"

namespace velmor {

std::unique_ptr<TLogFile> TLogFile::Create(Platform& platform, const std::string& path) {
  std::string folder = FolderPart(path);
  if (!folder.empty()) platform.CreateDirs(folder);
  try {
    return std::unique_ptr<TLogFile>(new TLogFile(platform.CreateWrite(path), path));
  } catch (const std::exception&) {
    return nullptr;
  }
}

// Two installers started within the same second share a time stamp; the
// second one (which then exits with 1618) must not take the first one's
// file, which stays open while that one runs.
std::unique_ptr<TLogFile> TLogFile::CreateDefault(Platform& platform) {
  std::string base = platform.TempDir() + "VelmorPaySetup_" + platform.LocalTimestamp();
  for (int n = 1; n <= 9; ++n) {
    std::string path = base + (n == 1 ? "" : "_" + std::to_string(n)) + ".log";
    if (platform.FileExists(path)) continue;
    if (auto log = Create(platform, path)) return log;
  }
  return nullptr;
}

void TLogFile::WriteLine(const std::string& line) {
  if (!file_) return;
  std::string bytes = line + "\r\n";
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
