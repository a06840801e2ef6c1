// The Win32 platform's guards against another account on the machine, as
// Windows (or Wine) answers them: the installer's own file held against
// writes, renames and deletes; the one-installer lock; the log file's
// opening; and the access list calls. Wine keeps no access lists (it reads
// back its own default), so here only the calls themselves are checked; the
// lists asked for are checked on the fake platform.
#include "win32_fixture.h"

#include "payload/pe_image_match.h"

namespace velmor {
namespace {

using Win32Security = Win32Fixture;

TEST_F(Win32Security, TheOwnExecutableCannotBeWrittenRenamedNorDeletedWhileHeld) {
  std::unique_ptr<File> own = p_.OpenOwnExecutable();
  char mz[2] = {};
  ASSERT_EQ(own->ReadAt(0, mz, 2), 2u);
  EXPECT_EQ(std::string(mz, 2), "MZ");
  std::wstring exe = Wide(p_.ExePath());
  for (DWORD access : {static_cast<DWORD>(GENERIC_WRITE), static_cast<DWORD>(DELETE)}) {
    HANDLE h = CreateFileW(exe.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_EQ(h, INVALID_HANDLE_VALUE) << access;
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
  EXPECT_FALSE(MoveFileW(exe.c_str(), Wide(In("moved.exe")).c_str()));
  EXPECT_FALSE(DeleteFileW(exe.c_str()));
  // Reading stays open to others, and a second File reads the same handle.
  EXPECT_EQ(ReadText(p_.ExePath()).substr(0, 2), "MZ");
  EXPECT_EQ(p_.OpenOwnExecutable()->Size(), own->Size());
}

// The test program carries no signature: WinVerifyTrust on the held file
// says so, and that is an unsigned build, not a broken one.
TEST_F(Win32Security, AnUnsignedProgramIsToldFromABrokenOne) {
  uint32_t code = 0;
  EXPECT_EQ(p_.VerifyOwnSignature(&code, nullptr), SignatureState::kUnsigned) << std::hex << code;
}

// The running program as Wine (or Windows) loaded it, relocations and
// import table filled in, matches the file it was started from; a copy of
// that file with one byte of code changed does not, nor does another
// program. Bytes after the image (where a payload lies) are no part of it.
TEST_F(Win32Security, TheRunningImageMatchesItsOwnFileAndNoOther) {
  std::optional<LoadedImage> image = p_.OwnLoadedImage();
  ASSERT_TRUE(image.has_value());
  EXPECT_TRUE(FileMatchesImage(*p_.OpenOwnExecutable(), image->data, image->size));
  std::unique_ptr<File> file = p_.OpenOwnExecutable();
  std::string own(file->Size(), '\0');
  for (size_t at = 0; at < own.size();) at += file->ReadAt(at, own.data() + at, own.size() - at);
  WriteText(In("same.exe"), own + "another payload");
  EXPECT_TRUE(FileMatchesImage(*p_.OpenRead(In("same.exe")), image->data, image->size));
  // The middle of the first section's raw data (.text).
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(own.data());
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(own.data() + dos->e_lfanew);
  const IMAGE_SECTION_HEADER* text = IMAGE_FIRST_SECTION(nt);
  ASSERT_EQ(text->Characteristics & IMAGE_SCN_MEM_WRITE, 0u);
  std::string changed = own;
  changed[text->PointerToRawData + text->SizeOfRawData / 2] ^= 1;
  WriteText(In("changed.exe"), changed);
  EXPECT_FALSE(FileMatchesImage(*p_.OpenRead(In("changed.exe")), image->data, image->size));
  std::string probe = p_.ExePath();
  probe.replace(probe.rfind('\\') + 1, std::string::npos, "platform_probe.exe");
  EXPECT_FALSE(FileMatchesImage(*p_.OpenRead(probe), image->data, image->size));
}

TEST_F(Win32Security, OneInstallerLockAtATime) {
  std::unique_ptr<InstallerLock> first = p_.TryLockInstaller();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(p_.TryLockInstaller(), nullptr);
  first.reset();
  EXPECT_NE(p_.TryLockInstaller(), nullptr);
}

TEST_F(Win32Security, OpenAppendKeepsWhatIsThereAndCreatesNoFolder) {
  WriteText(In("kurulum.log"), "earlier\r\n");
  std::unique_ptr<File> log = p_.OpenAppend(In("kurulum.log"), false);
  log->Write("next\r\n", 6);
  log->Close();
  EXPECT_EQ(ReadText(In("kurulum.log")), "earlier\r\nnext\r\n");
  EXPECT_THROW(p_.OpenAppend(In("kurulum.log"), true), OsError);
  EXPECT_THROW(p_.OpenAppend(In("missing\\kurulum.log"), false), OsError);
  EXPECT_FALSE(p_.DirExists(In("missing")));
}

TEST_F(Win32Security, AccessListCallsSucceed) {
  const std::string sddl = "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)";
  uint32_t error = 1;
  ASSERT_TRUE(p_.CreateDirWithSecurity(In("VelmorPay"), sddl, &error)) << error;
  EXPECT_EQ(error, 0u);
  EXPECT_FALSE(p_.CreateDirWithSecurity(In("VelmorPay"), sddl, &error));
  EXPECT_EQ(error, static_cast<uint32_t>(ERROR_ALREADY_EXISTS));
  EXPECT_TRUE(p_.SetSecurity(In("VelmorPay"), sddl, &error)) << error;
  EXPECT_TRUE(p_.HasTrustedOwner(In("VelmorPay")));
  EXPECT_FALSE(p_.IsLink(In("VelmorPay")));
  // The list is read back: a folder made for administrators gives others
  // no right to change it; a path that is not there gives the worst.
  EXPECT_FALSE(p_.AccessOfOthers(In("VelmorPay")).may_change);
  EXPECT_FALSE(p_.AccessOfOthers(In("VelmorPay")).may_add);
  OthersAccess missing = p_.AccessOfOthers(In("missing"));
  EXPECT_TRUE(missing.may_read && missing.may_add && missing.may_change);
  std::string hex = p_.RandomHex();
  EXPECT_EQ(hex.size(), 16u);
  EXPECT_NE(hex, p_.RandomHex());
  // The database service's lists name its account by the SID, which the
  // system takes on a folder and on a file (my.ini) alike.
  const std::string service = "S-1-5-80-2240804091-3974853038-1406277070-117352997-4164248274";
  EXPECT_TRUE(p_.SetSecurity(In("VelmorPay"),
                             "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;" + service + ")",
                             &error))
      << error;
  p_.CreateWrite(In("VelmorPay\\my.ini"))->Close();
  EXPECT_TRUE(p_.SetSecurity(In("VelmorPay\\my.ini"),
                             "D:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;0x1200a9;;;BU)(A;;0x1200a9;;;" +
                                 service + ")",
                             &error))
      << error;
}

// The list goes down below a folder by our own walk, which leaves a file
// with other names (a hard link a user planted to have another file's list
// changed) as it is; at the top such a file is refused. (Wine keeps no
// access lists: which lists the files got is not seen here.)
TEST_F(Win32Security, AccessListsAreNeverSetOnAFileWithOtherNames) {
  const std::string sddl = "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1301bf;;;BU)";
  ASSERT_TRUE(p_.CreateDirs(In("VelmorPay\\Rapor\\gun")));
  WriteText(In("VelmorPay\\Rapor\\gun\\1.txt"), "rapor");
  WriteText(In("hedef.dll"), "system");
  ASSERT_TRUE(CreateHardLinkW(Wide(In("VelmorPay\\Rapor\\ikinci.dll")).c_str(),
                              Wide(In("hedef.dll")).c_str(), nullptr));
  uint32_t error = 1;
  EXPECT_TRUE(p_.SetSecurity(In("VelmorPay\\Rapor"), sddl, &error)) << error;
  EXPECT_EQ(error, 0u);
  EXPECT_FALSE(p_.SetSecurity(In("VelmorPay\\Rapor\\ikinci.dll"), sddl, &error));
  EXPECT_EQ(error, static_cast<uint32_t>(ERROR_TOO_MANY_LINKS));
  EXPECT_FALSE(p_.SetSecurity(In("hedef.dll"), sddl, &error));
  EXPECT_TRUE(p_.SetSecurity(In("VelmorPay\\Rapor\\gun\\1.txt"), sddl, &error)) << error;
}

// Wine keeps no access lists, but it turns a list into the file's Unix mode:
// one that lets everybody only read makes a file or folder read-only. That
// shows which entries the walk reached.
constexpr char kReadOnlyForAll[] = "D:P(A;OICI;FR;;;WD)";
constexpr char kFullForAll[] = "D:P(A;OICI;FA;;;WD)";

bool ReadOnly(const std::string& path) {
  DWORD attributes = GetFileAttributesW(Wide(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
}

// The walk lists each folder through the handle it holds and opens what is
// in it relative to that handle: every entry, folders deep down and a
// folder too long for one listing call included, gets the list.
TEST_F(Win32Security, TheListReachesEveryEntryThroughTheHeldFolders) {
  ASSERT_TRUE(p_.CreateDirs(In("VelmorPay\\Rapor\\gun\\ay\\yil")));
  WriteText(In("VelmorPay\\Rapor\\ozet.txt"), "rapor");
  WriteText(In("VelmorPay\\Rapor\\gun\\ay\\yil\\1.txt"), "rapor");
  ASSERT_TRUE(p_.CreateDirs(In("VelmorPay\\Rapor\\cok")));
  const std::string long_name(120, 'r');
  for (int i = 0; i < 400; ++i) {
    WriteText(In("VelmorPay\\Rapor\\cok\\" + long_name + std::to_string(i)), "");
  }
  uint32_t error = 1;
  EXPECT_TRUE(p_.SetSecurity(In("VelmorPay\\Rapor"), kReadOnlyForAll, &error)) << error;
  EXPECT_EQ(error, 0u);
  for (const char* rel : {"VelmorPay\\Rapor", "VelmorPay\\Rapor\\ozet.txt",
                          "VelmorPay\\Rapor\\gun\\ay\\yil",
                          "VelmorPay\\Rapor\\gun\\ay\\yil\\1.txt"}) {
    EXPECT_TRUE(ReadOnly(In(rel))) << rel;
  }
  int reached = 0;
  for (int i = 0; i < 400; ++i) {
    reached += ReadOnly(In("VelmorPay\\Rapor\\cok\\" + long_name + std::to_string(i)));
  }
  EXPECT_EQ(reached, 400);
  EXPECT_FALSE(ReadOnly(In("VelmorPay")));
  EXPECT_TRUE(p_.SetSecurity(In("VelmorPay\\Rapor"), kFullForAll, &error)) << error;
  EXPECT_FALSE(ReadOnly(In("VelmorPay\\Rapor\\gun\\ay\\yil\\1.txt")));
  EXPECT_FALSE(p_.SetSecurity(In("missing"), kFullForAll, &error));
  EXPECT_EQ(error, static_cast<uint32_t>(ERROR_FILE_NOT_FOUND));
}

// A platform on which a standard user swaps Rapor\a for another folder at
// the moment a walk would list it by its path (ListDir): the service's
// folder is moved in, where a junction would lead (Wine makes no junctions).
class SwappingPlatform : public Win32Platform {
 public:
  SwappingPlatform(std::string folder, std::string service)
      : folder_(std::move(folder)), service_(std::move(service)) {}

  bool ListDir(const std::string& dir, std::vector<DirEntry>* entries) override {
    if (dir == folder_ && !swapped) {
      swapped = MoveFileW(Wide(folder_).c_str(), Wide(folder_ + ".eski").c_str()) &&
                MoveFileW(Wide(service_).c_str(), Wide(folder_).c_str());
    }
    return Win32Platform::ListDir(dir, entries);
  }

  bool swapped = false;

 private:
  std::string folder_, service_;
};

// A walk that opened a folder, let it go and then listed it by its path
// would list whatever the path led to by then, and give the service's
// program the list of a folder users may change. The walk holds each
// folder and lists it through its handle, never by its path.
TEST_F(Win32Security, AFolderSwappedDuringTheWalkIsNotEntered) {
  ASSERT_TRUE(p_.CreateDirs(In("VelmorPay\\Rapor\\a")));
  ASSERT_TRUE(p_.CreateDirs(In("VelmorServis")));
  WriteText(In("VelmorPay\\Rapor\\a\\VelmorServer.exe"), "user");
  WriteText(In("VelmorServis\\VelmorServer.exe"), "service");
  SwappingPlatform p(In("VelmorPay\\Rapor\\a"), In("VelmorServis"));
  uint32_t error = 1;
  EXPECT_TRUE(p.SetSecurity(In("VelmorPay\\Rapor"), kReadOnlyForAll, &error)) << error;
  std::string service_file = p.swapped ? In("VelmorPay\\Rapor\\a\\VelmorServer.exe")
                                       : In("VelmorServis\\VelmorServer.exe");
  std::string user_file = p.swapped ? In("VelmorPay\\Rapor\\a.eski\\VelmorServer.exe")
                                    : In("VelmorPay\\Rapor\\a\\VelmorServer.exe");
  EXPECT_FALSE(ReadOnly(service_file));
  EXPECT_TRUE(ReadOnly(user_file));
  EXPECT_TRUE(p.SetSecurity(In("VelmorPay\\Rapor"), kFullForAll, &error)) << error;
}

}  // namespace
}  // namespace velmor

