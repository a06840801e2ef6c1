// The POSIX platform's file system. Windows paths are mapped to host paths
// first; a path on no mapped drive fails as a missing file (ENOENT). Where
// Windows and POSIX differ, Windows is followed: a file without its owner's
// write bit is read-only and cannot be deleted or overwritten, a link to a
// folder lists as a folder, and a rename never replaces its target.
#include <dirent.h>
#include <string.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <vector>

#include "platform/posix_platform.h"

namespace velmor {
namespace {

// Closes a descriptor when it goes out of scope.
class FdCloser {
 public:
  explicit FdCloser(int fd) : fd_(fd) {}
  ~FdCloser() {
    if (fd_ >= 0) close(fd_);
  }
  FdCloser(const FdCloser&) = delete;
  FdCloser& operator=(const FdCloser&) = delete;
  int Release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

// Throws the errno value with its text.
[[noreturn]] void ThrowErrno(int code) { throw OsError(static_cast<uint32_t>(code), ErrnoText(code)); }

// Writes all of buf, going on after short writes and signals.
int WriteAll(int fd, const void* buf, size_t len) {
  const char* p = static_cast<const char*>(buf);
  while (len > 0) {
    ssize_t n = write(fd, p, len);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    p += n;
    len -= static_cast<size_t>(n);
  }
  return 0;
}

// Why an existing path cannot be replaced by a new file's content: it is a
// folder, or it is read-only. 0 when it can (or does not exist).
int ReplaceError(const std::string& host) {
  struct stat st {};
  if (stat(host.c_str(), &st) != 0) return 0;
  if (S_ISDIR(st.st_mode)) return EISDIR;
  return (st.st_mode & S_IWUSR) ? 0 : EACCES;
}

// Copies the bytes of one open file into another.
int CopyContent(int in, int out) {
  std::string buffer(1 << 17, '\0');
  while (true) {
    ssize_t n = read(in, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return 0;
    if (int error = WriteAll(out, buffer.data(), static_cast<size_t>(n))) return error;
  }
}

// Copies a file's content, permission bits and times into a destination
// that is written in place (created when missing). Returns an errno or 0.
int CopyHostFile(const std::string& from, const std::string& to) {
  int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return errno;
  FdCloser in_closer(in);
  struct stat src {}, dest {};
  if (fstat(in, &src) != 0) return errno;
  if (S_ISDIR(src.st_mode)) return EISDIR;
  // Truncating the source itself would lose it.
  if (stat(to.c_str(), &dest) == 0 && dest.st_dev == src.st_dev && dest.st_ino == src.st_ino) {
    return EBUSY;
  }
  if (int error = ReplaceError(to)) return error;
  int out = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (out < 0) return errno;
  FdCloser out_closer(out);
  if (int error = CopyContent(in, out)) return error;
  const timespec times[2] = {src.st_atim, src.st_mtim};
  if (fchmod(out, src.st_mode & 0777) != 0 || futimens(out, times) != 0) return errno;
  return close(out_closer.Release()) == 0 ? 0 : errno;
}

// Renames without replacing. Where the file system cannot do that in one
// step, a file is linked under its new name and unlinked under its old one
// (link never replaces); a folder, or a file where links are not to be had,
// is renamed after a check that the target is free.
int RenameNoReplace(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  struct stat st {};
  if (lstat(from.c_str(), &st) != 0) return errno;
  if (!S_ISDIR(st.st_mode)) {
    if (link(from.c_str(), to.c_str()) == 0) return unlink(from.c_str()) == 0 ? 0 : errno;
    if (errno != EPERM && errno != ENOTSUP) return errno;
  }
  if (lstat(to.c_str(), &st) == 0) return EEXIST;
  return rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// An open host file. Reads and writes go on after signals and short counts.
class PosixFile : public File {
 public:
  explicit PosixFile(int fd) : fd_(fd) {}
  ~PosixFile() override {
    if (fd_ >= 0) close(fd_);
  }

  uint64_t Size() override {
    struct stat st {};
    if (fstat(Fd(), &st) != 0) ThrowErrno(errno);
    return static_cast<uint64_t>(st.st_size);
  }

  void Seek(uint64_t offset) override {
    if (lseek(Fd(), static_cast<off_t>(offset), SEEK_SET) < 0) ThrowErrno(errno);
  }

  size_t Read(void* buf, size_t len) override {
    while (true) {
      ssize_t n = read(Fd(), buf, len);
      if (n >= 0) return static_cast<size_t>(n);
      if (errno != EINTR) ThrowErrno(errno);
    }
  }

  size_t ReadAt(uint64_t offset, void* buf, size_t len) override {
    while (true) {
      ssize_t n = pread(Fd(), buf, len, static_cast<off_t>(offset));
      if (n >= 0) return static_cast<size_t>(n);
      if (errno != EINTR) ThrowErrno(errno);
    }
  }

  void Write(const void* buf, size_t len) override {
    if (int error = WriteAll(Fd(), buf, len)) ThrowErrno(error);
  }

  void Close() override {
    int fd = Fd();
    fd_ = -1;
    if (close(fd) != 0) ThrowErrno(errno);
  }

 private:
  int Fd() const {
    if (fd_ < 0) ThrowErrno(EBADF);
    return fd_;
  }

  int fd_;
};

}  // namespace

// Lists every entry but "." and "..". A link is shown with is_link and,
// like Windows shows it, as a folder when it leads to one.
bool PosixPlatform::ListDir(const std::string& dir, std::vector<DirEntry>* entries) {
  entries->clear();
  std::optional<std::string> host = HostPath(dir);
  DIR* d = host ? opendir(host->c_str()) : nullptr;
  if (!d) return false;
  while (dirent* item = readdir(d)) {
    std::string name = item->d_name;
    if (name == "." || name == "..") continue;
    DirEntry entry;
    entry.name = name;
    struct stat st {};
    if (fstatat(dirfd(d), item->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    entry.is_link = S_ISLNK(st.st_mode);
    if (entry.is_link && fstatat(dirfd(d), item->d_name, &st, 0) != 0) st = {};
    entry.is_dir = S_ISDIR(st.st_mode);
    entry.size = S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
    entries->push_back(entry);
  }
  closedir(d);
  return true;
}

// Creates each missing folder of the path, from the top down.
bool PosixPlatform::CreateDirs(const std::string& dir) {
  std::optional<std::string> host = HostPath(dir);
  if (!host) return false;
  for (size_t pos = host->find('/', 1); pos != std::string::npos; pos = host->find('/', pos + 1)) {
    mkdir(host->substr(0, pos).c_str(), 0777);
  }
  mkdir(host->c_str(), 0777);
  return DirExists(dir);
}

// Copies with replacement; *error gets the errno of a failure.
bool PosixPlatform::CopyFile(const std::string& from, const std::string& to, uint32_t* error) {
  std::optional<std::string> host_from = HostPath(from), host_to = HostPath(to);
  int code = (host_from && host_to) ? CopyHostFile(*host_from, *host_to) : ENOENT;
  if (error) *error = static_cast<uint32_t>(code);
  return code == 0;
}

// Deletes a file or a link to a file; refuses folders, links to folders and
// read-only files.
bool PosixPlatform::DeleteFile(const std::string& path) {
  std::optional<std::string> host = HostPath(path);
  struct stat st {};
  if (!host || lstat(host->c_str(), &st) != 0) return false;
  if (S_ISLNK(st.st_mode)) {
    struct stat target {};
    if (stat(host->c_str(), &target) == 0 && S_ISDIR(target.st_mode)) return false;
  } else if (S_ISDIR(st.st_mode) || !(st.st_mode & S_IWUSR)) {
    return false;
  }
  return unlink(host->c_str()) == 0;
}

// The owner's write bit stands for the lack of the read-only attribute; a
// link is left alone.
bool PosixPlatform::ClearReadOnly(const std::string& path) {
  std::optional<std::string> host = HostPath(path);
  struct stat st {};
  if (!host || lstat(host->c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  return (st.st_mode & S_IWUSR) || chmod(host->c_str(), (st.st_mode & 07777) | S_IWUSR) == 0;
}

// An open descriptor of the folder (O_NOFOLLOW: never a link's target). A
// POSIX host does not keep an open folder from being renamed; the hold
// still refuses a link at the moment it is taken.
std::unique_ptr<FolderHold> PosixPlatform::HoldFolder(const std::string& dir) {
  class Hold : public FolderHold {
   public:
    explicit Hold(int fd) : fd_(fd) {}
    ~Hold() override { close(fd_); }

   private:
    int fd_;
  };
  std::optional<std::string> host = HostPath(dir);
  if (!host) return nullptr;
  int fd = open(host->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return nullptr;
  return std::make_unique<Hold>(fd);
}

// lstat tells a symbolic link from what it leads to.
bool PosixPlatform::IsLink(const std::string& path) {
  std::optional<std::string> host = HostPath(path);
  struct stat st {};
  return host && lstat(host->c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

namespace {

// The host has no access lists: a list that grants the Users group (BU)
// or everyone (WD) reads as 0755, any other as 0700.
mode_t ModeOfSddl(const std::string& sddl) {
  return sddl.find(";;;BU)") != std::string::npos || sddl.find(";;;WD)") != std::string::npos
             ? 0755 : 0700;
}

}  // namespace

bool PosixPlatform::CreateDirWithSecurity(const std::string& dir, const std::string& sddl,
                                          uint32_t* error) {
  std::optional<std::string> host = HostPath(dir);
  int code = !host ? ENOENT : mkdir(host->c_str(), ModeOfSddl(sddl)) == 0 ? 0 : errno;
  if (code == 0) chmod(host->c_str(), ModeOfSddl(sddl));  // past the umask
  if (error) *error = static_cast<uint32_t>(code);
  return code == 0;
}

namespace {

// The mode on the entry name of the folder dir_fd, opened without following
// a link, and below it when it is a folder, as the Win32 platform passes
// an access list down: a link, a file with other names (hard links) or
// anything but a file or folder is left as it is, at the top an error.
// Files keep their execute bits only where they had them. A folder stays
// open until its entries are done; it is listed through that descriptor and
// each entry is opened relative to it (openat), so no path is looked up
// again: a folder a user renames or swaps for a link meanwhile is never
// entered, and what is opened below it is what lies in the folder held.
// host is the entry's host path, for on_walk only.
int SetTreeMode(int dir_fd, const char* name, const std::string& host, mode_t mode, bool top,
                const std::function<void(const std::string&, bool)>& on_walk) {
  struct stat st {};
  if (fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  if (S_ISLNK(st.st_mode)) return ELOOP;
  if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) return top ? EINVAL : 0;
  if (!top && on_walk) on_walk(host, false);
  int fd = openat(dir_fd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno;
  int code = 0;
  if (fstat(fd, &st) != 0) {
    code = errno;
  } else if (S_ISREG(st.st_mode) && st.st_nlink > 1) {
    code = EMLINK;
  } else if (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) {
    mode_t own = S_ISDIR(st.st_mode) || (st.st_mode & 0111) ? mode : (mode & 0666);
    if (fchmod(fd, own) != 0) code = errno;
  }
  if (code != 0 || !S_ISDIR(st.st_mode)) {
    close(fd);
    return code;
  }
  if (on_walk) on_walk(host, true);
  DIR* dir = fdopendir(fd);
  if (!dir) {
    code = errno;
    close(fd);
    return top ? code : 0;
  }
  std::vector<std::string> names;
  while (dirent* entry = readdir(dir)) {
    if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
    names.push_back(entry->d_name);
  }
  for (const std::string& entry : names) {
    SetTreeMode(dirfd(dir), entry.c_str(), host + "/" + entry, mode, false, on_walk);
  }
  closedir(dir);
  return 0;
}

}  // namespace

// Never through a link: the mode of a link's target is left alone, and so
// is a file with other names, at the top and below.
bool PosixPlatform::SetSecurity(const std::string& path, const std::string& sddl,
                                uint32_t* error) {
  std::optional<std::string> host = HostPath(path);
  int code = !host ? ENOENT
                   : SetTreeMode(AT_FDCWD, host->c_str(), *host, ModeOfSddl(sddl), true,
                                 on_tree_walk);
  if (error) *error = static_cast<uint32_t>(code);
  return code == 0;
}

// Root and the installer's own account stand for Administrators.
bool PosixPlatform::HasTrustedOwner(const std::string& path) {
  std::optional<std::string> host = HostPath(path);
  struct stat st {};
  if (!host || lstat(host->c_str(), &st) != 0) return false;
  return st.st_uid == 0 || st.st_uid == geteuid();
}

// The host's mode bits stand for the access list: the bits for others, and
// those of the group unless it is root's or this process's own. A write bit
// on a sticky folder (/tmp) lets others add names there but neither rename
// nor delete what is not theirs. This process's own account stands for
// Administrators here, as in HasTrustedOwner.
OthersAccess PosixPlatform::AccessOfOthers(const std::string& path) {
  std::optional<std::string> host = HostPath(path);
  struct stat st {};
  if (!host || lstat(host->c_str(), &st) != 0) return OthersAccess{};
  bool own_group = st.st_gid == 0 || st.st_gid == getegid();
  mode_t read = S_IROTH | (own_group ? 0 : S_IRGRP);
  mode_t write = S_IWOTH | (own_group ? 0 : S_IWGRP);
  bool may_write = (st.st_mode & write) != 0;
  bool sticky = S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX);
  return OthersAccess{(st.st_mode & read) != 0, may_write, may_write && !sticky, false};
}

// Removes an empty folder, or a link to a folder as a link.
bool PosixPlatform::RemoveDir(const std::string& path) {
  std::optional<std::string> host = HostPath(path);
  struct stat st {};
  if (!host || lstat(host->c_str(), &st) != 0) return false;
  if (!S_ISLNK(st.st_mode)) return rmdir(host->c_str()) == 0;
  struct stat target {};
  return stat(host->c_str(), &target) == 0 && S_ISDIR(target.st_mode) &&
         unlink(host->c_str()) == 0;
}

// Renames a file or folder; *error gets EEXIST when the target is there.
bool PosixPlatform::Rename(const std::string& from, const std::string& to, uint32_t* error) {
  std::optional<std::string> host_from = HostPath(from), host_to = HostPath(to);
  int code = (host_from && host_to) ? RenameNoReplace(*host_from, *host_to) : ENOENT;
  if (error) *error = static_cast<uint32_t>(code);
  return code == 0;
}

// syncfs on the file system of the mapped path, or of its folder.
bool PosixPlatform::FlushVolume(const std::string& path) {
  std::optional<std::string> host = HostPath(path);
  if (!host) return false;
  int fd = open(host->c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = syncfs(fd) == 0;
  close(fd);
  return ok;
}

// fsync on the file.
bool PosixPlatform::FlushFile(const std::string& path) {
  std::optional<std::string> host = HostPath(path);
  if (!host) return false;
  int fd = open(host->c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = fsync(fd) == 0;
  close(fd);
  return ok;
}

// O_APPEND puts every write at the end; fsync waits for the disk.
bool PosixPlatform::AppendDurably(const std::string& path, const std::string& text,
                                  uint32_t* error) {
  std::optional<std::string> host = HostPath(path);
  int fd = host ? open(host->c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644) : -1;
  int code = fd < 0 ? (host ? errno : ENOENT) : 0;
  if (fd >= 0) {
    FdCloser closer(fd);
    code = WriteAll(fd, text.data(), text.size());
    if (code == 0 && fsync(fd) != 0) code = errno;
  }
  if (error) *error = static_cast<uint32_t>(code);
  return code == 0;
}

// True for anything that is not a folder, links followed.
bool PosixPlatform::FileExists(const std::string& path) {
  std::optional<std::string> host = HostPath(path);
  struct stat st {};
  return host && stat(host->c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// True for a folder or a link to one.
bool PosixPlatform::DirExists(const std::string& path) {
  std::optional<std::string> host = HostPath(path);
  struct stat st {};
  return host && stat(host->c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Opens an existing file for reading; a folder is no file to read.
std::unique_ptr<File> PosixPlatform::OpenRead(const std::string& path) {
  std::optional<std::string> host = HostPath(path);
  if (!host) ThrowErrno(ENOENT);
  int fd = open(host->c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) ThrowErrno(errno);
  FdCloser closer(fd);
  struct stat st {};
  if (fstat(fd, &st) != 0) ThrowErrno(errno);
  if (S_ISDIR(st.st_mode)) ThrowErrno(EISDIR);
  return std::make_unique<PosixFile>(closer.Release());
}

// Creates a file anew, emptying one of that name unless it is read-only.
std::unique_ptr<File> PosixPlatform::CreateWrite(const std::string& path) {
  std::optional<std::string> host = HostPath(path);
  if (!host) ThrowErrno(ENOENT);
  if (int error = ReplaceError(*host)) ThrowErrno(error);
  int fd = open(host->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) ThrowErrno(errno);
  return std::make_unique<PosixFile>(fd);
}

// The host has no share modes: the file is opened by its path each time.
std::unique_ptr<File> PosixPlatform::OpenOwnExecutable() { return OpenRead(ExePath()); }

// The host's programs carry no Authenticode signature.
SignatureState PosixPlatform::VerifyOwnSignature(uint32_t* code, std::string*) {
  if (code) *code = 0;
  return SignatureState::kUnsigned;
}

SignatureState PosixPlatform::VerifyFileSignature(const std::string&, uint32_t* code,
                                                  std::string*) {
  if (code) *code = 0;
  return SignatureState::kUnsigned;
}

// The host's programs are no PE images.
std::optional<LoadedImage> PosixPlatform::OwnLoadedImage() { return std::nullopt; }

// O_NOFOLLOW refuses a link (ELOOP); O_APPEND puts every write at the end.
std::unique_ptr<File> PosixPlatform::OpenAppend(const std::string& path, bool new_only) {
  std::optional<std::string> host = HostPath(path);
  if (!host) ThrowErrno(ENOENT);
  int flags = O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (new_only ? O_EXCL : 0);
  int fd = open(host->c_str(), flags, 0644);
  if (fd < 0) ThrowErrno(errno);
  FdCloser closer(fd);
  struct stat st {};
  if (fstat(fd, &st) != 0) ThrowErrno(errno);
  if (!S_ISREG(st.st_mode) || st.st_nlink > 1) ThrowErrno(EPERM);
  return std::make_unique<PosixFile>(closer.Release());
}

}  // namespace velmor
