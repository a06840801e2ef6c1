#include "engine/text_file.h"

#include <memory>

#include "engine/uSetupEngine.h"
#include "platform/disk_full.h"

namespace velmor {

namespace {

// Creates the file and writes the text. A file left half written is
// removed, since several of them hold the database password.
void WriteTextFile(Platform& platform, const std::string& path, const std::string& text) {
  std::unique_ptr<File> file = platform.CreateWrite(path);
  try {
    file->Write(text.data(), text.size());
    file->Close();
  } catch (const OsError&) {
    file.reset();
    platform.DeleteFile(path);
    throw;
  }
}

}  // namespace

// Writes a text file anew in one go, every line ended by CR LF, without a
// byte-order mark. A file that cannot be created or written ends the run
// with a message naming it.
void SaveTextLines(Platform& platform, const std::string& path,
                   const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  try {
    WriteTextFile(platform, path, text);
  } catch (const OsError& e) {
    if (IsDiskFull(platform, e.code())) {
      throw SetupError("Dosya yazılamadı: " + DiskFullText(platform, path, text.size()));
    }
    throw SetupError("Dosya yazılamadı: " + path + " (" + e.what() + ")");
  }
}

}  // namespace velmor
