// libFuzzer target for the update journal's reader and the roll-back that
// acts on it, on the fake platform. The input is the whole journal file of
// an installation folder that holds files, a link to a folder outside, and
// a backup folder. Whatever the bytes, the roll-back may change nothing
// outside the installation folder nor anything reached through the link,
// may run no program, and may start no service but the sync service; a
// violation aborts, as does a crash or a sanitizer report.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "engine/update_transaction.h"
#include "fake_platform.h"

namespace {

const char kInstall[] = "C:\\VelmorPay";

void Violation(const std::string& what) {
  std::fprintf(stderr, "roll-back went out of bounds: %s\n", what.c_str());
  std::abort();
}

std::string Lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// A component that leads out of its folder: "..", or what Windows reads as
// ".." or "." once it has dropped trailing dots and blanks. A name that
// merely holds two dots ("a ..asar") stays where it is.
bool StepsOut(const std::string& rel) {
  size_t start = 0;
  for (size_t end;; start = end + 1) {
    end = rel.find('\\', start);
    std::string part = rel.substr(start, end == std::string::npos ? end : end - start);
    if (part.find_first_not_of(". ") == std::string::npos) return true;
    if (end == std::string::npos) return false;
  }
}

// rel is the folder dir or lies in it.
bool Below(const std::string& rel, const std::string& dir) {
  return rel == dir || rel.rfind(dir + "\\", 0) == 0;
}

// A change the roll-back may make: below the installation folder, by a path
// without a step out, a stream or a link on its way.
void CheckChange(const std::string& op, const std::string& path) {
  std::string p = Lower(path);
  std::string root = Lower(kInstall) + "\\";
  if (p.rfind(root, 0) != 0) Violation(op + " " + path);
  std::string rel = p.substr(root.size());
  if (StepsOut(rel) || rel.find(':') != std::string::npos ||
      rel.find('/') != std::string::npos || Below(rel, "lnk") ||
      Below(rel, "update.backup\\lnk")) {
    Violation(op + " " + path);
  }
}

void LayOut(velmor::FakePlatform& fake) {
  const std::string i = std::string(kInstall) + "\\";
  fake.AddFile("C:\\outside.txt", "o");
  fake.AddFile("C:\\VelmorPayX\\x.dll", "o");
  fake.AddFile(i + "VelmorPay.exe", "exe");
  fake.AddFile(i + "resources\\app.asar", "asar");
  fake.AddFile(i + "update.backup\\VelmorPay.exe", "old exe");
  fake.AddLink(i + "lnk", true);
  fake.AddFile(i + "lnk\\seen.txt", "o");
  fake.AddLink(i + "update.backup\\lnk", true);
  fake.AddFile(i + "update.backup\\lnk\\seen.txt", "o");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velmor::FakePlatform fake;
  LayOut(fake);
  // The journal's own marks and the removal of the journal and the backup
  // are the roll-back's own changes; the links are removed as links.
  fake.before_change = [](const std::string& op, const std::string& path) {
    std::string p = Lower(path);
    std::string root = Lower(kInstall);
    if (p == root + "\\update.journal" || p == root + "\\update.backup" ||
        p == root + "\\update.backup\\lnk") {
      return;
    }
    CheckChange(op, path);
  };
  fake.on_rename = [](const std::string&, const std::string& to) {
    CheckChange("rename to", to);
    return 0u;
  };
  fake.AddFile(std::string(kInstall) + "\\update.journal",
               std::string(reinterpret_cast<const char*>(data), size));
  try {
    velmor::RollBackUpdate(fake, kInstall);
  } catch (const std::runtime_error&) {
  }
  if (!fake.Commands().empty()) Violation("ran " + fake.Commands().front());
  for (const std::string& entry : fake.Journal()) {
    if (entry.rfind("start service ", 0) == 0 && entry != "start service VelmorService") {
      Violation(entry);
    }
  }
  if (fake.ReadFile("C:\\outside.txt") != "o" || fake.ReadFile("C:\\VelmorPayX\\x.dll") != "o" ||
      fake.ReadFile(std::string(kInstall) + "\\lnk\\seen.txt") != "o") {
    Violation("a file outside changed");
  }
  return 0;
}
