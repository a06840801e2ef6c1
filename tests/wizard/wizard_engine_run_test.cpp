// Whole runs with the real engine on the fake platform: from "Kur!" or
// "Güncelle!" to the finish page, the engine's failure, the finish texts of
// each case, and closing the window while the engine works.
#include <algorithm>

#include "wizard_harness.h"

namespace velmor {
namespace {

using ui::TMsgResult;

const char kRule[] = "========================================";

TEST(WizardEngineRun, FoundInstallationRunsAFileUpdateToBitir) {
  WizardHarness h;
  h.PrepareConfirmedUpdate();
  TfrmSetup& f = h.Create();
  // Watch the progress bar while the queued work runs.
  std::vector<int> positions;
  bool marquee_seen = false;
  h.StartRun();
  ASSERT_TRUE(h.ui.RunPostedUntil([&] {
    marquee_seen |= f.pbProgress->Style() == ui::TProgressStyle::kMarquee;
    if (positions.empty() || positions.back() != f.pbProgress->Position()) {
      positions.push_back(f.pbProgress->Position());
    }
    return !f.IsInstalling();
  }));
  EXPECT_TRUE(marquee_seen);
  EXPECT_EQ(positions.front(), 0);
  EXPECT_EQ(positions.back(), 100);
  EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));

  // The log: extraction lines, the engine's lines in order, nothing after.
  std::vector<std::string> log = h.Log();
  ASSERT_GE(log.size(), 8u);
  EXPECT_EQ(log[0], "Payload çıkartılıyor...");
  EXPECT_EQ(log[1], "Payload OK: " + h.payload->dir);
  EXPECT_EQ(log[2], kRule);
  EXPECT_EQ(log[3], "VelmorPay Kurulum");
  EXPECT_EQ(log[4], "Hedef: C:\\VelmorPay");
  EXPECT_EQ(log[5], "Mod: DOSYA GÜNCELLEME (sadece app.asar)");
  EXPECT_EQ(log[log.size() - 2], "DOSYA GÜNCELLEME BAŞARIYLA TAMAMLANDI");
  EXPECT_EQ(log.back(), kRule);
  EXPECT_EQ(h.fake.ReadFile("C:\\VelmorPay\\resources\\app.asar"), std::string(4096, 'n'));

  // The finish page of the ordinary installer.
  EXPECT_EQ(f.CurrentPage(), 3);
  EXPECT_EQ(f.pcPages->ActivePageIndex(), 3);
  EXPECT_EQ(f.lblFinishTitle->Text(), "Kurulum Tamamlandı!");
  EXPECT_EQ(f.lblFinishDesc->Text(),
            "VelmorPay başarıyla kuruldu!\r\n\r\nKurulum klasörü: C:\\VelmorPay\r\n"
            "MariaDB servisi: ZuvevuVI (Port 3307)\r\nVeritabanı: zuvevuvi");
  EXPECT_EQ(f.lblInstallTitle->Text(), "Kurulum Tamamlandı!");
  EXPECT_EQ(f.lblInstallTitle->Font().color, 32768u);
  EXPECT_EQ(f.lblCurrentStep->Text(), "Güncelleme tamamlandı!");
  EXPECT_FALSE(f.btnBack->Visible() || f.btnCancel->Visible() || f.pbProgress->Visible());
  EXPECT_EQ(f.btnNext->Text(), "Bitir");
  EXPECT_TRUE(f.chkRunApp->Showing() && f.chkRunApp->Checked());

  h.fake.desktop_shell = true;
  f.btnNext->Click();
  EXPECT_TRUE(f.Closed());
  std::vector<std::string> journal = h.fake.Journal();
  EXPECT_EQ(journal.back(), "desktop shell open C:\\VelmorPay\\VelmorPay.exe | C:\\VelmorPay");
  h.form.reset();
  EXPECT_FALSE(h.fake.Exists(h.payload->dir));  // the extracted folder goes at exit
}

