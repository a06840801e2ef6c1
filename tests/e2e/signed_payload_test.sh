#!/bin/bash
# What a signature lets the installer unpack, with installers signed by
# osslsigncode, one run after another in one prefix (each run silent, its
# exit code read by the UI driver):
#   - a signed installer whose certificate table was enlarged to carry
#     another archive and trailer (the padding of CVE-2013-3900): the
#     signature still verifies, the installer refuses the file (1603);
#   - the installer built with VELMOR_SIGNER_SHA256 (VelmorPaySetupPinned,
#     the test publisher of tests/fixtures/signing): unsigned, signed by a
#     certificate made for this run, and signed by the publisher but with an
#     unsigned uninstaller in its payload are refused (1603); signed by the
#     publisher with the publisher's uninstaller it installs (0), and that
#     signed uninstaller is what lands in the installation folder.
# Nothing of a refused installer is installed. Wine 8's WinVerifyTrust
# accepts a signature whose chain ends in a root it does not know (a
# self-made certificate): here "valid" means a signature whose hash holds.
source "$(dirname "$0")/lib.sh"
e2e_begin signed_payload

PINNED_EXE=$E2E_WIN_BUILD/src/wizard/VelmorPaySetupPinned.exe
FIXTURE=$E2E_SOURCE/tests/fixtures/signing
[ -e "$PINNED_EXE" ] || fail "missing: $PINNED_EXE (build the target e2e_windows_programs)"
"$(dirname "$0")/lay_out_tree.sh" "$WORK/tree" v320
logs=$C/logs
mkdir -p "$logs"
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Another Signer" \
  -keyout "$WORK/other_key.pem" -out "$WORK/other_cert.pem" 2>/dev/null ||
  fail "openssl could not make a certificate"
other_sha256=$(openssl x509 -in "$WORK/other_cert.pem" -outform DER | sha256sum | cut -d' ' -f1)

# sign IN OUT [publisher|other]
sign() {
  local key=$FIXTURE/publisher_key.pem cert=$FIXTURE/publisher_cert.pem
  if [ "${3:-publisher}" = other ]; then key=$WORK/other_key.pem cert=$WORK/other_cert.pem; fi
  rm -f "$2"
  osslsigncode sign -certs "$cert" -key "$key" -n VelmorPay -in "$1" -out "$2" >/dev/null ||
    fail "osslsigncode could not sign $1"
}

# run_silent NAME EXIT: runs C:\dist\NAME silently into C:\Kasa\VelmorPay
# with its log in C:\logs\NAME.log and expects the exit code.
run_silent() {
  printf 'start-process "C:\\dist\\%s /VERYSILENT /SUPPRESSMSGBOXES /DIR=\\"C:\\Kasa\\VelmorPay\\" /NODEMO /NOSYNC /LOG=C:\\logs\\%s.log"\nexpect-exit %s 900000\n' \
    "$1" "$1" "$2" | "$WINE" "$DRIVER_EXE" - >"$WORK/run.out" 2>&1 ||
    { cat "$WORK/run.out" "$logs/$1.log" >&2 || true; fail "$1 did not end with exit code $2"; }
}

# expect_refused NAME LINE: the run of NAME logged LINE as its payload
# failure, ended with 1603 and installed nothing.
expect_refused() {
  tr -d '\r' < "$logs/$1.log" | grep -Fxq -- "!!! PAYLOAD HATASI: $2" ||
    { cat "$logs/$1.log" >&2; fail "the log of $1 lacks the refusal"; }
  tr -d '\r' < "$logs/$1.log" | tail -n 1 | grep -Fxq "Çıkış kodu: 1603" || fail "$1 did not log 1603"
  expect_no_path "$C/Kasa"
}

