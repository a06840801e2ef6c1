// The names under which VelmorPay is known on the till: its services, the
// programs and files the installer looks for in the installation folder,
// its firewall rules and its uninstall entry.
#pragma once

namespace velmor {

// The database server's service and firewall rule.
inline constexpr char kDbServiceName[] = "ZuvevuVI";
// The sync service (registered by VelmorServer.exe /install) and its rule.
inline constexpr char kSyncServiceName[] = "VelmorService";
inline constexpr char kSyncFirewallRule[] = "VelmorSync";

// Files of an installation, relative to its folder.
inline constexpr char kAppExeName[] = "VelmorPay.exe";
inline constexpr char kAppArchivePath[] = "resources\\app.asar";
inline constexpr char kSyncProgramPath[] = "VelmorServis\\VelmorServer.exe";
inline constexpr char kUninstallerName[] = "Uninstall VelmorPay.exe";
// The database's own data folder, below the installation's Data folder.
inline constexpr char kDatabaseFolder[] = "zuvevuvi";

// The uninstall entry, under HKEY_LOCAL_MACHINE in the 32-bit view.
inline constexpr char kUninstallKey[] =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\VelmorPay";
// The switches of a run without questions, as the entry's
// QuietUninstallString gives them to the uninstaller.
inline constexpr char kQuietSwitches[] = "/VERYSILENT /SUPPRESSMSGBOXES";

}  // namespace velmor