TEST(WizardEngineRun, UpdateEditionFinishTextsNameTheVersion) {
  struct Case {
    const char* exe;
    const char* finish_title;
    std::string desc;
  } cases[] = {
      {"VelmorPayUpdate-3.3.0.exe", "Tam Güncelleme Başarılı!",
       "VelmorPay tam olarak güncellendi!\r\n\r\nKurulum klasörü: C:\\VelmorPay\r\n"
       "Versiyon: 3.3.0"},
      {"VelmorPayDosyaUpdate-3.2.1.exe", "Güncelleme Başarılı!",
       "VelmorPay başarıyla güncellendi!\r\n\r\nKurulum klasörü: C:\\VelmorPay\r\n"
       "Versiyon: 3.2.1"},
      {"VelmorPayDosyaUpdate.exe", "Güncelleme Başarılı!",
       "VelmorPay başarıyla güncellendi!\r\n\r\nKurulum klasörü: C:\\VelmorPay\r\nVersiyon: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.exe);
    WizardHarness h;
    h.PrepareConfirmedUpdate();
    TfrmSetup& f = h.Create(c.exe);
    h.StartRun();
    ASSERT_TRUE(h.WaitRunEnd());
    ASSERT_EQ(f.CurrentPage(), 3) << h.Log().back();
    EXPECT_EQ(f.lblInstallTitle->Text(), "Güncelleme Tamamlandı!");
    EXPECT_EQ(f.lblFinishTitle->Text(), c.finish_title);
    EXPECT_EQ(f.lblFinishDesc->Text(), c.desc);
    // The installed archive was moved aside before the engine copied the new one.
    EXPECT_EQ(h.fake.ReadFile("C:\\VelmorPay\\resources\\old_app.asar"), "old");
    // "Bitir" without VelmorPay.exe in the folder closes without starting anything.
    h.fake.DeleteFile("C:\\VelmorPay\\VelmorPay.exe");
    f.btnNext->Click();
    EXPECT_TRUE(f.Closed());
    for (auto& line : h.fake.Journal()) EXPECT_EQ(line.rfind("shell open", 0), std::string::npos);
    EXPECT_TRUE(h.ui.boxes.size() == 1u);  // only the update question
  }
}

TEST(WizardEngineRun, EngineFailureShowsItsMessageOnTheFailureScreen) {
  WizardHarness h;
  h.fake.AddDir("C:\\VelmorPay\\Data\\zuvevuvi");
  h.fake.AddFile("C:\\VelmorPay\\VelmorPay.exe");
  h.AddExtracted("VelmorPay.exe");  // no resources\app.asar for the file update
  h.ui.answers = {TMsgResult::kYes};
  TfrmSetup& f = h.Create();
  h.StartRun();
  ASSERT_TRUE(h.WaitRunEnd());
  const std::string message =
      "Kaynak app.asar bulunamadı: " + h.payload->dir + "\\resources\\app.asar";
  EXPECT_EQ(h.Log().back(), "!!! HATA: " + message);
  EXPECT_EQ(f.lblCurrentStep->Text(), "HATA: " + message);
  EXPECT_EQ(f.lblCurrentStep->Font().color, 255u);
  EXPECT_EQ(f.lblInstallTitle->Text(), "Kurulum Basarısız!");
  EXPECT_EQ(f.pcPages->ActivePageIndex(), 2);
  EXPECT_EQ(f.CurrentPage(), 3);
  EXPECT_EQ(f.btnNext->Text(), "Kapat");
  EXPECT_FALSE(f.btnCancel->Visible());
  EXPECT_EQ(f.ExitCode(), kExitFailed);
}

TEST(WizardEngineRun, ClosingDuringTheEngineRunCancelsAndClosesWithoutAnOutcome) {
  WizardHarness h;
  h.PrepareConfirmedUpdate();
  // The engine's first pause (VelmorPay.exe does not end at once) waits
  // until the user has answered.
  h.fake.processes_running["VelmorPay.exe"] = {true, false};
  std::mutex mu;
  std::condition_variable cv;
  bool paused = false, answered = false;
  h.fake.on_sleep = [&](uint32_t) {
    std::unique_lock<std::mutex> l(mu);
    paused = true;
    cv.notify_all();
    // Wakes the window's loop below, which otherwise waits for posted work
    // that a pause never brings.
    h.ui.Post([] {});
    cv.wait(l, [&] { return answered; });
  };
  TfrmSetup& f = h.Create();
  h.StartRun();
  ASSERT_TRUE(h.ui.RunPostedUntil([&] {
    std::lock_guard<std::mutex> l(mu);
    return paused;
  }));
  h.ui.answers = {TMsgResult::kYes};
  f.Close();
  EXPECT_FALSE(f.Closed());
  EXPECT_EQ(f.lblCurrentStep->Text(), "İptal ediliyor, lütfen bekleyin...");
  {
    std::lock_guard<std::mutex> l(mu);
    answered = true;
    cv.notify_all();
  }
  ASSERT_TRUE(h.ui.RunPostedUntil([&] { return f.Closed(); }));
  EXPECT_EQ(f.ExitCode(), kExitCancelled);
  EXPECT_EQ(h.Log().back(), "!!! HATA: Kullanıcı tarafından iptal edildi");
  EXPECT_EQ(f.CurrentPage(), 2);  // neither the finish page nor the failure screen
  EXPECT_EQ(f.lblInstallTitle->Text(), "Kuruluyor...");
  EXPECT_FALSE(f.btnNext->Visible());
  // The archive was not copied: the run stopped before the copy step.
  EXPECT_EQ(h.fake.ReadFile("C:\\VelmorPay\\resources\\app.asar"), "old");
}

}  // namespace
}  // namespace velmor
