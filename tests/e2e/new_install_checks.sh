# Checks of a finished new installation with all options, on the drive
# letter given (sourced after lib.sh). In the expected texts {L} stands for
# the drive letter.

with_drive() { sed "s/{L}/$1/g; s/{l}/${1,,}/g"; }

# The host folder behind a drive letter of the prefix.
drive_root() { readlink -f "$WINEPREFIX/dosdevices/${1,,}:"; }

# The log on screen: all the numbered steps with their chief lines, in order;
# nothing failed; the password shown only as asterisks.
check_new_install_log() {
  local memo=$1 L=$2
  with_drive "$L" <<'EOF' | expect_lines_in_order "$memo"
Payload çıkartılıyor...
~ ^Payload OK: C:\\users\\[^\\]+\\Temp\\VelmorPaySetup_[0-9]{14}_[0-9a-f]{16}$
========================================
VelmorPay Kurulum
Hedef: {L}:\VelmorPay
Mod: YENİ KURULUM
========================================

{H_STOP_PROCESSES}
  > net stop VelmorService
  > taskkill /F /IM VelmorServer.exe
  > taskkill /F /IM VelmorPay.exe
  > taskkill /F /IM Baskio.exe
  > taskkill /F /IM electron.exe
  > taskkill /F /IM node.exe
  > taskkill /F /IM VelmorServer.exe
  OK
{H_COPY_FILES}
~ ^  Kaynak: C:\\users\\[^\\]+\\Temp\\VelmorPaySetup_[0-9]{14}_[0-9a-f]{16}$
  OK
{H_CREATE_FOLDERS}
  OK
{H_WRITE_MY_INI}
  OK
{H_WRITE_DB_CONFIG}
  OK
{H_INIT_DATABASE}
  mariadb-install-db.exe kullaniliyor...
  > mariadb-install-db.exe --datadir="{L}:\VelmorPay\Data" --password=***
  OK
{H_INSTALL_DB_SERVICE}
  > net stop ZuvevuVI
  > sc delete ZuvevuVI
  mariadbd --install...
  > mariadbd.exe --install ZuvevuVI --defaults-file="{L}:\VelmorPay\mariadb\my.ini"
  Servis kaydı: ZuvevuVI (hesap: NT SERVICE\ZuvevuVI, komut: "{L}:\VelmorPay\mariadb\bin\mariadbd.exe" --defaults-file="{L}:\VelmorPay\mariadb\my.ini" ZuvevuVI)
  > sc config ZuvevuVI start= auto
  Servis başlatiliyor...
  > net start ZuvevuVI
  8sn bekleniyor...
  > sc query ZuvevuVI
  > mariadb.exe -h 127.0.0.1 -u root -P 3307 -p*** -e "SET SESSION sql_mode = IF(LOWER(TRIM(TRAILING '/' FROM REPLACE(@@datadir, CHAR(92), '/'))) = '{l}:/velmorpay/data', @@sql_mode, 'VELMOR_BASKA_SUNUCU')"
  OK - ZuvevuVI çalışıyor
{H_FIREWALL}
  > netsh advfirewall firewall delete rule name="ZuvevuVI"
  > netsh advfirewall firewall add rule name="ZuvevuVI" dir=in action=allow protocol=tcp localport=3307 remoteip=localsubnet profile=private,domain program="{L}:\VelmorPay\mariadb\bin\mariadbd.exe"
  OK - Port 3307
{H_CREATE_DATABASE}
  > mariadb.exe -h 127.0.0.1 -u root -P 3307 -p*** -e "CREATE DATABASE IF NOT EXISTS zuvevuvi CHARACTER SET utf8mb4 COLLATE utf8mb4_turkish_ci;"
  SQL bulundu: {L}:\VelmorPay\scripts\init-database.sql
  Tablolar oluşturuluyor...
  > mariadb.exe -h 127.0.0.1 -u root -P 3307 -p*** --database=zuvevuvi -e "SOURCE {L}:/VelmorPay/scripts/init-database.sql"
  OK
{H_DEMO_DATA}
  > mariadb.exe -h 127.0.0.1 -u root -P 3307 -p*** --database=zuvevuvi -e "SOURCE {L}:/VelmorPay/scripts/transfer-demo.sql"
  OK
{H_REMOTE_ACCESS}
  > mariadb.exe -h 127.0.0.1 -u root -P 3307 -p*** -e "SOURCE {L}:/VelmorPay/mariadb/setup-remote.sql"
  OK
{H_SYNC_SERVICE}
  Eski servis durduruluyor...
  > net stop VelmorService
  VelmorServer.exe zorla kapatılıyor...
  > taskkill /F /IM VelmorServer.exe
  > taskkill /F /IM VelmorServer.exe
  > sc delete VelmorService
  VelmorServer install...
  > VelmorServer.exe /install
  net start VelmorService...
  > net start VelmorService
  > netsh advfirewall firewall delete rule name="VelmorSync"
  > netsh advfirewall firewall add rule name="VelmorSync" dir=in action=allow protocol=tcp localport=3001 remoteip=localsubnet profile=private,domain program="{L}:\VelmorPay\VelmorServis\VelmorServer.exe"
  > sc query VelmorService
  OK - VelmorSync çalışıyor, Port 3001
{H_SHORTCUTS}
  Desktop yolu: C:\users\Public\Desktop
  VelmorPay.lnk OK
  Baskio.lnk OK
  OK
{H_UNINSTALL_ENTRY}
  Uninstaller EXE OK: {L}:\VelmorPay\Uninstall VelmorPay.exe
  Registry OK
  OK

========================================
KURULUM BAŞARIYLA TAMAMLANDI
========================================
EOF
  [ "$(grep -cE '^\[[0-9]+/[0-9]+\] ' "$memo")" = "$NEW_INSTALL_HEADER_COUNT" ] ||
    fail "the log does not hold exactly $NEW_INSTALL_HEADER_COUNT numbered step headers"
  [ "$(tail -n 1 "$memo")" = "========================================" ] || fail "the log goes on after its closing banner"
  expect_no_line_matching "$memo" '^!!! HATA'
  expect_no_line_matching "$memo" "$PASSWORD"
}