log "a signed installer whose certificate table carries another payload"
mkdir -p "$WORK/evil"
cp "$E2E_WIN_BUILD/tests/e2e/e2e-planted-program.exe" "$WORK/evil/VelmorPay.exe"
(cd "$WORK/evil" && zip -q -r "$WORK/evil.zip" .)
"$E2E_PACK" build --stub "$SETUP_EXE" --dir "$WORK/tree" -o "$WORK/plain.exe" >/dev/null
sign "$WORK/plain.exe" "$WORK/signed.exe"
python3 - "$WORK/signed.exe" "$WORK/evil.zip" "$C/dist/Padded.exe" <<'PY'
import sys
body = bytearray(open(sys.argv[1], "rb").read())
evil = open(sys.argv[2], "rb").read()
pe = int.from_bytes(body[0x3C:0x40], "little")
magic = int.from_bytes(body[pe + 24:pe + 26], "little")
entry = pe + 24 + (112 if magic == 0x20B else 96) + 8 * 4
table = int.from_bytes(body[entry:entry + 4], "little")
smuggled = evil + len(evil).to_bytes(8, "little") + b"VMPAYZIP"
body += bytes((8 - len(smuggled) % 8) % 8) + smuggled
grown = (len(body) - table).to_bytes(4, "little")
body[entry + 4:entry + 8] = grown
body[table:table + 4] = grown
open(sys.argv[3], "wb").write(body)
PY
osslsigncode verify -CAfile "$FIXTURE/publisher_cert.pem" -in "$C/dist/Padded.exe" >/dev/null ||
  fail "osslsigncode no longer takes the padded signature, so this case tests nothing"
mv "$C/dist/Padded.exe" "$C/dist/VelmorPaySetup.exe"
run_silent VelmorPaySetup.exe 1603
mv "$logs/VelmorPaySetup.exe.log" "$logs/padded.log"
expect_refused padded "Kurulum dosyasının imza tablosu geçersiz (imzanın arkasında fazladan bayt var): dosya imzalandıktan sonra değiştirilmiş olabilir, hiçbir şey çıkartılmadı. Lütfen kurulum dosyasını yeniden indirin."

tail_of_pinned_refusal="Bu kurulum yalnızca yayıncının geçerli imzasıyla açılır; hiçbir şey çıkartılmadı. Lütfen kurulum dosyasını yayıncının kendisinden yeniden indirin."
"$E2E_PACK" build --stub "$PINNED_EXE" --dir "$WORK/tree" -o "$WORK/pinned.exe" >/dev/null

log "a build that names its publisher: unsigned"
cp "$WORK/pinned.exe" "$C/dist/Unsigned.exe"
run_silent Unsigned.exe 1603
expect_refused Unsigned.exe "Kurulum dosyası imzasız. $tail_of_pinned_refusal"

log "a build that names its publisher: signed by another certificate"
sign "$WORK/pinned.exe" "$C/dist/Foreign.exe" other
run_silent Foreign.exe 1603
expect_refused Foreign.exe "Kurulum dosyası başka bir yayıncının sertifikasıyla imzalanmış (SHA-256: $other_sha256). $tail_of_pinned_refusal"

log "a build that names its publisher: signed, but its uninstaller is not"
sign "$WORK/pinned.exe" "$C/dist/UnsignedUninstaller.exe"
run_silent UnsignedUninstaller.exe 1603
expect_refused UnsignedUninstaller.exe "Paketteki kaldırma programı (Uninstall VelmorPay.exe) imzasız. Yayıncının imzasını taşıyan bir kurulum, kaldırma programını da bu imzayla getirmelidir; hiçbir şey kurulmadı."

log "a build that names its publisher: installer and uninstaller signed by it"
sign "$WORK/tree/Uninstall VelmorPay.exe" "$WORK/uninstall-signed.exe"
cp "$WORK/uninstall-signed.exe" "$WORK/tree/Uninstall VelmorPay.exe"
"$E2E_PACK" build --stub "$PINNED_EXE" --dir "$WORK/tree" -o "$WORK/pinned.exe" >/dev/null
sign "$WORK/pinned.exe" "$C/dist/VelmorPaySetup.exe"
run_silent VelmorPaySetup.exe 0
tr -d '\r' < "$logs/VelmorPaySetup.exe.log" | grep -Fxq "Kurulum dosyasinin imzasi dogrulandi" ||
  fail "the publisher's installer did not log its signature"
expect_same "$WORK/uninstall-signed.exe" "$C/Kasa/VelmorPay/Uninstall VelmorPay.exe"
log "ok"
