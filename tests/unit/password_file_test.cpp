// The database password from a file, on the fake platform: the file and its
// folders must be an administrator's alone; what is read is used everywhere
// the password goes and shown nowhere; a bad file fails the run before
// anything is done.
#include "engine/password_file.h"

#include <gtest/gtest.h>

#include "engine_harness.h"

namespace velmor {
namespace {

// Three tests plant a password file at this one path on a fake platform. The first calls
// ReadPasswordFile directly and compares the refusal text and the password it returns. The other
// two hand the path to an engine with SetDbPasswordFile after PrepareNewInstall, run the
// installation, and then look at what it wrote, which commands it ran and what it logged.
const char kFile[] = "C:\\Kurulum\\sifre.txt";
// A SID of the S-1-5-21 form belongs to an account of a machine or domain; one ending in 1001 is
// an ordinary account, while the built-in Administrator ends in 500.
const char kUserSid[] = "S-1-5-21-1111-2222-3333-1001";
// Users may read the file (and nothing more).
const char kUsersRead[] = "D:(A;;FA;;;SY)(A;;FA;;;BA)(A;;FR;;;BU)";

TEST(PasswordFile, OnlyAFileNobodyButAdministratorsCanReachIsRead) {
  struct Case {
    const char* name;
    // Prepares the fake before the read. Where a case is about rights or ownership the content is
    // a plain "x", so the content itself gives no ground for a refusal.
    std::function<void(FakePlatform&)> plant;
    const char* path;
    // The whole text is compared, including the path in it: a fault of the file names the file, a
    // fault of its folder names C:\Kurulum instead.
    const char* refusal;  // null: read
    // Empty for the refused cases, since a refusal must hand back no content. For a file that is
    // read, the byte order mark and the closing line ends are gone:
    // "\xEF\xBB\xBFZincir.2026\r\n\r\n" gives "Zincir.2026". The length limit lies between the
    // last two cases: 129 characters are refused, 128 are read whole.
    const char* password;
  } cases[] = {
      {"plain", [](FakePlatform& f) { f.AddFile(kFile, "Zincir.2026"); }, kFile, nullptr,
       "Zincir.2026"},
      {"trailing CR LF and a byte order mark",
       [](FakePlatform& f) { f.AddFile(kFile, "\xEF\xBB\xBFZincir.2026\r\n\r\n"); }, kFile,
       nullptr, "Zincir.2026"},
      {"relative path", [](FakePlatform& f) { f.AddFile(kFile, "x"); }, "sifre.txt",
       "Şifre dosyası yerel bir sürücüde tam yol olmalı: sifre.txt", ""},
      {"missing", [](FakePlatform& f) { f.AddDir("C:\\Kurulum"); }, kFile,
       "Şifre dosyası bulunamadı: C:\\Kurulum\\sifre.txt", ""},
      {"missing folder", [](FakePlatform&) {}, kFile,
       "Şifre dosyası bulunamadı: C:\\Kurulum\\sifre.txt", ""},
      {"a link", [](FakePlatform& f) { f.AddLink(kFile, false); }, kFile,
       "Şifre dosyası bir bağlantı (junction/symlink), güvenlik nedeniyle kullanılmadı: "
       "C:\\Kurulum\\sifre.txt",
       ""},
      {"a user's file",
       [](FakePlatform& f) {
         f.AddFile(kFile, "x");
         f.owners[kFile] = kUserSid;
       },
       kFile,
       "Şifre dosyasının sahibi yönetici değil, güvenlik nedeniyle kullanılmadı: "
       "C:\\Kurulum\\sifre.txt",
       ""},
      {"others may read",
       [](FakePlatform& f) {
         f.AddFile(kFile, "x");
         f.security[kFile] = kUsersRead;
       },
       kFile,
       "Şifre dosyasını yönetici olmayan kullanıcılar okuyabiliyor ya da değiştirebiliyor, "
       "güvenlik nedeniyle kullanılmadı: C:\\Kurulum\\sifre.txt (dosyaya yalnızca "
       "Administrators ve SYSTEM erişebilmeli)",
       ""},
      {"others may change",
       [](FakePlatform& f) {
         f.AddFile(kFile, "x");
         // Write access without read access is refused too, with the same message as read access:
         // whoever can change the file can choose the password.
         f.security[kFile] = "D:(A;;FA;;;SY)(A;;FA;;;BA)(A;;FW;;;BU)";
       },
       kFile,
       "Şifre dosyasını yönetici olmayan kullanıcılar okuyabiliyor ya da değiştirebiliyor, "
       "güvenlik nedeniyle kullanılmadı: C:\\Kurulum\\sifre.txt (dosyaya yalnızca "
       "Administrators ve SYSTEM erişebilmeli)",
       ""},
      {"its folder a user's",
       [](FakePlatform& f) {
         f.AddFile(kFile, "x");
         // The file itself is left as planted and only the folder gets the user as its owner, so
         // the refusal has to come from a look at the path above the file.
         f.owners["C:\\Kurulum"] = kUserSid;
       },
       kFile,
       "Şifre dosyasının yolundaki bir klasörün sahibi yönetici değil, güvenlik nedeniyle "
       "kullanılmadı: C:\\Kurulum (klasörün sahibi bir yönetici olmalı ya da başka klasör "
       "seçilmeli)",
       ""},
      {"its folder a junction", [](FakePlatform& f) { f.AddLink("C:\\Kurulum", true); }, kFile,
       "Şifre dosyasının yolundaki bir klasör bir bağlantı (junction/symlink), güvenlik "
       "nedeniyle kullanılmadı: C:\\Kurulum",
       ""},
      {"empty", [](FakePlatform& f) { f.AddFile(kFile, "\r\n"); }, kFile,
       "Şifre dosyası boş: C:\\Kurulum\\sifre.txt", ""},
      {"too long", [](FakePlatform& f) { f.AddFile(kFile, std::string(129, 'a')); }, kFile,
       "Şifre dosyasındaki şifre çok uzun (en çok 128 karakter): C:\\Kurulum\\sifre.txt", ""},
      {"128 characters", [](FakePlatform& f) { f.AddFile(kFile, std::string(128, 'a')); }, kFile,
       nullptr, "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
                "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform fake;
    c.plant(fake);
    TPasswordFileRead read = ReadPasswordFile(fake, c.path);
    // A null refusal is compared as "", so a file that is read must also leave the refusal text
    // empty.
    EXPECT_EQ(read.refusal, c.refusal ? c.refusal : "");
    EXPECT_EQ(read.password, c.password);
  }
}

// The file's password reaches db-config.json, the server's set-up and the
// remote accounts' script, and no log line.
TEST(PasswordFile, TheFilesPasswordIsUsedEverywhereAndShownNowhere) {
  EngineHarness h;
  h.fake.AddFile(kFile, "Zincir.2026\r\n");
  h.PrepareNewInstall();
  h.engine.SetDbPasswordFile(kFile);
  h.Run();
  ASSERT_TRUE(h.success) << h.error;
  EXPECT_NE(h.fake.ReadFile("D:\\VelmorPay\\db-config.json")
                .find("\"password\": \"Zincir.2026\","),
            std::string::npos);
  bool client_with_password = false;
  for (const std::string& command : h.fake.Commands()) {
    if (command.find("-pZincir.2026 ") != std::string::npos) client_with_password = true;
    EXPECT_EQ(command.find("hguqjz639"), std::string::npos) << command;
  }
  EXPECT_TRUE(client_with_password);
  std::vector<std::string> lines = h.Lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "Veritabanı şifresi dosyadan alındı: C:\\Kurulum\\sifre.txt"),
            lines.end());
  bool asterisks = false;
  for (const std::string& line : lines) {
    EXPECT_EQ(line.find("Zincir"), std::string::npos) << line;
    if (line.find(" -p*** ") != std::string::npos) asterisks = true;
  }
  EXPECT_TRUE(asterisks);
}

// A file that is refused, or whose password would break my.ini, the JSON
// or a command line, ends the run before anything is done.
TEST(PasswordFile, ABadFileEndsTheRunBeforeAnythingIsDone) {
  struct Case {
    const char* content;
    bool others_read;
    const char* failure;
  } cases[] = {
      {"Zincir.2026", true,
       "Şifre dosyasını yönetici olmayan kullanıcılar okuyabiliyor ya da değiştirebiliyor, "
       "güvenlik nedeniyle kullanılmadı: C:\\Kurulum\\sifre.txt (dosyaya yalnızca "
       "Administrators ve SYSTEM erişebilmeli)"},
      {"a\"b", false,
       "Şifre dosyasındaki şifre geçersiz: yalnızca harf, rakam ve _ - . @ # % + = ! ? * , : ~ "
       "karakterlerini içerebilir: C:\\Kurulum\\sifre.txt"},
      {"iki kelime", false,
       "Şifre dosyasındaki şifre geçersiz: yalnızca harf, rakam ve _ - . @ # % + = ! ? * , : ~ "
       "karakterlerini içerebilir: C:\\Kurulum\\sifre.txt"},
      {"a'b;c\r\nd", false,
       "Şifre dosyasındaki şifre geçersiz: yalnızca harf, rakam ve _ - . @ # % + = ! ? * , : ~ "
       "karakterlerini içerebilir: C:\\Kurulum\\sifre.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    EngineHarness h;
    h.fake.AddFile(kFile, c.content);
    if (c.others_read) h.fake.security[kFile] = kUsersRead;
    h.PrepareNewInstall();
    h.engine.SetDbPasswordFile(kFile);
    h.Run();
    EXPECT_FALSE(h.success);
    EXPECT_EQ(h.error, c.failure);
    EXPECT_FALSE(h.fake.DirExists("D:\\VelmorPay"));
    EXPECT_TRUE(h.fake.Commands().empty());
    for (const std::string& line : h.Lines()) {
      EXPECT_EQ(line.find(c.content), std::string::npos) << line;
    }
  }
}

}  // namespace
}  // namespace velmor