# The installed tree: the payload's files, the generated files byte for
# byte, the data folder, and no left-over SQL scripts.
check_new_install_files() {
  local L=$1 tree=$2
  local dir
  dir=$(drive_root "$L")/VelmorPay
  with_drive "$L" <<'EOF' | expect_crlf_lines "$dir/mariadb/my.ini"
[mysqld]
datadir={L}:/VelmorPay/Data
port=3307
bind-address=0.0.0.0
character-set-server=utf8mb4
collation-server=utf8mb4_turkish_ci
innodb_buffer_pool_size=128M
max_connections=50
lower_case_table_names=1
skip-name-resolve
secure_file_priv={L}:/VelmorPay/mariadb/secure
[client]
port=3307
EOF
  expect_crlf_lines "$dir/db-config.json" <<EOF
{
  "mode": "standalone",
  "host": "127.0.0.1",
  "port": 3307,
  "user": "root",
  "password": "$PASSWORD",
  "database": "zuvevuvi",
  "connectionLimit": 10,
  "charset": "utf8mb4"
}
EOF
  local file
  for file in VelmorPay.exe Baskio.exe "Uninstall VelmorPay.exe" version.txt resources/app.asar \
              resources/app.asar.unpacked/build/Release/printer.node locales/tr.pak \
              mariadb/bin/mariadbd.exe VelmorServis/VelmorServer.exe Rapor/version.txt \
              scripts/init-database.sql; do
    expect_same "$tree/$file" "$dir/$file"
  done
  [ -d "$dir/Data/mysql" ] || fail "the data folder was not initialised"
  [ -d "$dir/mariadb/logs" ] && [ -d "$dir/logs" ] || fail "the log folders are missing"
  expect_no_path "$dir/Data/from-payload.txt"
  expect_no_path "$dir/scripts/transfer-demo.sql"
  expect_no_path "$dir/mariadb/setup-remote.sql"
}

