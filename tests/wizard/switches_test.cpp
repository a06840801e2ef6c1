// The switch parser as one table: every switch, quoting, case, unknown
// switches and bad values; and the program name cut off a command line.
#include <gtest/gtest.h>

#include <string>

#include "wizard/switches.h"

namespace velmor {
namespace {

// The parsed switches in one line, so that a table row states all of them.
std::string Summary(const TSetupSwitches& s) {
  std::string out;
  auto flag = [&](bool on, const char* name) {
    if (on) out += std::string(out.empty() ? "" : " ") + name;
  };
  flag(s.silent, "silent");
  flag(s.very_silent, "verysilent");
  flag(s.suppress_boxes, "suppress");
  flag(s.help, "help");
  flag(s.no_restart, "norestart");
  flag(s.options.Clears(TOptionId::kDemoData), "nodemo");
  flag(s.options.Clears(TOptionId::kDesktopShortcut), "noshortcut");
  flag(s.options.Clears(TOptionId::kFirewall), "nofirewall");
  flag(s.options.Clears(TOptionId::kRemoteAccess), "noremote");
  flag(s.options.Clears(TOptionId::kVelmorSync), "nosync");
  flag(s.uninstall, "uninstall");
  flag(s.remove_data, "removedata");
  flag(s.allow_downgrade, "allowdowngrade");
  if (!s.remove_after.empty()) out += (out.empty() ? "" : " ") + std::string("after=") + s.remove_after;
  if (!s.dir.empty()) out += (out.empty() ? "" : " ") + std::string("dir=") + s.dir;
  if (!s.log.empty()) out += (out.empty() ? "" : " ") + std::string("log=") + s.log;
  if (!s.db_password_file.empty()) {
    out += (out.empty() ? "" : " ") + std::string("pwfile=") + s.db_password_file;
  }
  return out;
}

// Each row pins the result and the error together, because a refusal does not discard the rest:
// "/VERYSILENT /FOO /SUPPRESSMSGBOXES" keeps both known flags and reports /FOO. With "/X /Y" the
// error stays on /X.
TEST(Switches, Table) {
  // The strings carry C++ escapes on top of the switch quoting. The row for C:\Program Files
  // passes /DIR="C:\Program Files\VelmorPay\" to the parser: the backslash before the closing
  // quote does not escape it, and is then cut from the folder. Two quotes in a row vanish outside
  // quotes (D:\Velmor""Pay becomes D:\VelmorPay), but inside them they stand for one literal
  // quote, which makes the folder invalid.
  struct Row {
    const char* args;
    // Also filled for refused rows, where it states what must survive: the first of two /DIR
    // values stays, so "/DIR=C:\a /DIR=D:\b" expects "dir=C:\a".
    const char* parsed;  // Summary() of the result
    // Compared whole, so changing a message's wording means changing its rows. The text quotes the
    // argument after its quotes are removed: /DIR="" is reported as "/DIR=".
    const char* error;   // empty: accepted
  } rows[] = {
      {"", "", ""},
      {"   ", "", ""},
      // Every switch, in any case.
      {"/SILENT", "silent", ""},
      {"/silent", "silent", ""},
      {"/VerySilent", "verysilent", ""},
      {"/SILENT /VERYSILENT", "silent verysilent", ""},
      {"/SUPPRESSMSGBOXES", "suppress", ""},
      {"/NORESTART", "norestart", ""},
      {"/NODEMO /noshortcut /NoFirewall /NOREMOTE /nosync",
       "nodemo noshortcut nofirewall noremote nosync", ""},
      {"/?", "help", ""},
      {"/UNINSTALL /removedata /VERYSILENT", "verysilent uninstall removedata", ""},
      {"/REMOVEAFTER=\"C:\\VelmorPay\\Uninstall VelmorPay.exe\"",
       "after=C:\\VelmorPay\\Uninstall VelmorPay.exe", ""},
      {"/REMOVEAFTER=..\\x.exe", "", "Geçersiz dosya: /REMOVEAFTER=..\\x.exe"},
      {"/UNINSTALL=1", "", "Bu anahtar değer almaz: /UNINSTALL=1"},
      {"/help", "help", ""},
      {"\t/VERYSILENT\t/SUPPRESSMSGBOXES  ", "verysilent suppress", ""},
      // /DIR: quoting, trailing backslashes, the drive letter in upper case.
      {"/DIR=D:\\VelmorPay", "dir=D:\\VelmorPay", ""},
      {"/dir=\"d:\\VelmorPay\"", "dir=D:\\VelmorPay", ""},
      {"/DIR=\"C:\\Program Files\\VelmorPay\\\"", "dir=C:\\Program Files\\VelmorPay", ""},
      {"\"/DIR=C:\\Kasa Bir\\VelmorPay\" /NODEMO", "nodemo dir=C:\\Kasa Bir\\VelmorPay", ""},
      {"/DIR=D:\\Velmor\"\"Pay", "dir=D:\\VelmorPay", ""},
      {"/DIR=\"D:\\Velmor\"\"Pay\"", "", "Geçersiz kurulum klasörü: D:\\Velmor\"Pay (tam yol olmalı, örnek: D:\\VelmorPay)"},
      {"/DIR=D:\\Apps\\VelmorPay\\\\", "dir=D:\\Apps\\VelmorPay", ""},
      {"/DIR=\"D:\\Velmor_Pay-2.0 x\"", "dir=D:\\Velmor_Pay-2.0 x", ""},
      // /LOG: a path on a drive; alone it means the default place.
      {"/LOG=\"C:\\Logs\\velmor kurulum.log\"", "log=C:\\Logs\\velmor kurulum.log", ""},
      {"/LOG", "", ""},
      // Unknown switches and words.
      {"/S", "", "Bilinmeyen anahtar: /S"},
      {"/SILENTX", "", "Bilinmeyen anahtar: /SILENTX"},
      {"-SILENT", "", "Bilinmeyen anahtar: -SILENT"},
      {"SILENT", "", "Bilinmeyen anahtar: SILENT"},
      {"/", "", "Bilinmeyen anahtar: /"},
      {"/VERYSILENT /FOO /SUPPRESSMSGBOXES", "verysilent suppress", "Bilinmeyen anahtar: /FOO"},
      {"/D=C:\\x", "", "Bilinmeyen anahtar: /D=C:\\x"},
      // Values where none belongs, and none where one must be.
      {"/SILENT=1", "", "Bu anahtar değer almaz: /SILENT=1"},
      {"/NODEMO=", "", "Bu anahtar değer almaz: /NODEMO="},
      {"/DIR", "", "Bu anahtar bir değer ister: /DIR"},
      {"/DIR=", "", "Bu anahtar bir değer ister: /DIR="},
      {"/DIR=\"\"", "", "Bu anahtar bir değer ister: /DIR="},
      {"/LOG=", "", "Bu anahtar bir değer ister: /LOG="},
      // Bad folders.
      {"/DIR=VelmorPay", "", "Geçersiz kurulum klasörü: VelmorPay (tam yol olmalı, örnek: D:\\VelmorPay)"},
      {"/DIR=D:VelmorPay", "", "Geçersiz kurulum klasörü: D:VelmorPay (tam yol olmalı, örnek: D:\\VelmorPay)"},
      {"/DIR=D:\\", "", "Geçersiz kurulum klasörü: D:\\ (tam yol olmalı, örnek: D:\\VelmorPay)"},
      {"/DIR=\\\\server\\share\\VelmorPay", "",
       "Geçersiz kurulum klasörü: \\\\server\\share\\VelmorPay (tam yol olmalı, örnek: D:\\VelmorPay)"},
      {"/DIR=D:/VelmorPay", "", "Geçersiz kurulum klasörü: D:/VelmorPay (tam yol olmalı, örnek: D:\\VelmorPay)"},
      {"/DIR=D:\\Velmor*Pay", "", "Geçersiz kurulum klasörü: D:\\Velmor*Pay (tam yol olmalı, örnek: D:\\VelmorPay)"},
      {"/DIR=D:\\a\\..\\VelmorPay", "", "Geçersiz kurulum klasörü: D:\\a\\..\\VelmorPay (tam yol olmalı, örnek: D:\\VelmorPay)"},
      {"/DIR=D:\\a\\\\b", "", "Geçersiz kurulum klasörü: D:\\a\\\\b (tam yol olmalı, örnek: D:\\VelmorPay)"},
      {"/DIR=\"D:\\VelmorPay \"", "", "Geçersiz kurulum klasörü: D:\\VelmorPay  (tam yol olmalı, örnek: D:\\VelmorPay)"},
      {"/DIR=D:\\x:y", "", "Geçersiz kurulum klasörü: D:\\x:y (tam yol olmalı, örnek: D:\\VelmorPay)"},
      // Characters that mean more than a name in a command line or in the
      // client's SOURCE command, and letters outside ASCII.
      {"/DIR=D:\\Velmor;Pay", "", "Geçersiz kurulum klasörü: D:\\Velmor;Pay (klasör adlarında yalnızca harf, rakam, boşluk, _, - ve . olabilir)"},
      {"/DIR=D:\\a&b", "", "Geçersiz kurulum klasörü: D:\\a&b (klasör adlarında yalnızca harf, rakam, boşluk, _, - ve . olabilir)"},
      {"/DIR=D:\\100%", "", "Geçersiz kurulum klasörü: D:\\100% (klasör adlarında yalnızca harf, rakam, boşluk, _, - ve . olabilir)"},
      {"/DIR=D:\\Kasa'1", "", "Geçersiz kurulum klasörü: D:\\Kasa'1 (klasör adlarında yalnızca harf, rakam, boşluk, _, - ve . olabilir)"},
      {"/DIR=D:\\a^b(c)", "", "Geçersiz kurulum klasörü: D:\\a^b(c) (klasör adlarında yalnızca harf, rakam, boşluk, _, - ve . olabilir)"},
      {"/DIR=D:\\Çalışma", "", "Geçersiz kurulum klasörü: D:\\Çalışma (klasör adlarında yalnızca harf, rakam, boşluk, _, - ve . olabilir)"},
      // Bad log files.
      {"/LOG=velmor.log", "", "Geçersiz günlük dosyası: velmor.log (tam yol olmalı, örnek: C:\\Logs\\VelmorPay.log)"},
      {"/LOG=C:\\Logs\\", "", "Geçersiz günlük dosyası: C:\\Logs\\ (tam yol olmalı, örnek: C:\\Logs\\VelmorPay.log)"},
      // Network paths: the elevated installer would sign in to the server.
      {"/LOG=\\\\server", "", "Günlük dosyası ağ yolunda olamaz: \\\\server (yerel sürücüde tam yol olmalı)"},
      {"/LOG=\\\\server\\share\\velmor.log", "",
       "Günlük dosyası ağ yolunda olamaz: \\\\server\\share\\velmor.log (yerel sürücüde tam yol olmalı)"},
      {"/LOG=\\\\?\\C:\\x.log", "", "Günlük dosyası ağ yolunda olamaz: \\\\?\\C:\\x.log (yerel sürücüde tam yol olmalı)"},
      // /ALLOWDOWNGRADE: a flag.
      {"/allowdowngrade /VERYSILENT", "verysilent allowdowngrade", ""},
      {"/ALLOWDOWNGRADE=1", "", "Bu anahtar değer almaz: /ALLOWDOWNGRADE=1"},
      // /DBPASSWORDFILE: a file on a drive, never on the network.
      {"/DBPASSWORDFILE=\"C:\\Velmor Kurulum\\sifre.txt\"", "pwfile=C:\\Velmor Kurulum\\sifre.txt", ""},
      {"/dbpasswordfile=D:\\s.txt", "pwfile=D:\\s.txt", ""},
      {"/DBPASSWORDFILE", "", "Bu anahtar bir değer ister: /DBPASSWORDFILE"},
      {"/DBPASSWORDFILE=", "", "Bu anahtar bir değer ister: /DBPASSWORDFILE="},
      {"/DBPASSWORDFILE=sifre.txt", "",
       "Geçersiz şifre dosyası: sifre.txt (tam yol olmalı, örnek: C:\\VelmorKurulum\\sifre.txt)"},
      {"/DBPASSWORDFILE=\\\\server\\share\\s.txt", "",
       "Şifre dosyası ağ yolunda olamaz: \\\\server\\share\\s.txt (yerel sürücüde tam yol olmalı)"},
      {"/DBPASSWORDFILE=C:\\a.txt /DBPASSWORDFILE=C:\\b.txt", "pwfile=C:\\a.txt",
       "Anahtar birden fazla verildi: /DBPASSWORDFILE"},
      // Repeated value switches; repeated flags are harmless.
      {"/DIR=C:\\a /DIR=D:\\b", "dir=C:\\a", "Anahtar birden fazla verildi: /DIR"},
      {"/LOG=C:\\a.log /log=C:\\a.log", "log=C:\\a.log", "Anahtar birden fazla verildi: /LOG"},
      {"/SILENT /silent", "silent", ""},
      // Quotes left open; the first refusal is the one reported.
      {"/SILENT /DIR=\"C:\\Velmor Pay", "silent", "Kapanmamış tırnak işareti: /DIR=C:\\Velmor Pay"},
      {"/X /Y", "", "Bilinmeyen anahtar: /X"},
  };
  for (const Row& row : rows) {
    // Names the row in any failure below. The checks are EXPECTs, so one bad row does not hide the
    // later ones.
    SCOPED_TRACE(row.args);
    TSetupSwitches s = ParseSwitches(row.args);
    EXPECT_EQ(Summary(s), row.parsed);
    // Refused folders have two texts: a wrong path shape such as D:\x:y asks for a full path,
    // while a forbidden character such as the & in D:\a&b lists what folder names may contain.
    EXPECT_EQ(s.error, row.error);
    // The raw line is kept as passed, with its quotes, case and outer blanks, even when a switch
    // is refused.
    EXPECT_EQ(s.given, row.args);
  }
}

TEST(Switches, FolderLengthIsLimited) {
  // "D:\" is 3 characters, and 3 + 117 = 120 is the longest folder accepted.
  std::string ok = "D:\\" + std::string(117, 'a');  // 120 characters
  EXPECT_EQ(ParseSwitches("/DIR=" + ok).dir, ok);
  // One more letter makes 121. Only the presence of an error is checked here, not its text.
  EXPECT_NE(ParseSwitches("/DIR=" + ok + "a").error, "");
}

TEST(Switches, ModesFollowTheSwitches) {
  struct Row {
    const char* args;
    // What the rows expect: unattended with either silent switch; a progress window with /SILENT
    // unless /VERYSILENT is there too; boxes unless /SUPPRESSMSGBOXES or /VERYSILENT is given.
    // /VERYSILENT thus wins over /SILENT in any pair, and /SUPPRESSMSGBOXES alone does not make a
    // run unattended.
    bool unattended, progress_window, boxes;
  } rows[] = {
      {"", false, false, true},
      {"/SUPPRESSMSGBOXES", false, false, false},
      {"/SILENT", true, true, true},
      {"/SILENT /SUPPRESSMSGBOXES", true, true, false},
      {"/VERYSILENT", true, false, false},
      {"/SILENT /VERYSILENT", true, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.args);
    TSetupSwitches s = ParseSwitches(row.args);
    EXPECT_EQ(s.Unattended(), row.unattended);
    EXPECT_EQ(s.ShowsProgressWindow(), row.progress_window);
    EXPECT_EQ(s.ShowsBoxes(), row.boxes);
  }
}

// The text /? shows, as fleet administrators' documentation quotes it.
TEST(Switches, HelpText) {
  EXPECT_EQ(SwitchesHelpText(),
            "VelmorPaySetup.exe [anahtarlar]\r\n"
            "\r\n"
            "/SILENT  Sihirbaz yok, yalnızca ilerleme penceresi\r\n"
            "/VERYSILENT  Hiçbir pencere yok\r\n"
            "/SUPPRESSMSGBOXES  Mesaj kutusu yok, sorular \"Evet\" yanıtlanır\r\n"
            "/UNINSTALL  Program Ekle/Kaldır kaydındaki kurulumu kaldırır\r\n"
            "/REMOVEDATA  Kaldırırken veritabanını ve tüm verileri de siler\r\n"
            "/DIR=\"X:\\VelmorPay\"  Kurulum klasörü (sabit disk)\r\n"
            "/NODEMO  Demo ürünleri yüklenmez\r\n"
            "/NOSHORTCUT  Masaüstü kısayolu oluşturulmaz\r\n"
            "/NOFIREWALL  Güvenlik duvarı kuralı eklenmez\r\n"
            "/NOREMOTE  Uzak bağlantı izni verilmez\r\n"
            "/NOSYNC  VelmorSync servisi kurulmaz\r\n"
            "/LOG=\"dosya\"  Günlük dosyasının yeri\r\n"
            "/DBPASSWORDFILE=\"dosya\"  Veritabanı şifresi bu dosyadan okunur "
            "(yalnızca yöneticiler okuyabilmeli)\r\n"
            "/ALLOWDOWNGRADE  Kurulu sürümden eski bir sürümün kurulmasına izin verir\r\n"
            "/NORESTART  Kabul edilir (bilgisayar yeniden başlatılmaz)\r\n"
            "/? veya /HELP  Bu yardım\r\n"
            "\r\n"
            "Çıkış kodları: 0 başarılı, 1602 kullanıcı iptal etti, 1603 kurulum başarısız,\r\n"
            "1605 kaldırılacak kurulum yok, 1618 başka bir VelmorPay kurulumu çalışıyor,\r\n"
            "87 hatalı anahtar\r\n"
            "LocalSystem hesabıyla her çalışma /VERYSILENT /SUPPRESSMSGBOXES gibidir.");
}

// Each option's switch clears that option and no other, in any case.
TEST(Switches, EachOptionSwitchClearsExactlyItsOption) {
  struct Row {
    const char* word;
    TOptionId id;
  } rows[] = {
      {"/NODEMO", TOptionId::kDemoData},         {"/noshortcut", TOptionId::kDesktopShortcut},
      {"/NoFirewall", TOptionId::kFirewall},     {"/NOREMOTE", TOptionId::kRemoteAccess},
      {"/nosync", TOptionId::kVelmorSync},
  };
  ASSERT_EQ(std::size(rows), OptionTable().size());
  for (const Row& row : rows) {
    SCOPED_TRACE(row.word);
    TSetupSwitches s = ParseSwitches(row.word);
    EXPECT_EQ(s.error, "");
    for (const TOptionRow& option : OptionTable()) {
      EXPECT_EQ(s.options.Clears(option.id), option.id == row.id) << option.switch_name;
    }
  }
}

// The program name ends at the first blank or tab outside quotes, not at a closing quote: in
// "C:\dist\Velmor"Pay.exe /SILENT the name runs on to .exe. Blanks before the name are skipped,
// and those around the arguments are trimmed.
TEST(Switches, ArgumentsFollowTheProgramName) {
  struct Row {
    const char* line;
    // Quotes within the arguments must survive the cut, since ParseSwitches needs them to keep
    // /DIR="D:\a b" in one piece. A line with only a program name gives an empty string.
    const char* args;
  } rows[] = {
      {"\"C:\\Program Files\\x\\VelmorPaySetup.exe\" /VERYSILENT /DIR=\"D:\\a b\"",
       "/VERYSILENT /DIR=\"D:\\a b\""},
      {"C:\\dist\\VelmorPaySetup.exe   /SILENT  ", "/SILENT"},
      {"VelmorPaySetup.exe", ""},
      {"\"C:\\dist\\VelmorPaySetup.exe\"", ""},
      {"\"C:\\dist\\Velmor\"Pay.exe /SILENT", "/SILENT"},
      {"  VelmorPaySetup.exe\t/?", "/?"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    EXPECT_EQ(ArgumentsOf(row.line), row.args);
  }
}

}  // namespace
}  // namespace velmor
