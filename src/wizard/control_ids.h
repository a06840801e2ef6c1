// Stable identifiers of the wizard's controls. The Win32 back end gives each
// native control its identifier (and containers their name as window text),
// so that tools driving the window can find a control by name.
#pragma once

#include <string_view>

#include "engine/setup_options.h"

namespace velmor {

// The window class of the wizard's main window.
inline constexpr wchar_t kWizardWindowClass[] = L"TfrmSetup";

struct ControlIdEntry {
  std::string_view name;
  int id;
};

inline constexpr ControlIdEntry kControlIds[] = {
    {"pnlSidebar", 1001}, {"lblAppName", 1002}, {"lblAppDesc", 1003},
    {"shpStep0", 1004}, {"lblStep0", 1005}, {"shpStep1", 1006}, {"lblStep1", 1007},
    {"shpStep2", 1008}, {"lblStep2", 1009}, {"shpStep3", 1010}, {"lblStep3", 1011},
    {"lblVersion", 1012}, {"pnlContent", 1020}, {"shpAccent", 1021}, {"pnlButtons", 1022},
    {"pbProgress", 1023}, {"btnBack", 1024}, {"btnNext", 1025}, {"btnCancel", 1026},
    {"pcPages", 1030}, {"tsWelcome", 1031}, {"tsSettings", 1032}, {"tsInstall", 1033},
    {"tsFinish", 1034}, {"lblWelcomeTitle", 1040}, {"lblWelcomeDesc", 1041},
    {"lblWelcomeWarn", 1042}, {"lblSettingsTitle", 1050}, {"lblDiskCaption", 1051},
    {"cbDrive", 1052}, {"lblDriveInfo", 1053}, {"lblUpdateWarn", 1054}, {"shpDivider", 1055},
    {"lblOptionsCaption", 1056},
    // 1057 to 1061: the options' boxes (setup_options).
    {"lblInstallTitle", 1070}, {"lblCurrentStep", 1071}, {"memoLog", 1072},
    {"lblFinishTitle", 1080}, {"lblFinishDesc", 1081}, {"chkRunApp", 1082},
    {"pnlSilent", 1090}, {"lblSilentStep", 1091}, {"pbSilent", 1092},
    {"chkRemoveData", 1100},
};

// The identifier of the named control, or 0 for an unknown name.
constexpr int ControlIdOf(std::string_view name) {
  for (const ControlIdEntry& e : kControlIds) {
    if (e.name == name) return e.id;
  }
  for (const TOptionRow& row : OptionTable()) {
    if (row.box.name == name) return row.box.control_id;
  }
  return 0;
}

}  // namespace velmor