# The programs the installer ran, their folders and the scripts they read.
check_new_install_journal() {
  local L=$1
  local client="\"$L:\\VelmorPay\\mariadb\\bin\\mariadb.exe\" -h 127.0.0.1 -u root -P 3307 -p$PASSWORD"
  journal_calls > "$WORK/calls.txt"
  with_drive "$L" <<EOF | expect_lines_in_order "$WORK/calls.txt"
"{L}:\\VelmorPay\\mariadb\\bin\\mariadb-install-db.exe" --datadir="{L}:\\VelmorPay\\Data" --password=$PASSWORD | {L}:\\VelmorPay\\mariadb\\bin
"{L}:\\VelmorPay\\mariadb\\bin\\mariadbd.exe" --install ZuvevuVI --defaults-file="{L}:\\VelmorPay\\mariadb\\my.ini" | {L}:\\VelmorPay\\mariadb\\bin
~ ^"{L}:\\\\VelmorPay\\\\mariadb\\\\bin\\\\mariadbd\\.exe" --defaults-file="{L}:\\\\VelmorPay\\\\mariadb\\\\my\\.ini" ZuvevuVI \\| 
$client -e "SET SESSION sql_mode = IF(LOWER(TRIM(TRAILING '/' FROM REPLACE(@@datadir, CHAR(92), '/'))) = '{l}:/velmorpay/data', @@sql_mode, 'VELMOR_BASKA_SUNUCU')" | {L}:\\VelmorPay\\mariadb\\bin
$client -e "CREATE DATABASE IF NOT EXISTS zuvevuvi CHARACTER SET utf8mb4 COLLATE utf8mb4_turkish_ci;" | {L}:\\VelmorPay\\mariadb\\bin
$client --database=zuvevuvi -e "SOURCE {L}:/VelmorPay/scripts/init-database.sql" | {L}:\\VelmorPay\\mariadb\\bin
$client --database=zuvevuvi -e "SOURCE {L}:/VelmorPay/scripts/transfer-demo.sql" | {L}:\\VelmorPay\\mariadb\\bin
$client -e "SOURCE {L}:/VelmorPay/mariadb/setup-remote.sql" | {L}:\\VelmorPay\\mariadb\\bin
EOF
  # Wine's TCP table names no owners: the server is asked for its data
  # folder.
  [ "$(wc -l < "$WORK/calls.txt")" = 8 ] || { cat "$WORK/calls.txt" >&2; fail "the installer ran other programs too"; }
  grep -q '^service-running: ZuvevuVI$' "$C/velmor-journal.log" || fail "the ZuvevuVI service never ran"

  cmp -s <(journal_source "$L:/VelmorPay/scripts/init-database.sql") \
    "$E2E_SOURCE/tests/fixtures/init-database.sql" || fail "the client did not read the schema script"
  journal_source "$L:/VelmorPay/scripts/transfer-demo.sql" > "$WORK/demo.sql"
  expect_crlf_lines "$WORK/demo.sql" <<'EOF'
INSERT IGNORE INTO urunler (
  firma_id, sube_id, barkod, stok_kodu, urun_adi,
  birim, birim_kodu,
  satis_fiyati_1, satis_para_birimi_1,
  birim_satis_fiyati, satis_para_birimi, alis_para_birimi,
  ozelkod_1, ozelkod_2, ozelkod_3, ozelkod_4, ozelkod_5,
  alis_kdv_orani, satis_kdv_orani,
  aktif, olusturan, olusturma_tarihi, guncelleme_tarihi,
  urun_tipi, tartili_urun
) SELECT
  1, 1, sa.barkod, sa.barkod, sa.urun_adi,
  sa.birimi, sa.birim_kodu,
  sa.fiyati, 'TRY',
  sa.fiyati, 'TRY', 'TRY',
  sa.ozelkod_1, sa.ozelkod_2, sa.ozelkod_3, sa.ozelkod_4, sa.ozelkod_5,
  sa.alis_kdv_orani, sa.satis_kdv_orani,
  sa.aktif_mi, sa.created_by, sa.created_at, sa.updated_at,
  'normal', 'Normal'
FROM stok_arsiv sa WHERE sa.aktif_mi = 1;
EOF
  journal_source "$L:/VelmorPay/mariadb/setup-remote.sql" > "$WORK/remote.sql"
  expect_crlf_lines "$WORK/remote.sql" <<EOF
CREATE USER IF NOT EXISTS 'root'@'%' IDENTIFIED BY '$PASSWORD';
GRANT ALL PRIVILEGES ON *.* TO 'root'@'%' WITH GRANT OPTION;
CREATE USER IF NOT EXISTS 'root'@'192.168.%' IDENTIFIED BY '$PASSWORD';
GRANT ALL PRIVILEGES ON *.* TO 'root'@'192.168.%' WITH GRANT OPTION;
CREATE USER IF NOT EXISTS 'root'@'10.%' IDENTIFIED BY '$PASSWORD';
GRANT ALL PRIVILEGES ON *.* TO 'root'@'10.%' WITH GRANT OPTION;
CREATE USER IF NOT EXISTS 'root'@'172.%' IDENTIFIED BY '$PASSWORD';
GRANT ALL PRIVILEGES ON *.* TO 'root'@'172.%' WITH GRANT OPTION;
FLUSH PRIVILEGES;
EOF

  local server_log
  server_log=$(drive_root "$L")/VelmorPay/VelmorServis/VelmorServer.log
  with_drive "$L" <<'EOF' | expect_lines_in_order "$server_log"
"{L}:\VelmorPay\VelmorServis\VelmorServer.exe" /install | {L}:\VelmorPay\VelmorServis
~ ^"{L}:\\VelmorPay\\VelmorServis\\VelmorServer\.exe" /service \| 
EOF
}

