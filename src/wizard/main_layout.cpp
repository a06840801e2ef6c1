// The controls of the wizard window with their places, sizes, colours, fonts
// and initial texts. Positions are pixels (left, top) inside the parent.
#include "engine/installer_name.h"
#include "wizard/colors.h"
#include "wizard/uMain.h"

namespace velmor {

using namespace ui;

namespace {

TFont Px(int height, bool bold = false, TColor color = kClWindowText,
           const char* face = "Segoe UI") {
  return TFont{face, height, bold, color};
}

// A label at a place, sized to its text.
TLabel* PlaceLabel(TLabel* label, int left, int top, const TFont& font, const std::string& text) {
  label->SetBounds(left, top, 0, 0);
  label->SetFont(font);
  label->SetText(text);
  return label;
}

TShape* PlaceShape(TShape* shape, int left, int top, int width, int height) {
  shape->SetBounds(left, top, width, height);
  return shape;
}

// A check box with its caption, checked.
TCheckBox* PlaceCheck(TCheckBox* box, int left, int top, int width, int height, int font_height,
                      const std::string& caption) {
  box->SetBounds(left, top, width, height);
  box->SetFont(Px(font_height, false, kOptionText));
  box->SetText(caption);
  box->SetChecked(true);
  return box;
}

TButton* PlaceButton(TButton* button, int left, const std::string& caption) {
  button->SetBounds(left, 9, 80, 30);
  button->SetFont(Px(16));
  button->SetText(caption);
  return button;
}

}  // namespace

void TfrmSetup::CreateControls() {
  SetBounds(0, 0, 720, 480);
  SetColor(kWhite);
  SetFont(Px(12));
  SetText("VelmorPay Kurulum");
  CreateFrame();
  CreateWelcomePage();
  CreateSettingsPage();
  CreateInstallPage();
  CreateFinishPage();
  Realign();
}

// The sidebar with the product name, the step indicator and the version, and
// the content area with the page area and the button bar.
void TfrmSetup::CreateFrame() {
  pnlSidebar = Add<TPanel>("pnlSidebar", nullptr);
  pnlSidebar->SetAlign(TAlign::kLeft);
  pnlSidebar->SetBounds(0, 0, 210, 480);
  pnlSidebar->SetColor(kSidebar);

  lblAppName = Add<TLabel>("lblAppName", pnlSidebar);
  PlaceLabel(lblAppName, 15, 19, Px(27, true, kWhite), "VelmorPay");
  lblAppName->SetFixedSize(178, 81);
  lblAppName->SetCentered(true);
  lblAppName->SetWordWrap(true);
  lblAppDesc = Add<TLabel>("lblAppDesc", pnlSidebar);
  PlaceLabel(lblAppDesc, 24, 106, Px(16, false, kSidebarText), "Kurulum Sihirbazi");

  const int shape_tops[4] = {160, 204, 238, 274};
  const int label_tops[4] = {156, 196, 230, 266};
  const char* step_texts[4] = {"Hoş Geldiniz", "Ayarlar", "Kurulum", "Tamamlandı"};
  for (int i = 0; i < 4; ++i) {
    std::string n = std::to_string(i);
    shpStep[i] = Add<TShape>("shpStep" + n, pnlSidebar, TShapeKind::kCircle);
    PlaceShape(shpStep[i], 24, shape_tops[i], 8, 8);
    lblStep[i] = Add<TLabel>("lblStep" + n, pnlSidebar);
    PlaceLabel(lblStep[i], 42, label_tops[i], Px(16), step_texts[i]);
  }
  lblStep[1]->SetColor(kStep1Back);

  lblVersion = Add<TLabel>("lblVersion", pnlSidebar);
  // The default version; FormCreate puts the payload's or the file name's
  // in its place when there is one.
  PlaceLabel(lblVersion, 24, 447, Px(16, false, kSidebarText),
             std::string("v") + kDefaultProductVersion);

  pnlContent = Add<TPanel>("pnlContent", nullptr);
  pnlContent->SetAlign(TAlign::kClient);
  pnlContent->SetColor(kWhite);
  shpAccent = Add<TShape>("shpAccent", pnlContent, TShapeKind::kRectangle);
  shpAccent->SetAlign(TAlign::kTop);
  PlaceShape(shpAccent, 0, 0, 510, 3)->SetFill(kAccent);

  pnlButtons = Add<TPanel>("pnlButtons", pnlContent);
  pnlButtons->SetAlign(TAlign::kBottom);
  pnlButtons->SetBounds(0, 430, 510, 50);
  pnlButtons->SetColor(kButtonBar);
  pbProgress = Add<TProgressBar>("pbProgress", pnlButtons);
  pbProgress->SetBounds(16, 15, 217, 20);
  pbProgress->SetVisible(false);
  btnBack = PlaceButton(Add<TButton>("btnBack", pnlButtons), 248, "< Geri");
  btnBack->SetVisible(false);
  btnNext = PlaceButton(Add<TButton>("btnNext", pnlButtons), 334, "İleri >");
  btnCancel = PlaceButton(Add<TButton>("btnCancel", pnlButtons), 419, "İptal");
  btnBack->OnClick = [this] { btnBackClick(); };
  btnNext->OnClick = [this] { btnNextClick(); };
  btnCancel->OnClick = [this] { btnCancelClick(); };

  pcPages = Add<TPageControl>("pcPages", pnlContent);
  pcPages->SetAlign(TAlign::kClient);
  tsWelcome = AddPage("tsWelcome", pcPages);
  tsSettings = AddPage("tsSettings", pcPages);
  tsInstall = AddPage("tsInstall", pcPages);
  tsFinish = AddPage("tsFinish", pcPages);
}

void TfrmSetup::CreateWelcomePage() {
  lblWelcomeTitle = Add<TLabel>("lblWelcomeTitle", tsWelcome);
  PlaceLabel(lblWelcomeTitle, 15, 7, Px(21, true, kTitle),
             "VelmorPay Satis Sistemine\r\nHos Geldiniz!");
  lblWelcomeTitle->SetWordWrap(true);
  lblWelcomeDesc = Add<TLabel>("lblWelcomeDesc", tsWelcome);
  PlaceLabel(lblWelcomeDesc, 15, 119, Px(16, false, kBodyText),
             "Bu sihirbaz VelmorPay uygulamasını bilgisayarınıza kuracaktır.\r\n\r\n"
             "Kurulum sırasında yapılacak işlemler:\r\n\r\n"
             "   •  Uygulama ve veritabanı dosyalarının kurulumu\r\n"
             "   •  MariaDB servisi yapılandırması\r\n"
             "   •  Güvenlik duvarı ve ağ ayarları\r\n"
             "   •  Masaüstü kısayolu oluşturma");
  lblWelcomeDesc->SetFixedSize(442, 181);
  lblWelcomeDesc->SetWordWrap(true);
  lblWelcomeWarn = Add<TLabel>("lblWelcomeWarn", tsWelcome);
  PlaceLabel(lblWelcomeWarn, 15, 320, Px(16, true, kRed),
             "ÖNEMLİ: Devam etmeden önce açık VelmorPay uygulamalarını kapatınız. "
             "Yedek Almayı Unutmayınız.!");
  // Two lines in Segoe UI; three with a wider font (a substitute, larger
  // text settings): the label reaches down into the free space below it,
  // so that "Yedek Almayı Unutmayınız" is never cut off.
  lblWelcomeWarn->SetFixedSize(480, 90);
  lblWelcomeWarn->SetWordWrap(true);
  // The uninstall edition's choice to delete the data; hidden otherwise.
  chkRemoveData = PlaceCheck(Add<TCheckBox>("chkRemoveData", tsWelcome), 15, 305, 480, 28, 16, "");
  chkRemoveData->SetChecked(false);
  chkRemoveData->SetVisible(false);
}

void TfrmSetup::CreateSettingsPage() {
  lblSettingsTitle = Add<TLabel>("lblSettingsTitle", tsSettings);
  PlaceLabel(lblSettingsTitle, 12, 12, Px(19, true, kTitle), "Kurulum Ayarları");
  lblDiskCaption = Add<TLabel>("lblDiskCaption", tsSettings);
  PlaceLabel(lblDiskCaption, 12, 54, Px(16, true, kCaptionText),
             "Kurulum Diskini Seçiniz Mümkünse D:\\ Sürücüsüne Kurunuz .");
  cbDrive = Add<TComboBox>("cbDrive", tsSettings);
  cbDrive->SetBounds(12, 81, 277, 24);
  cbDrive->SetFont(Px(16));
  cbDrive->OnChange = [this] { cbDriveChange(); };
  lblDriveInfo = Add<TLabel>("lblDriveInfo", tsSettings);
  PlaceLabel(lblDriveInfo, 313, 86, Px(16, false, kGrey), "...");
  lblUpdateWarn = Add<TLabel>("lblUpdateWarn", tsSettings);
  PlaceLabel(lblUpdateWarn, 26, 136, Px(11, true, kWarnOrange), "");
  lblUpdateWarn->SetFixedSize(480, 30);
  lblUpdateWarn->SetWordWrap(true);
  lblUpdateWarn->SetVisible(false);
  shpDivider = Add<TShape>("shpDivider", tsSettings, TShapeKind::kRectangle);
  PlaceShape(shpDivider, 19, 169, 480, 5)->SetFill(kDivider);
  lblOptionsCaption = Add<TLabel>("lblOptionsCaption", tsSettings);
  PlaceLabel(lblOptionsCaption, 19, 173, Px(19, true, kCaptionText), "Seçenekler:");
  CreateOptionBoxes();
}

// A box for each option, in the table's order, at its row; checked as the
// option's default.
void TfrmSetup::CreateOptionBoxes() {
  for (const TOptionRow& row : OptionTable()) {
    const TOptionBox& place = row.box;
    TCheckBox* box = PlaceCheck(Add<TCheckBox>(place.name, tsSettings), 19, place.top, 465,
                                place.height, 19, place.caption);
    box->SetChecked(row.on_by_default);
    chkOptions[static_cast<size_t>(row.id)] = box;
  }
}

void TfrmSetup::CreateInstallPage() {
  lblInstallTitle = Add<TLabel>("lblInstallTitle", tsInstall);
  PlaceLabel(lblInstallTitle, 18, 20, Px(19, true, kTitle), "Kuruluyor...");
  lblCurrentStep = Add<TLabel>("lblCurrentStep", tsInstall);
  PlaceLabel(lblCurrentStep, 18, 52, Px(16, false, kBodyText), "Hazırlanıyor...");
  memoLog = Add<TMemo>("memoLog", tsInstall);
  memoLog->SetBounds(16, 80, 478, 310);
  memoLog->SetColor(kButtonBar);
  memoLog->SetFont(Px(16, false, kOptionText, "Consolas"));
}

void TfrmSetup::CreateFinishPage() {
  lblFinishTitle = Add<TLabel>("lblFinishTitle", tsFinish);
  PlaceLabel(lblFinishTitle, 76, 10, Px(19, true, kGreen), "Kurulum Tamamlandı!");
  lblFinishDesc = Add<TLabel>("lblFinishDesc", tsFinish);
  PlaceLabel(lblFinishDesc, 52, 98, Px(13, false, kBodyText), "");
  lblFinishDesc->SetFixedSize(398, 167);
  lblFinishDesc->SetWordWrap(true);
  chkRunApp = PlaceCheck(Add<TCheckBox>("chkRunApp", tsFinish), 68, 326, 355, 35, 16,
                         "VelmorPay uygulamasını başlat");
}

}  // namespace velmor
