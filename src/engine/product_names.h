// The names under which VelmorPay is known on the till: its services and
// their ports, the programs and files the installer looks for in the
// installation folder, the processes a run ends, its firewall rules and its
// uninstall entry. Every part of the installer that needs one of them takes
// it from here.
#pragma once

#include <cstdint>

namespace velmor {

// The product's name as Windows lists it among the installed programs, and
// the name of its folder on the drive the shop picks.
inline constexpr char kProductName[] = "VelmorPay";

// The database server's service (also the name of its firewall rule), its
// program and its port.
inline constexpr char kDbServiceName[] = "ZuvevuVI";
inline constexpr char kDbServerImage[] = "mariadbd.exe";
inline constexpr uint16_t kDbPort = 3307;
// The database's command-line client.
inline constexpr char kDbClientImage[] = "mariadb.exe";
// The sync service (registered by VelmorServer.exe /install), its program,
// its port and its firewall rule.
inline constexpr char kSyncServiceName[] = "VelmorService";
inline constexpr char kSyncServerImage[] = "VelmorServer.exe";
inline constexpr uint16_t kSyncPort = 3001;
inline constexpr char kSyncFirewallRule[] = "VelmorSync";

// The application's programs that a run ends before it replaces files,
// in the order they are ended: the application, the printer agent and the
// runtimes the application may have left running.
inline constexpr const char* kAppImages[] = {"VelmorPay.exe", "Baskio.exe", "electron.exe",
                                             "node.exe"};
// The programs that get a desktop shortcut "<name>.lnk" for InstallDir\<name>.exe.
inline constexpr const char* kShortcutPrograms[] = {"VelmorPay", "Baskio"};

// Files of an installation, relative to its folder.
inline constexpr char kAppExeName[] = "VelmorPay.exe";
// The application's archive; its unpacked part is the folder of the same
// name with kUnpackedSuffix. The update edition keeps the previous one as
// kPreviousArchivePath.
inline constexpr char kAppArchivePath[] = "resources\\app.asar";
inline constexpr char kPreviousArchivePath[] = "resources\\old_app.asar";
inline constexpr char kUnpackedSuffix[] = ".unpacked";
// The sync service's folder, which holds kSyncServerImage.
inline constexpr char kSyncFolderName[] = "VelmorServis";
inline constexpr char kUninstallerName[] = "Uninstall VelmorPay.exe";
// The application's database; the server keeps it in the folder of the
// same name below the installation's Data folder.
inline constexpr char kDatabaseName[] = "zuvevuvi";
// The folder below the installation folder that holds the database's
// backups, one file kDatabaseName_<yyyymmdd>_<hhnnss>.sql.gz each.
inline constexpr char kBackupFolderName[] = "Yedekler";

// A new installation's marks: the installation folder holds the first
// from the moment the folder is made until the last step has ended (an
// installation cut short is finished as a new one); the Data folder holds
// the second once the server's initialisation tool has ended well.
inline constexpr char kUnfinishedInstallMark[] = "install.unfinished";
inline constexpr char kInitialisedMark[] = "velmorpay-init.done";

// The uninstall entry, under HKEY_LOCAL_MACHINE in the 32-bit view.
inline constexpr char kUninstallKey[] =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\VelmorPay";
// The switches of a run without questions, as the entry's
// QuietUninstallString gives them to the uninstaller.
inline constexpr char kQuietSwitches[] = "/VERYSILENT /SUPPRESSMSGBOXES";

}  // namespace velmor
