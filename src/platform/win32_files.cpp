// The Win32 platform's file system: one W function per operation, on paths
// of any length the file system allows.
#include <algorithm>
#include <mutex>

#include "platform/win32_platform.h"
#include "platform/win32_text.h"
#include "platform/win32_windows.h"

#include <aclapi.h>
#include <sddl.h>
#include <winternl.h>

namespace velmor {
namespace {

[[noreturn]] void ThrowLastError() {
  DWORD code = GetLastError();
  throw OsError(code, SystemErrorText(code));
}

DWORD Attributes(const std::string& path) { return GetFileAttributesW(FilePath(path).c_str()); }

// Largest count handed to one ReadFile or WriteFile call.
constexpr size_t kMaxChunk = 1u << 30;

// The OVERLAPPED that names a file offset for a synchronous handle.
OVERLAPPED At(uint64_t offset) {
  OVERLAPPED where{};
  where.Offset = static_cast<DWORD>(offset);
  where.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return where;
}

// An open file. Every read and write names its offset (OVERLAPPED on a
// synchronous handle): the position is kept here, so ReadAt from several
// threads neither disturbs it nor each other.
class Win32File : public File {
 public:
  explicit Win32File(HANDLE handle) : handle_(handle) {}
  ~Win32File() override {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  Win32File(const Win32File&) = delete;
  Win32File& operator=(const Win32File&) = delete;

  uint64_t Size() override {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(Handle(), &size)) ThrowLastError();
    return static_cast<uint64_t>(size.QuadPart);
  }

  void Seek(uint64_t offset) override { position_ = offset; }

  size_t Read(void* buf, size_t len) override {
    size_t n = ReadAt(position_, buf, len);
    position_ += n;
    return n;
  }

  // At the end of the file ReadFile fails with ERROR_HANDLE_EOF: 0 bytes.
  size_t ReadAt(uint64_t offset, void* buf, size_t len) override {
    OVERLAPPED where = At(offset);
    DWORD got = 0;
    DWORD want = static_cast<DWORD>(std::min(len, kMaxChunk));
    if (ReadFile(Handle(), buf, want, &got, &where)) return got;
    if (GetLastError() == ERROR_HANDLE_EOF) return 0;
    ThrowLastError();
  }

  void Write(const void* buf, size_t len) override {
    const char* p = static_cast<const char*>(buf);
    while (len > 0) {
      OVERLAPPED where = At(position_);
      DWORD put = 0;
      DWORD want = static_cast<DWORD>(std::min(len, kMaxChunk));
      if (!WriteFile(Handle(), p, want, &put, &where)) ThrowLastError();
      p += put;
      len -= put;
      position_ += put;
    }
  }

  void Close() override {
    HANDLE handle = Handle();
    handle_ = INVALID_HANDLE_VALUE;
    if (!CloseHandle(handle)) ThrowLastError();
  }

 private:
  HANDLE Handle() const {
    if (handle_ == INVALID_HANDLE_VALUE) {
      SetLastError(ERROR_INVALID_HANDLE);
      ThrowLastError();
    }
    return handle_;
  }