# A service is registered with this command line, starts automatically and
# runs now. One that is still starting (START_PENDING: "net start" returns
# before the service's program reports) is given up to 30 s, as long as the
# installer's own check waits; a stopped one fails at once.
expect_service() {
  local name=$1 image=$2 out i
  out=$(win reg query "HKLM\\System\\CurrentControlSet\\Services\\$name" | tr -d '\r')
  grep -Fxq "    ImagePath    REG_SZ    $image" <<<"$out" || fail "service $name: $out"
  grep -Fxq "    Start    REG_DWORD    0x2" <<<"$out" || fail "service $name does not start automatically"
  for i in $(seq 30); do
    out=$(win sc query "$name" | tr -d '\r')
    grep -Eq 'STATE +: 2 +START_PENDING' <<<"$out" || break
    sleep 1
  done
  grep -Eq 'STATE +: 4 +RUNNING' <<<"$out" || fail "service $name is not running: $out"
}

# The two services, the sync port, the uninstall entry in the 32-bit view
# only, and the two shortcuts on the all-users desktop.
check_services_and_entry() {
  local L=$1
  expect_service ZuvevuVI "\"$L:\\VelmorPay\\mariadb\\bin\\mariadbd.exe\" --defaults-file=\"$L:\\VelmorPay\\mariadb\\my.ini\" ZuvevuVI"
  expect_service VelmorService "\"$L:\\VelmorPay\\VelmorServis\\VelmorServer.exe\" /service"
  timeout 10 bash -c 'exec 3<>/dev/tcp/127.0.0.1/3001' 2>/dev/null || fail "nothing listens on port 3001"

  local key='HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\VelmorPay'
  win reg query "$key" /reg:32 | tr -d '\r' | grep -E '^    [A-Za-z]+ ' | sort > "$WORK/entry.txt"
  with_drive "$L" <<'EOF' | sort | diff - "$WORK/entry.txt" >&2 || fail "the uninstall entry differs"
    DisplayName    REG_SZ    VelmorPay
    DisplayVersion    REG_SZ    3.2.0
    Publisher    REG_SZ    VelmorPay
    InstallLocation    REG_SZ    {L}:\VelmorPay
    UninstallString    REG_SZ    "{L}:\VelmorPay\Uninstall VelmorPay.exe"
    QuietUninstallString    REG_SZ    "{L}:\VelmorPay\Uninstall VelmorPay.exe" /VERYSILENT /SUPPRESSMSGBOXES
    NoModify    REG_DWORD    0x1
    NoRepair    REG_DWORD    0x1
    DisplayIcon    REG_SZ    {L}:\VelmorPay\VelmorPay.exe,0
EOF
  if win reg query "$key" /reg:64 >/dev/null 2>&1; then fail "the uninstall entry is in the 64-bit view"; fi

  local desktop=$C/users/Public/Desktop name
  for name in VelmorPay Baskio; do
    expect_file "$desktop/$name.lnk"
    strings "$desktop/$name.lnk" | grep -Fxq "$L:\\VelmorPay\\$name.exe" || fail "$name.lnk does not point at $name.exe"
    strings -el "$desktop/$name.lnk" | grep -Fxq "$L:\\VelmorPay" || fail "$name.lnk has the wrong working folder"
    strings -el "$desktop/$name.lnk" | grep -Fxq "$name" || fail "$name.lnk has the wrong description"
  done
}
