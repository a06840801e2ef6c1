#include "engine/edition_table.h"

#include <iterator>

#include "engine/product_names.h"

namespace velmor {

namespace {

using E = TEdition;
using M = TRunMode;

const char kInstallFailed[] = "Kurulum Basarısız!";

// In the order the file name is matched: the setup edition, which any name
// is, last.
const TEditionRow kEditions[] = {
    {E::kUninstall, "Uninstall", true, M::kUninstall, M::kUninstall, false, false,
     TTreeCheck::kNone,
     {"VelmorPay Kaldırma", "VelmorPay Kaldırma", "Uygulama kaldırıcı",
      "VelmorPay Kaldırılsın mı?", nullptr, nullptr, nullptr, "Kur!", "Kaldırma Tamamlandı!",
      "VelmorPay Kaldırıldı!", nullptr, "Kaldırma Başarısız!"}},
    {E::kFileUpdate, "DosyaUpdate", false, M::kFileUpdate, M::kFileUpdate, true, true,
     TTreeCheck::kArchive,
     {"VelmorPay Güncelleme", "VelmorPay Güncelleme", "Uygulama güncelleyici",
      "VelmorPay Güncellemesine Hoşgeldiniz!",
      "Bu sihirbaz VelmorPay uygulamanızı güncelleyecektir.\r\n"
      "Sadece uygulama dosyaları güncellenecek,\r\nveritabanınz ve ayarlarınz korunacaktır.",
      "Güncelleme modu - sadece uygulama dosyaları güncellenecek.",
      "GÜNCELLEME YAPILACAK\r\n\r\nSadece uygulama dosyaları güncellenecek.\r\n"
      "Veritabanınız ve ayarlarınz korunacaktır.\r\n\r\nDevam edilsin mi?",
      "Güncelle!", "Güncelleme Tamamlandı!", "Güncelleme Başarılı!",
      "VelmorPay başarıyla güncellendi!\r\n\r\nKurulum klasörü: {dir}\r\nVersiyon: {version}",
      kInstallFailed}},
    {E::kFullUpdate, "Update", false, M::kFullUpdate, M::kFullUpdate, true, true,
     TTreeCheck::kAppOrArchive,
     {"VelmorPay Güncelleme", "VelmorPay Güncelleme", "Uygulama güncelleyici",
      "VelmorPay Güncellemesine Hoşgeldiniz!",
      "Bu sihirbaz VelmorPay uygulamanızı TAM güncelleyecektir.\r\n"
      "Tüm uygulama dosyaları güncellenecek,\r\nveritabanınz ve ayarlarınz korunacaktır.",
      "Tam güncelleme modu - tüm uygulama dosyaları güncellenecek.",
      "TAM GÜNCELLEME YAPILACAK\r\n\r\nTüm uygulama dosyaları güncellenecek.\r\n"
      "Veritabanınız ve ayarlarınz korunacaktır.\r\n\r\nDevam edilsin mi?",
      "Güncelle!", "Güncelleme Tamamlandı!", "Tam Güncelleme Başarılı!",
      "VelmorPay tam olarak güncellendi!\r\n\r\nKurulum klasörü: {dir}\r\nVersiyon: {version}",
      kInstallFailed}},
    // Over an installation with its data it updates the application's files.
    {E::kSetup, "", false, M::kNewInstall, M::kFileUpdate, false, false, TTreeCheck::kNone,
     {nullptr, nullptr, nullptr, nullptr, nullptr,
      "Mevcut kurulum algılandı - güncelleme yapılacak, verileriniz korunacaktır.",
      "GÜNCELLEME ALGILANDI!\r\n\r\nMevcut verileriniz korunacaktır.\r\n"
      "Devam etmeden önce YEDEK ALMANIZ onerilir!\r\n\r\nDevam edilsin mi?",
      "Kur!", "Kurulum Tamamlandı!", nullptr,
      "VelmorPay başarıyla kuruldu!\r\n\r\nKurulum klasörü: {dir}"
      "\r\nMariaDB servisi: {db_service} (Port {db_port})\r\nVeritabanı: {database}",
      kInstallFailed}},
};

bool NameMatches(const TEditionRow& row, const std::string& file_name) {
  if (row.at_start) return file_name.rfind(row.name_part, 0) == 0;
  return file_name.find(row.name_part) != std::string::npos;
}

void ReplaceAll(std::string& text, const std::string& what, const std::string& with) {
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) {
    text.replace(at, what.size(), with);
  }
}

}  // namespace

const TModeRow& ModeRow(TRunMode mode) {
  static const TModeRow kNew = {M::kNewInstall, "", TCopyPolicy::kAllButData, false, true};
  static const TModeRow kFull = {M::kFullUpdate, "[TAM GÜNCELLEME] ",
                                 TCopyPolicy::kAllButProtected, true, true};
  static const TModeRow kFile = {M::kFileUpdate, "[DOSYA GÜNCELLEME] ", TCopyPolicy::kArchiveOnly,
                                 false, true};
  static const TModeRow kRemoval = {M::kUninstall, "[KALDIRMA] ", TCopyPolicy::kNothing, false,
                                    false};
  switch (mode) {
    case M::kNewInstall: return kNew;
    case M::kFullUpdate: return kFull;
    case M::kFileUpdate: return kFile;
    case M::kUninstall: return kRemoval;
  }
  return kNew;
}

const TEditionRow& EditionRow(TEdition edition) {
  for (const TEditionRow& row : kEditions) {
    if (row.edition == edition) return row;
  }
  return kEditions[std::size(kEditions) - 1];
}

TEdition EditionOfFileName(const std::string& file_name) {
  for (const TEditionRow& row : kEditions) {
    if (NameMatches(row, file_name)) return row.edition;
  }
  return TEdition::kSetup;
}

std::string FillEditionText(const char* text, const std::string& dir, const std::string& version) {
  std::string filled = text;
  // The product's names first: the folder and the version go in last, as
  // they are, whatever braces they hold.
  ReplaceAll(filled, "{db_service}", kDbServiceName);
  ReplaceAll(filled, "{db_port}", std::to_string(kDbPort));
  ReplaceAll(filled, "{database}", kDatabaseName);
  ReplaceAll(filled, "{version}", version);
  ReplaceAll(filled, "{dir}", dir);
  return filled;
}

}  // namespace velmor
