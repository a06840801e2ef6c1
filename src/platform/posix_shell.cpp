// Shell links, COM and the registry on POSIX systems, where Windows is not at
// hand. They keep what the installer writes in plain host files, so that
// native runs can be checked end to end:
//
// - a shell link is a text file at the link's path (mapped through
//   VELMOR_DRIVES) with the lines "target=", "workdir=", "description=" and
//   "icon=<path>,<index>";
// - each registry key is one file in the host folder named by
//   VELMOR_REGISTRY. Its name is the key path (a "/" in it written as "%2F",
//   "%" as "%25"); its first line is the key path, then one line per value,
//   "<name> TAB <type> TAB <data>", in the order first written. Names compare
//   without regard to ASCII case, as Windows does. Without VELMOR_REGISTRY
//   no key can be opened.
//
// COM has nothing to do here.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/posix_paths.h"
#include "platform/posix_platform.h"
#include "platform/shell_impl.h"
#include "platform/winpath.h"

namespace velmor {
namespace {

// The host path of a Windows path under the drive map of the environment.
std::optional<std::string> MapToHost(const std::string& win_path) {
  const char* drives = std::getenv("VELMOR_DRIVES");
  std::string cwd(4096, '\0');
  if (!getcwd(cwd.data(), cwd.size())) cwd = "/";
  return WinToHost(ParseDriveMap(drives ? drives : ""), win_path, cwd.c_str());
}

// Writes a whole file anew, going on after short writes and signals.
// Returns an errno or 0.
int WriteWholeFile(const std::string& host, const std::string& content) {
  int fd = open(host.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return errno;
  const char* p = content.data();
  size_t left = content.size();
  while (left > 0) {
    ssize_t n = write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int error = errno;
      close(fd);
      return error;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  return close(fd) == 0 ? 0 : errno;
}

class TextShellLink : public ShellLink {
 public:
  void SetPath(const std::string& path) override { target_ = path; }
  void SetWorkingDirectory(const std::string& dir) override { work_dir_ = dir; }
  void SetDescription(const std::string& text) override { description_ = text; }
  void SetIconLocation(const std::string& path, int index) override {
    icon_ = path + "," + std::to_string(index);
  }
  // Writes the link file, replacing one of that name; like the shell's
  // save, a failure goes unreported.
  void Save(const std::string& link_path) override {
    std::optional<std::string> host = MapToHost(link_path);
    if (!host) return;
    WriteWholeFile(*host, "target=" + target_ + "\nworkdir=" + work_dir_ +
                              "\ndescription=" + description_ + "\nicon=" + icon_ + "\n");
  }

 private:
  std::string target_, work_dir_, description_, icon_;
};

struct StoredValue {
  std::string name, type, data;
};

[[noreturn]] void ThrowErrno(int code) {
  throw OsError(static_cast<uint32_t>(code), ErrnoText(code));
}

// The file name of a key: its path with "%" and "/" escaped.
std::string KeyFileName(const std::string& key_path) {
  std::string name;
  for (char c : key_path) {
    if (c == '%') name += "%25";
    else if (c == '/') name += "%2F";
    else name += c;
  }
  return name;
}

// The file of a key in the folder: an existing one whose name matches
// without regard to ASCII case, else the key's own file name.
std::string FindKeyFile(const std::string& folder, const std::string& key_path) {
  std::string wanted = KeyFileName(key_path);
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* entry = readdir(dir)) {
      if (SameTextAscii(entry->d_name, wanted)) {
        wanted = entry->d_name;
        break;
      }
    }
    closedir(dir);
  }
  return folder + "/" + wanted;
}

// A key of the file-based registry. Every write rewrites the whole file
// through a temporary file, so that a key file is never left half written.
class FileRegistryKey : public RegistryKey {
 public:
  FileRegistryKey(std::string file, std::string key_line, std::vector<StoredValue> values)
      : file_(std::move(file)), key_line_(std::move(key_line)), values_(std::move(values)) {}

  void SetString(const std::string& name, const std::string& value) override {
    Set(name, "REG_SZ", value);
  }
  void SetDword(const std::string& name, uint32_t value) override {
    Set(name, "REG_DWORD", std::to_string(value));
  }

