// The switch parser: words, switch names, values and their checks.
#include "wizard/switches.h"

#include <cctype>
#include <optional>
#include <vector>

namespace velmor {

namespace {

// Longer folders leave too little of Windows' 260 characters for the
// application's deepest files.
constexpr size_t kMaxDirLength = 120;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string UpperAscii(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Splits the arguments into words; false (with the word so far) when a
// quote is left open.
bool SplitWords(const std::string& text, std::vector<std::string>* words, std::string* open_word) {
  size_t i = 0, n = text.size();
  while (true) {
    while (i < n && IsBlank(text[i])) ++i;
    if (i >= n) return true;
    std::string word;
    bool quoted = false;
    for (; i < n && (quoted || !IsBlank(text[i])); ++i) {
      if (text[i] != '"') {
        word += text[i];
      } else if (quoted && i + 1 < n && text[i + 1] == '"') {
        word += '"';
        ++i;
      } else {
        quoted = !quoted;
      }
    }
    if (quoted) {
      *open_word = word;
      return false;
    }
    words->push_back(word);
  }
}

// Characters that no Windows file or folder name may hold.
bool HasForbiddenChar(const std::string& text) {
  for (unsigned char c : text) {
    if (c < 32 || std::string("<>:\"/|?*").find(static_cast<char>(c)) != std::string::npos) {
      return true;
    }
  }
  return false;
}

// Backslash-separated names, each a valid file or folder name.
bool ValidNames(const std::string& rest) {
  size_t start = 0;
  while (true) {
    size_t end = rest.find('\\', start);
    std::string name = rest.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (name.empty() || name == "." || name == ".." || name.back() == ' ' || name.back() == '.' ||
        HasForbiddenChar(name)) {
      return false;
    }
    if (end == std::string::npos) return true;
    start = end + 1;
  }
}

bool HasDrive(const std::string& path) {
  return path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
         path[2] == '\\';
}

// "X:\folder[\...]" with its trailing backslashes removed and the drive
// letter in upper case; nothing when it is not such a folder.
std::optional<std::string> InstallFolder(std::string value) {
  while (value.size() > 3 && value.back() == '\\') value.pop_back();
  if (!HasDrive(value) || value.size() > kMaxDirLength || !ValidNames(value.substr(3))) {
    return std::nullopt;
  }
  value[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(value[0])));
  return value;
}

// The folder's names hold only ASCII letters, digits, blanks, '_', '-' and
// '.': the folder ends up in command lines and in the client's SOURCE
// command, where ';', '&', '%', quotes and the like would mean more than a
// name, and a character outside ASCII may turn into one of them in the
// ANSI code page.
bool PlainFolderNames(const std::string& folder) {
  for (size_t i = 3; i < folder.size(); ++i) {
    char c = folder[i];
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                 c == ' ' || c == '_' || c == '-' || c == '.' || c == '\\';
    if (!plain) return false;
  }
  return true;
}

// "X:\...\file" on a drive of this machine.
bool ValidLogPath(const std::string& value) { return HasDrive(value) && ValidNames(value.substr(3)); }

// Applies one word; returns the reason when it is refused.
std::string ApplyWord(const std::string& word, TSetupSwitches* s, bool* dir_seen, bool* log_seen) {
  if (word.empty() || word[0] != '/') return "Bilinmeyen anahtar: " + word;
  size_t eq = word.find('=');
  std::string name = UpperAscii(word.substr(0, eq));
  bool has_value = eq != std::string::npos;
  std::string value = has_value ? word.substr(eq + 1) : std::string();

  struct Flag {
    const char* name;
    bool TSetupSwitches::*field;
  };
  static const Flag kFlags[] = {
      {"/SILENT", &TSetupSwitches::silent},
      {"/VERYSILENT", &TSetupSwitches::very_silent},
      {"/SUPPRESSMSGBOXES", &TSetupSwitches::suppress_boxes},
      {"/NORESTART", &TSetupSwitches::no_restart},
      {"/UNINSTALL", &TSetupSwitches::uninstall},
      {"/REMOVEDATA", &TSetupSwitches::remove_data},
      {"/ALLOWDOWNGRADE", &TSetupSwitches::allow_downgrade},
      {"/?", &TSetupSwitches::help},
      {"/HELP", &TSetupSwitches::help},
  };
  for (const Flag& flag : kFlags) {
    if (name != flag.name) continue;
    if (has_value) return "Bu anahtar değer almaz: " + word;
    s->*flag.field = true;
    return "";
  }
  if (std::optional<TOptionId> option = OptionOfSwitch(name)) {
    if (has_value) return "Bu anahtar değer almaz: " + word;
    s->options.Clear(*option);
    return "";
  }
  if (name == "/DIR") {
    if (*dir_seen) return "Anahtar birden fazla verildi: /DIR";
    *dir_seen = true;
    if (value.empty()) return "Bu anahtar bir değer ister: " + word;
    std::optional<std::string> dir = InstallFolder(value);
    if (!dir) return "Geçersiz kurulum klasörü: " + value + " (tam yol olmalı, örnek: D:\\VelmorPay)";
    if (!PlainFolderNames(*dir)) {
      return "Geçersiz kurulum klasörü: " + value +
             " (klasör adlarında yalnızca harf, rakam, boşluk, _, - ve . olabilir)";
    }
    s->dir = *dir;
    return "";
  }
  if (name == "/REMOVEAFTER") {
    std::optional<std::string> file = value.empty() ? std::nullopt : InstallFolder(value);
    if (!file) return "Geçersiz dosya: " + word;
    s->remove_after = *file;
    return "";
  }
  if (name == "/LOG") {
    if (*log_seen) return "Anahtar birden fazla verildi: /LOG";
    *log_seen = true;
    if (!has_value) return "";  // the default place, as without the switch
    if (value.empty()) return "Bu anahtar bir değer ister: " + word;
    // The elevated installer would sign in to any server a network path
    // names.
    if (value.rfind("\\\\", 0) == 0) {
      return "Günlük dosyası ağ yolunda olamaz: " + value + " (yerel sürücüde tam yol olmalı)";
    }
    if (!ValidLogPath(value)) {
      return "Geçersiz günlük dosyası: " + value + " (tam yol olmalı, örnek: C:\\Logs\\VelmorPay.log)";
    }
    s->log = value;
    return "";
  }
  if (name == "/DBPASSWORDFILE") {
    if (!s->db_password_file.empty()) return "Anahtar birden fazla verildi: /DBPASSWORDFILE";
    if (value.empty()) return "Bu anahtar bir değer ister: " + word;
    // A network path would make the elevated installer sign in to the
    // server it names, and that server choose the password.
    if (value.rfind("\\\\", 0) == 0) {
      return "Şifre dosyası ağ yolunda olamaz: " + value + " (yerel sürücüde tam yol olmalı)";
    }
    if (!ValidLogPath(value)) {
      return "Geçersiz şifre dosyası: " + value +
             " (tam yol olmalı, örnek: C:\\VelmorKurulum\\sifre.txt)";
    }
    s->db_password_file = value;
    return "";
  }
  return "Bilinmeyen anahtar: " + word;
}

}  // namespace

std::optional<std::string> NormalizeInstallFolder(const std::string& value) {
  std::optional<std::string> dir = InstallFolder(value);
  if (!dir || !PlainFolderNames(*dir)) return std::nullopt;
  return dir;
}

// The program name ends at its closing quote when it begins with one, else
// at the first blank.
std::string ArgumentsOf(const std::string& command_line) {
  size_t i = 0, n = command_line.size();
  while (i < n && IsBlank(command_line[i])) ++i;
  if (i < n && command_line[i] == '"') {
    size_t close = command_line.find('"', i + 1);
    i = close == std::string::npos ? n : close + 1;
  }
  while (i < n && !IsBlank(command_line[i])) ++i;
  while (i < n && IsBlank(command_line[i])) ++i;
  size_t end = n;
  while (end > i && IsBlank(command_line[end - 1])) --end;
  return command_line.substr(i, end - i);
}

// Every word is looked at; the first refusal is kept, so that the other
// switches (/SUPPRESSMSGBOXES above all) still take effect when reporting it.
TSetupSwitches ParseSwitches(const std::string& arguments) {
  TSetupSwitches s;
  s.given = arguments;
  std::vector<std::string> words;
  std::string open_word;
  if (!SplitWords(arguments, &words, &open_word)) {
    s.error = "Kapanmamış tırnak işareti: " + open_word;
  }
  bool dir_seen = false, log_seen = false;
  for (const std::string& word : words) {
    std::string refusal = ApplyWord(word, &s, &dir_seen, &log_seen);
    if (s.error.empty()) s.error = refusal;
  }
  return s;
}

// The help text's lines before and after the options' switches.
constexpr char kHelpHead[] =
    "VelmorPaySetup.exe [anahtarlar]\r\n"
    "\r\n"
    "/SILENT  Sihirbaz yok, yalnızca ilerleme penceresi\r\n"
    "/VERYSILENT  Hiçbir pencere yok\r\n"
    "/SUPPRESSMSGBOXES  Mesaj kutusu yok, sorular \"Evet\" yanıtlanır\r\n"
    "/UNINSTALL  Program Ekle/Kaldır kaydındaki kurulumu kaldırır\r\n"
    "/REMOVEDATA  Kaldırırken veritabanını ve tüm verileri de siler\r\n"
    "/DIR=\"X:\\VelmorPay\"  Kurulum klasörü (sabit disk)\r\n";
constexpr char kHelpTail[] =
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
    "LocalSystem hesabıyla her çalışma /VERYSILENT /SUPPRESSMSGBOXES gibidir.";

// A line for each option's switch between the other switches' lines.
std::string SwitchesHelpText() {
  std::string text = kHelpHead;
  for (const TOptionRow& row : OptionTable()) {
    text += std::string(row.switch_name) + "  " + row.switch_help + "\r\n";
  }
  return text + kHelpTail;
}

}  // namespace velmor
