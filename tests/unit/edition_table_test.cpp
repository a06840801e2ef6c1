// The editions and runs as data: which file name is which edition, the run
// each makes, and what each run does about the copy, the sync service and
// cancellation.
#include "engine/edition_table.h"

#include <gtest/gtest.h>

#include <string>

namespace velmor {
namespace {

using E = TEdition;
using M = TRunMode;

TEST(EditionTable, TheFileNameNamesTheEdition) {
  struct Row {
    const char* name;
    TEdition edition;
  } rows[] = {
      {"VelmorPaySetup.exe", E::kSetup},
      {"VelmorPayUpdate-3.2.1.exe", E::kFullUpdate},
      {"VelmorPayDosyaUpdate-3.2.1.exe", E::kFileUpdate},
      {"Uninstall VelmorPay.exe", E::kUninstall},
      {"UninstallVelmorPayDosyaUpdate.exe", E::kUninstall},  // the start decides first
      {"VelmorPay Uninstall.exe", E::kSetup},                // only as its start
      {"velmorpay-update.exe", E::kSetup},                   // case-sensitive
      {"VelmorPayDosyaupdate.exe", E::kSetup},
      {"", E::kSetup},
  };
  for (const Row& row : rows) EXPECT_EQ(EditionOfFileName(row.name), row.edition) << row.name;
}

TEST(EditionTable, EachEditionMakesItsRun) {
  struct Row {
    TEdition edition;
    TRunMode fresh, over_installation;
    bool needs_installation, keeps_archive;
    TTreeCheck tree;
  } rows[] = {
      {E::kSetup, M::kNewInstall, M::kFileUpdate, false, false, TTreeCheck::kNone},
      {E::kFullUpdate, M::kFullUpdate, M::kFullUpdate, true, true, TTreeCheck::kAppOrArchive},
      {E::kFileUpdate, M::kFileUpdate, M::kFileUpdate, true, true, TTreeCheck::kArchive},
      {E::kUninstall, M::kUninstall, M::kUninstall, false, false, TTreeCheck::kNone},
  };
  for (const Row& row : rows) {
    const TEditionRow& edition = EditionRow(row.edition);
    EXPECT_EQ(edition.edition, row.edition);
    EXPECT_EQ(edition.mode, row.fresh);
    EXPECT_EQ(edition.mode_over_installation, row.over_installation);
    EXPECT_EQ(edition.needs_installation, row.needs_installation);
    EXPECT_EQ(edition.keeps_previous_archive, row.keeps_archive);
    EXPECT_EQ(edition.tree_check, row.tree);
    // Every edition has the texts the window shows in any run.
    EXPECT_NE(edition.texts.run_button, nullptr);
    EXPECT_NE(edition.texts.done_title, nullptr);
    EXPECT_NE(edition.texts.failure_title, nullptr);
    // An edition that can run over an installation asks before it does.
    if (row.over_installation != M::kUninstall) {
      EXPECT_NE(edition.texts.question, nullptr);
      EXPECT_NE(edition.texts.settings_note, nullptr);
      EXPECT_NE(edition.texts.finish_desc, nullptr);
    }
  }
}

TEST(EditionTable, EachRunCopiesStopsAndCancelsItsOwnWay) {
  struct Row {
    TRunMode mode;
    const char* tag;
    TCopyPolicy copy;
    bool stops_sync, can_cancel;
  } rows[] = {
      {M::kNewInstall, "", TCopyPolicy::kAllButData, false, true},
      {M::kFullUpdate, "[TAM GÜNCELLEME] ", TCopyPolicy::kAllButProtected, true, true},
      {M::kFileUpdate, "[DOSYA GÜNCELLEME] ", TCopyPolicy::kArchiveOnly, false, true},
      {M::kUninstall, "[KALDIRMA] ", TCopyPolicy::kNothing, false, false},
  };
  for (const Row& row : rows) {
    const TModeRow& mode = ModeRow(row.mode);
    EXPECT_EQ(mode.mode, row.mode);
    EXPECT_EQ(std::string(mode.log_tag), row.tag);
    EXPECT_EQ(mode.copy, row.copy);
    EXPECT_EQ(mode.stops_sync_service, row.stops_sync);
    EXPECT_EQ(mode.can_cancel, row.can_cancel);
  }
}

TEST(EditionTable, FinishTextsGetTheFolderAndTheVersion) {
  EXPECT_EQ(FillEditionText(EditionRow(E::kFullUpdate).texts.finish_desc, "D:\\VelmorPay", "3.3.0"),
            "VelmorPay tam olarak güncellendi!\r\n\r\nKurulum klasörü: D:\\VelmorPay\r\n"
            "Versiyon: 3.3.0");
  // A folder whose name looks like a placeholder is left as it is.
  EXPECT_EQ(FillEditionText("{dir} {version}", "C:\\{version}", "1.0"), "C:\\{version} 1.0");
  EXPECT_EQ(FillEditionText("{dir}{dir}", "a", ""), "aa");
  EXPECT_EQ(FillEditionText("{dir} {database}", "C:\\{database}{db_port}", "1.0"),
            "C:\\{database}{db_port} zuvevuvi");
  // The setup edition's success over an installation names the database
  // server from the product's names.
  EXPECT_EQ(FillEditionText(EditionRow(E::kSetup).texts.finish_desc, "D:\\VelmorPay", ""),
            "VelmorPay başarıyla kuruldu!\r\n\r\nKurulum klasörü: D:\\VelmorPay"
            "\r\nMariaDB servisi: ZuvevuVI (Port 3307)\r\nVeritabanı: zuvevuvi");
}

}  // namespace
}  // namespace velmor