  // Writes the key line and the values; returns an errno or 0.
  int Store() const {
    std::string content = key_line_ + "\n";
    for (const StoredValue& v : values_) content += v.name + "\t" + v.type + "\t" + v.data + "\n";
    std::string temp = file_ + ".tmp";
    if (int error = WriteWholeFile(temp, content)) return error;
    return rename(temp.c_str(), file_.c_str()) == 0 ? 0 : errno;
  }

 private:
  // A line break or tab would break the file's lines apart: such a name or
  // value cannot be stored.
  static bool Storable(const std::string& text) {
    return text.find_first_of("\t\r\n") == std::string::npos;
  }

  // Overwrites a value of that name in place, or adds it at the end.
  void Set(const std::string& name, const std::string& type, const std::string& data) {
    if (!Storable(name) || !Storable(data)) ThrowErrno(EINVAL);
    std::vector<StoredValue> before = values_;
    bool found = false;
    for (StoredValue& v : values_) {
      if (SameTextAscii(v.name, name)) {
        v.type = type;
        v.data = data;
        found = true;
      }
    }
    if (!found) values_.push_back({name, type, data});
    if (int error = Store()) {
      values_ = before;
      ThrowErrno(error);
    }
  }

  std::string file_, key_line_;
  std::vector<StoredValue> values_;
};

// Reads the values of an existing key file; nothing for a missing file.
std::vector<StoredValue> ReadValues(const std::string& file, std::string* key_line) {
  std::vector<StoredValue> values;
  std::ifstream in(file, std::ios::binary);
  std::string line;
  if (!in || !std::getline(in, line)) return values;
  *key_line = line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    StoredValue v;
    if (std::getline(fields, v.name, '\t') && std::getline(fields, v.type, '\t')) {
      std::getline(fields, v.data);
      values.push_back(v);
    }
  }
  return values;
}

}  // namespace

void ComInit() {}

void ComUninit() {}

std::unique_ptr<ShellLink> NewShellLink() { return std::make_unique<TextShellLink>(); }

// Opens the key's file, creating it with just the key line when missing.
std::unique_ptr<RegistryKey> OpenLocalMachineKey32(const std::string& path, uint32_t* error) {
  const char* folder = std::getenv("VELMOR_REGISTRY");
  if (!folder || !*folder) {
    *error = ENOENT;
    return nullptr;
  }
  std::string file = FindKeyFile(folder, path);
  std::string key_line = path;
  std::vector<StoredValue> values = ReadValues(file, &key_line);
  auto key = std::make_unique<FileRegistryKey>(file, key_line, values);
  if (access(file.c_str(), F_OK) != 0) {
    if (int code = key->Store()) {
      *error = static_cast<uint32_t>(code);
      return nullptr;
    }
  }
  return key;
}

// The value's data when the key's file holds it as REG_SZ.
std::optional<std::string> ReadLocalMachineString32(const std::string& path,
                                                    const std::string& name) {
  const char* folder = std::getenv("VELMOR_REGISTRY");
  if (!folder || !*folder) return std::nullopt;
  std::string key_line;
  for (const StoredValue& v : ReadValues(FindKeyFile(folder, path), &key_line)) {
    if (SameTextAscii(v.name, name) && v.type == "REG_SZ") return v.data;
  }
  return std::nullopt;
}

// Removes the key's file.
bool DeleteLocalMachineKey32(const std::string& path, uint32_t* error) {
  const char* folder = std::getenv("VELMOR_REGISTRY");
  if (!folder || !*folder) return true;
  if (unlink(FindKeyFile(folder, path).c_str()) == 0 || errno == ENOENT) return true;
  *error = static_cast<uint32_t>(errno);
  return false;
}

// The "target=" line of the text file that stands for a shell link.
std::optional<std::string> ReadShellLinkTarget(const std::string& link_path) {
  std::optional<std::string> host = MapToHost(link_path);
  if (!host) return std::nullopt;
  std::ifstream in(*host);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("target=", 0) == 0) return line.substr(7);
  }
  return std::nullopt;
}

// The key's file exists.
bool LocalMachineKeyExists32(const std::string& path) {
  const char* folder = std::getenv("VELMOR_REGISTRY");
  if (!folder || !*folder) return false;
  return access(FindKeyFile(folder, path).c_str(), F_OK) == 0;
}

}  // namespace velmor