  HANDLE handle_;
  uint64_t position_ = 0;
};

// CreateFileW with the given access, sharing and disposition.
std::unique_ptr<File> OpenFile(const std::string& path, DWORD access, DWORD share, DWORD how) {
  HANDLE handle = CreateFileW(FilePath(path).c_str(), access, share, nullptr, how,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) ThrowLastError();
  return std::make_unique<Win32File>(handle);
}

// Where the folders of a path begin: after "C:\" or after "\\server\share\".
size_t FirstFolderStart(const std::string& path) {
  if (path.size() >= 3 && path[1] == ':' && path[2] == '\\') return 3;
  if (path.rfind("\\\\", 0) != 0) return 0;
  size_t share = path.find('\\', 2);
  size_t end = share == std::string::npos ? std::string::npos : path.find('\\', share + 1);
  return end == std::string::npos ? path.size() : end + 1;
}

}  // namespace

// An empty drive root has no "." entry: FindFirstFileExW then answers
// ERROR_FILE_NOT_FOUND, which is an empty listing, not a failure.
bool Win32Platform::ListDir(const std::string& dir, std::vector<DirEntry>* entries) {
  entries->clear();
  std::string pattern = dir + (!dir.empty() && dir.back() == '\\' ? "*" : "\\*");
  WIN32_FIND_DATAW data{};
  HANDLE find = FindFirstFileExW(FilePath(pattern).c_str(), FindExInfoBasic, &data,
                                 FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
  do {
    std::string name = Utf8(data.cFileName);
    if (name == "." || name == "..") continue;
    DirEntry entry;
    entry.name = name;
    entry.is_dir = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    entry.is_link = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    entry.size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    entries->push_back(entry);
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return true;
}

// Creates each folder of the path from the top down; existing ones stay.
bool Win32Platform::CreateDirs(const std::string& dir) {
  for (size_t pos = dir.find('\\', FirstFolderStart(dir)); pos != std::string::npos;
       pos = dir.find('\\', pos + 1)) {
    CreateDirectoryW(FilePath(dir.substr(0, pos)).c_str(), nullptr);
  }
  CreateDirectoryW(FilePath(dir).c_str(), nullptr);
  return DirExists(dir);
}

// CopyFileW, replacing the destination; it keeps the attributes it copies.
bool Win32Platform::CopyFile(const std::string& from, const std::string& to, uint32_t* error) {
  BOOL ok = CopyFileW(FilePath(from).c_str(), FilePath(to).c_str(), FALSE);
  if (error) *error = ok ? 0 : GetLastError();
  return ok != FALSE;
}

// DeleteFileW: a read-only file is refused.
bool Win32Platform::DeleteFile(const std::string& path) {
  return DeleteFileW(FilePath(path).c_str()) != FALSE;
}

// SetFileAttributesW without FILE_ATTRIBUTE_READONLY; a link is left alone.
bool Win32Platform::ClearReadOnly(const std::string& path) {
  DWORD attributes = Attributes(path);
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    return false;
  }
  if (!(attributes & FILE_ATTRIBUTE_READONLY)) return true;
  return SetFileAttributesW(FilePath(path).c_str(), attributes & ~FILE_ATTRIBUTE_READONLY) != FALSE;
}

// RemoveDirectoryW: an empty folder, or a directory link as a link.
bool Win32Platform::RemoveDir(const std::string& path) {
  return RemoveDirectoryW(FilePath(path).c_str()) != FALSE;
}

// MoveFileExW without MOVEFILE_REPLACE_EXISTING never replaces an existing
// target. MOVEFILE_WRITE_THROUGH only matters for a move that becomes a
// copy (another volume), which then returns once the copy is on the disk;
// a rename on one volume reaches the disk with the volume's flush.
bool Win32Platform::Rename(const std::string& from, const std::string& to, uint32_t* error) {
  BOOL ok = MoveFileExW(FilePath(from).c_str(), FilePath(to).c_str(), MOVEFILE_WRITE_THROUGH);
  if (error) *error = ok ? 0 : GetLastError();
  return ok != FALSE;
}

// FILE_APPEND_DATA alone writes at the end whatever the position;
// FlushFileBuffers waits until the text is on the disk.
bool Win32Platform::AppendDurably(const std::string& path, const std::string& text,
                                  uint32_t* error) {
  HANDLE handle = CreateFileW(FilePath(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    if (error) *error = GetLastError();
    return false;
  }
  DWORD put = 0;
  BOOL ok = WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &put, nullptr) &&
            put == text.size() && FlushFileBuffers(handle);
  DWORD code = ok ? 0 : GetLastError();
  if (!ok && code == 0) code = ERROR_WRITE_FAULT;
  CloseHandle(handle);
  if (error) *error = code;
  return ok != FALSE;
}

// FlushFileBuffers on the volume of a drive-letter path ("\\.\C:"), which
// writes out every file's data and the file system's own records; it needs
// administrator rights, which the installer has.
bool Win32Platform::FlushVolume(const std::string& path) {
  if (path.size() < 2 || path[1] != ':') return false;
  std::wstring volume = L"\\\\.\\" + Wide(path.substr(0, 2));
  HANDLE handle = CreateFileW(volume.c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                              nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  BOOL ok = FlushFileBuffers(handle);
  CloseHandle(handle);
  return ok != FALSE;
}

// FlushFileBuffers on the file, opened for writing beside whoever has it
// open. A read-only file cannot be opened for writing: its attribute is
// cleared for the flush and put back after it.
bool Win32Platform::FlushFile(const std::string& path) {
  std::wstring wide = FilePath(path);
  auto open_for_write = [&] {
    return CreateFileW(wide.c_str(), GENERIC_WRITE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  };
  HANDLE handle = open_for_write();
  DWORD attributes = GetFileAttributesW(wide.c_str());
  bool read_only = handle == INVALID_HANDLE_VALUE && attributes != INVALID_FILE_ATTRIBUTES &&
                   (attributes & FILE_ATTRIBUTE_READONLY);
  if (read_only && SetFileAttributesW(wide.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY)) {
    handle = open_for_write();
  }
  BOOL ok = handle != INVALID_HANDLE_VALUE && FlushFileBuffers(handle);
  if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  if (read_only) SetFileAttributesW(wide.c_str(), attributes);
  return ok != FALSE;
}

// Anything that is not a folder.
bool Win32Platform::FileExists(const std::string& path) {
  DWORD attributes = Attributes(path);
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// A folder, or a link to one.
bool Win32Platform::DirExists(const std::string& path) {
  DWORD attributes = Attributes(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

namespace {

// The security descriptor of an SDDL text; LocalFree releases it.
PSECURITY_DESCRIPTOR DescriptorOf(const std::string& sddl) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(Wide(sddl).c_str(), SDDL_REVISION_1,
                                                            &descriptor, nullptr)) {
    return nullptr;
  }
  return descriptor;
}

// The volume that holds the path keeps access lists (NTFS, ReFS; not FAT).
bool VolumeKeepsAccessLists(const std::string& path) {
  wchar_t root[MAX_PATH + 1];
  DWORD flags = 0;
  if (!GetVolumePathNameW(Wide(path).c_str(), root, MAX_PATH + 1)) return true;
  if (!GetVolumeInformationW(root, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0)) return true;
  return (flags & FILE_PERSISTENT_ACLS) != 0;
}

}  // namespace

// CreateDirectoryW with the descriptor in its SECURITY_ATTRIBUTES; an
// existing name fails with ERROR_ALREADY_EXISTS.
bool Win32Platform::CreateDirWithSecurity(const std::string& dir, const std::string& sddl,
                                          uint32_t* error) {
  PSECURITY_DESCRIPTOR descriptor = DescriptorOf(sddl);
  DWORD code = descriptor ? 0 : GetLastError();
  if (descriptor) {
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
    if (!CreateDirectoryW(Wide(dir).c_str(), &attributes)) code = GetLastError();
    LocalFree(descriptor);
  }
  if (error) *error = code;
  return code == 0;
}

namespace {

using NtCreateFileFunction = NTSTATUS(NTAPI*)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES,
                                               PIO_STATUS_BLOCK, PLARGE_INTEGER, ULONG, ULONG,
                                               ULONG, ULONG, PVOID, ULONG);

// What the walk needs of an entry it opens: to read its attributes and
// number of names, to set its list, and of a folder to list it.
constexpr DWORD kEntryAccess = READ_CONTROL | WRITE_DAC | FILE_READ_ATTRIBUTES;
constexpr DWORD kFolderAccess = kEntryAccess | FILE_LIST_DIRECTORY;
// A folder is opened without delete sharing: while the walk holds it, it
// can be neither renamed nor deleted. A file keeps it, so that a program
// that has it open for deleting does not keep the list from being set.
constexpr DWORD kFolderShare = FILE_SHARE_READ | FILE_SHARE_WRITE;
constexpr DWORD kFileShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Opens the entry `name` of the open folder itself (NtCreateFile relative to
// its handle): the name is looked up in that very folder, whatever has been
// renamed or turned into a link on the way there since, and a link is
// opened as the link (FILE_OPEN_REPARSE_POINT). A folder is opened only as
// a folder, a file only as a file, as the listing showed them.
HANDLE OpenInFolder(HANDLE folder, const std::wstring& name, bool is_dir) {
  static const auto nt_create_file = SystemFunction<NtCreateFileFunction>(L"ntdll.dll",
                                                                          "NtCreateFile");
  if (!nt_create_file || name.size() * sizeof(wchar_t) > 0xfffe) return INVALID_HANDLE_VALUE;
  UNICODE_STRING text;
  text.Buffer = const_cast<wchar_t*>(name.c_str());
  text.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
  text.MaximumLength = text.Length;
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &text, OBJ_CASE_INSENSITIVE, folder, nullptr);
  IO_STATUS_BLOCK status{};
  HANDLE handle = INVALID_HANDLE_VALUE;
  NTSTATUS result = nt_create_file(
      &handle, (is_dir ? kFolderAccess : kEntryAccess) | SYNCHRONIZE, &attributes, &status,
      nullptr, 0, is_dir ? kFolderShare : kFileShare, FILE_OPEN,
      FILE_OPEN_REPARSE_POINT | FILE_OPEN_FOR_BACKUP_INTENT | FILE_SYNCHRONOUS_IO_NONALERT |
          (is_dir ? FILE_DIRECTORY_FILE : FILE_NON_DIRECTORY_FILE),
      nullptr, 0);
  return result >= 0 ? handle : INVALID_HANDLE_VALUE;
}

// Lists the open folder through its handle (FileIdBothDirectoryInfo):
// the entries of that folder, never of whatever its path leads to now.
// Returns 0 or the error that ended the listing before its end.
DWORD ListHeldFolder(HANDLE folder, std::vector<std::pair<std::wstring, DWORD>>* entries) {
  std::vector<uint64_t> buffer(64 * 1024 / sizeof(uint64_t));
  const DWORD size = static_cast<DWORD>(buffer.size() * sizeof(uint64_t));
  while (GetFileInformationByHandleEx(folder, FileIdBothDirectoryInfo, buffer.data(), size)) {
    const char* at = reinterpret_cast<const char*>(buffer.data());
    while (true) {
      const auto* info = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(at);
      std::wstring name(info->FileName, info->FileNameLength / sizeof(wchar_t));
      if (name != L"." && name != L"..") entries->emplace_back(name, info->FileAttributes);
      if (info->NextEntryOffset == 0) break;
      at += info->NextEntryOffset;
    }
  }
  DWORD code = GetLastError();
  return code == ERROR_NO_MORE_FILES ? 0 : code;
}

// Puts the descriptor's access list on one opened file or folder itself,
// and on everything below a folder that is neither a link nor a file with
// other names. SetKernelObjectSecurity sets the one object and passes
// nothing down; SetNamedSecurityInfoW would walk the tree itself and reach
// through a junction, and through a hard link a user made to another file,
// whatever lies there. Below the top, each entry gets the same list, as
// inheritance would have given it; a link or a file with other names there
// is left as it is. The top itself being one fails.
//
// Users may change the folders below the top (Rapor, logs) while the walk
// goes on. Each folder stays open from before its list is set until its
// entries are done; it is listed through that handle and each entry is
// opened relative to it, so no path is looked up again: a folder that a
// user swaps for a junction after it was opened or listed is never
// entered, and what is opened below it is what lies in the folder the walk
// holds. The handle is closed here.
DWORD SetTreeDacl(HANDLE handle, PSECURITY_DESCRIPTOR descriptor, bool top) {
  BY_HANDLE_FILE_INFORMATION info{};
  DWORD code = 0;
  if (!GetFileInformationByHandle(handle, &info)) {
    code = GetLastError();
  } else if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    code = ERROR_CANT_RESOLVE_FILENAME;
  } else if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && info.nNumberOfLinks > 1) {
    code = ERROR_TOO_MANY_LINKS;
  } else if (!SetKernelObjectSecurity(handle, DACL_SECURITY_INFORMATION, descriptor)) {
    code = GetLastError();
  }
  if (code != 0 || !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    CloseHandle(handle);
    return code;
  }
  std::vector<std::pair<std::wstring, DWORD>> entries;
  code = ListHeldFolder(handle, &entries);
  for (const auto& [name, attributes] : entries) {
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) continue;
    HANDLE entry = OpenInFolder(handle, name, (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0);
    if (entry != INVALID_HANDLE_VALUE) SetTreeDacl(entry, descriptor, false);
  }
  CloseHandle(handle);
  return top ? code : 0;
}

// Opens the top of the walk by its path, the link itself when it is one
// (its parents are the installer's own folders).
HANDLE OpenTop(const std::string& path) {
  DWORD attributes = Attributes(path);
  bool is_dir = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
  return CreateFileW(FilePath(path).c_str(), is_dir ? kFolderAccess : kEntryAccess,
                     is_dir ? kFolderShare : kFileShare, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

}  // namespace

// The descriptor's access list, protected, on the path and below it (see
// SetTreeDacl); on a volume without access lists it fails with
// ERROR_NOT_SUPPORTED.
bool Win32Platform::SetSecurity(const std::string& path, const std::string& sddl,
                                uint32_t* error) {
  DWORD code = VolumeKeepsAccessLists(path) ? 0 : ERROR_NOT_SUPPORTED;
  PSECURITY_DESCRIPTOR descriptor = code ? nullptr : DescriptorOf(sddl);
  if (!code && !descriptor) code = GetLastError();
  if (descriptor) {
    HANDLE top = OpenTop(path);
    code = top == INVALID_HANDLE_VALUE ? GetLastError() : SetTreeDacl(top, descriptor, true);
    LocalFree(descriptor);
  }
  if (error) *error = code;
  return code == 0;
}

namespace {

// The SID is the user of this process's token.
bool IsOwnAccount(PSID sid) {
  return TokenUserIs([sid](PSID user) { return EqualSid(user, sid) != FALSE; });
}

}  // namespace

namespace {

constexpr wchar_t kTrustedInstallerSid[] =
    L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";

// The accounts whose rights are the installer's own, as owner and in an
// access list: SYSTEM, Administrators and TrustedInstaller (the owner of
// Windows' own files and folders). This process's account is trusted too,
// but reported apart (OthersAccess::this_account).
bool IsAdminAccount(PSID sid) {
  if (IsWellKnownSid(sid, WinLocalSystemSid) || IsWellKnownSid(sid, WinBuiltinAdministratorsSid)) {
    return true;
  }
  PSID installer = nullptr;
  if (!ConvertStringSidToSidW(kTrustedInstallerSid, &installer)) return false;
  bool same = EqualSid(sid, installer) != FALSE;
  LocalFree(installer);
  return same;
}

// An access entry for a placeholder: CREATOR OWNER means nothing on the
// object itself, OWNER RIGHTS is the owner (judged by HasTrustedOwner).
bool IsOwnerPlaceholder(PSID sid) {
  if (IsWellKnownSid(sid, WinCreatorOwnerSid)) return true;
  LPWSTR text = nullptr;
  if (!ConvertSidToStringSidW(sid, &text)) return false;
  bool owner_rights = std::wstring(text) == L"S-1-3-4";
  LocalFree(text);
  return owner_rights;
}

}  // namespace

// GetNamedSecurityInfoW for the owner. The link itself is not opened: the
// callers have refused links before.
bool Win32Platform::HasTrustedOwner(const std::string& path) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  std::wstring wide = Wide(path);
  if (GetNamedSecurityInfoW(wide.data(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner,
                            nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
    return !VolumeKeepsAccessLists(path);
  }
  bool trusted = owner ? IsAdminAccount(owner) || IsOwnAccount(owner)
                       : !VolumeKeepsAccessLists(path);
  LocalFree(descriptor);
  return trusted;
}

// GetNamedSecurityInfoW for owner and access list; every allowing entry that
// applies to the object itself (not inherit-only) and names someone else
// counts. Denying entries are not subtracted: the answer may say more than
// others can really do, never less. An entry of a kind not read here counts
// as granting everything.
OthersAccess Win32Platform::AccessOfOthers(const std::string& path) {
  if (!VolumeKeepsAccessLists(path)) return OthersAccess{};
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  std::wstring wide = Wide(path);
  if (GetNamedSecurityInfoW(wide.data(), SE_FILE_OBJECT,
                            OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                            nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS) {
    return OthersAccess{};
  }
  OthersAccess access{false, false, false};
  if (!dacl) access = OthersAccess{};
  access.this_account = owner && !IsAdminAccount(owner) && IsOwnAccount(owner);
  constexpr DWORD kReadRights = FILE_READ_DATA | GENERIC_READ | GENERIC_ALL | MAXIMUM_ALLOWED;
  constexpr DWORD kReadAndRun = FILE_GENERIC_READ | FILE_GENERIC_EXECUTE | GENERIC_READ |
                                GENERIC_EXECUTE;
  // FILE_WRITE_DATA is FILE_ADD_FILE and FILE_APPEND_DATA is
  // FILE_ADD_SUBDIRECTORY on a folder.
  constexpr DWORD kAddRights =
      FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_ATTRIBUTES | FILE_WRITE_EA;
  for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
    ACE_HEADER* header = nullptr;
    if (!GetAce(dacl, i, reinterpret_cast<void**>(&header))) {
      access = OthersAccess{};
      break;
    }
    if (header->AceFlags & INHERIT_ONLY_ACE) continue;
    if (header->AceType == ACCESS_DENIED_ACE_TYPE ||
        header->AceType == ACCESS_DENIED_CALLBACK_ACE_TYPE ||
        header->AceType == SYSTEM_MANDATORY_LABEL_ACE_TYPE) {
      continue;
    }
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE &&
        header->AceType != ACCESS_ALLOWED_CALLBACK_ACE_TYPE) {
      access = OthersAccess{};
      break;
    }
    // Both kinds keep the mask and the SID at the same places.
    auto* ace = reinterpret_cast<ACCESS_ALLOWED_ACE*>(header);
    PSID sid = reinterpret_cast<PSID>(&ace->SidStart);
    if (IsAdminAccount(sid) || IsOwnerPlaceholder(sid)) continue;
    if (IsOwnAccount(sid)) {
      if (ace->Mask & ~kReadAndRun) access.this_account = true;
      continue;
    }
    if (ace->Mask & kReadRights) access.may_read = true;
    if (ace->Mask & kAddRights) access.may_add = true;
    if (ace->Mask & ~(kReadAndRun | kAddRights)) access.may_change = true;
  }
  LocalFree(descriptor);
  return access;
}

// CreateFileW on the folder itself (FILE_FLAG_OPEN_REPARSE_POINT) without
// FILE_SHARE_DELETE: while the handle is open the folder cannot be renamed
// or deleted, so nobody can put a junction in its place. A reparse point
// is refused.
std::unique_ptr<FolderHold> Win32Platform::HoldFolder(const std::string& dir) {
  class Hold : public FolderHold {
   public:
    explicit Hold(HANDLE handle) : handle_(handle) {}
    ~Hold() override { CloseHandle(handle_); }

   private:
    HANDLE handle_;
  };
  HANDLE handle = CreateFileW(FilePath(dir).c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle, &info) ||
      !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    CloseHandle(handle);
    return nullptr;
  }
  return std::make_unique<Hold>(handle);
}

// Symbolic links, junctions and every other reparse point.
bool Win32Platform::IsLink(const std::string& path) {
  DWORD attributes = Attributes(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// Others may go on reading and writing the file while it is open.
std::unique_ptr<File> Win32Platform::OpenRead(const std::string& path) {
  return OpenFile(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
}

// CREATE_ALWAYS: a file of that name is emptied; others may read it.
std::unique_ptr<File> Win32Platform::CreateWrite(const std::string& path) {
  return OpenFile(path, GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS);
}

// The handle is opened once with read sharing only (a rename or a delete
// needs delete sharing) and kept; each File reads through a duplicate of
// it, with positioned reads that never move a shared position.
HANDLE OwnExecutableHandle(const std::string& exe_path) {
  static HANDLE own = INVALID_HANDLE_VALUE;
  static DWORD open_error = 0;
  static std::once_flag opened;
  std::call_once(opened, [&] {
    own = CreateFileW(Wide(exe_path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (own == INVALID_HANDLE_VALUE) open_error = GetLastError();
  });
  if (own == INVALID_HANDLE_VALUE) SetLastError(open_error ? open_error : ERROR_SHARING_VIOLATION);
  return own;
}

std::unique_ptr<File> Win32Platform::OpenOwnExecutable() {
  HANDLE own = OwnExecutableHandle(ExePath());
  if (own == INVALID_HANDLE_VALUE) ThrowLastError();
  HANDLE copy = INVALID_HANDLE_VALUE;
  if (!DuplicateHandle(GetCurrentProcess(), own, GetCurrentProcess(), &copy, 0, FALSE,
                       DUPLICATE_SAME_ACCESS)) {
    ThrowLastError();
  }
  return std::make_unique<Win32File>(copy);
}

// FILE_FLAG_OPEN_REPARSE_POINT opens a link itself, which is then refused
// like a device or a file with more than one name; the position starts at
// the end.
std::unique_ptr<File> Win32Platform::OpenAppend(const std::string& path, bool new_only) {
  HANDLE handle = CreateFileW(Wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              new_only ? CREATE_NEW : OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) ThrowLastError();
  auto file = std::make_unique<Win32File>(handle);
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) || info.nNumberOfLinks > 1) {
    SetLastError(ERROR_CANT_ACCESS_FILE);
    ThrowLastError();
  }
  file->Seek(file->Size());
  return file;
}

}  // namespace velmor
