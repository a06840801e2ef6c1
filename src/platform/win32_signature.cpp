// The Authenticode check of the running installer: WinVerifyTrust on the
// handle the platform keeps on its own file, so that the signature checked
// belongs to the bytes the payload is read from, and the signer's
// certificate as the provider read it. Also the same check of another file,
// and the running program's loaded image.
#include "platform/win32_platform.h"
#include "platform/win32_windows.h"

#include <softpub.h>
#include <wintrust.h>

#include "platform/win32_text.h"

namespace velmor {
namespace {

// What WinVerifyTrust's answer means for the installer. No signature (or
// a file the Authenticode provider does not take) is an unsigned build; a
// hash that does not match the file, or a certificate whose own signature
// does not hold, is a file changed after signing; anything else is a sound
// signature that this PC does not trust (an unknown root, an expired or
// revoked certificate, no way to check).
SignatureState StateOf(LONG answer) {
  switch (static_cast<HRESULT>(answer)) {
    case ERROR_SUCCESS:
      return SignatureState::kValid;
    case TRUST_E_NOSIGNATURE:
    case TRUST_E_SUBJECT_FORM_UNKNOWN:
    case TRUST_E_PROVIDER_UNKNOWN:
      return SignatureState::kUnsigned;
    case TRUST_E_BAD_DIGEST:
    case TRUST_E_CERT_SIGNATURE:
    case CRYPT_E_HASH_VALUE:
      return SignatureState::kBroken;
    default:
      return SignatureState::kNotTrusted;
  }
}

// The DER encoding of the certificate that signed the file whose check
// state is open; empty when the provider names none.
std::string SignerCertificate(HANDLE state) {
  auto WTHelperProvDataFromStateData = SystemFunction<decltype(&::WTHelperProvDataFromStateData)>(
      L"wintrust.dll", "WTHelperProvDataFromStateData");
  auto WTHelperGetProvSignerFromChain = SystemFunction<decltype(&::WTHelperGetProvSignerFromChain)>(
      L"wintrust.dll", "WTHelperGetProvSignerFromChain");
  auto WTHelperGetProvCertFromChain = SystemFunction<decltype(&::WTHelperGetProvCertFromChain)>(
      L"wintrust.dll", "WTHelperGetProvCertFromChain");
  if (!WTHelperProvDataFromStateData || !WTHelperGetProvSignerFromChain ||
      !WTHelperGetProvCertFromChain) {
    return {};
  }
  CRYPT_PROVIDER_DATA* provider = WTHelperProvDataFromStateData(state);
  CRYPT_PROVIDER_SGNR* signer =
      provider ? WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0) : nullptr;
  CRYPT_PROVIDER_CERT* cert = signer ? WTHelperGetProvCertFromChain(signer, 0) : nullptr;
  if (!cert || !cert->pCert || !cert->pCert->pbCertEncoded) return std::string();
  return std::string(reinterpret_cast<const char*>(cert->pCert->pbCertEncoded),
                     cert->pCert->cbCertEncoded);
}

// WINTRUST_ACTION_GENERIC_VERIFY_V2 on the file handle, with no window and
// no revocation check over the network (a till is often offline). The
// signer's certificate is read while the check's state is still open.
SignatureState VerifyHandle(const std::string& path, HANDLE handle, uint32_t* code,
                            std::string* signer_certificate) {
  std::wstring wide = Wide(path);
  WINTRUST_FILE_INFO file{};
  file.cbStruct = sizeof file;
  file.pcwszFilePath = wide.c_str();
  file.hFile = handle;
  WINTRUST_DATA data{};
  data.cbStruct = sizeof data;
  data.dwUIChoice = WTD_UI_NONE;
  data.fdwRevocationChecks = WTD_REVOKE_NONE;
  data.dwUnionChoice = WTD_CHOICE_FILE;
  data.pFile = &file;
  data.dwStateAction = WTD_STATEACTION_VERIFY;
  data.dwProvFlags = WTD_CACHE_ONLY_URL_RETRIEVAL;
  // WINTRUST.dll from the system folder only; without it nothing can be
  // said of the signature.
  auto WinVerifyTrust = SystemFunction<decltype(&::WinVerifyTrust)>(L"wintrust.dll", "WinVerifyTrust");
  if (!WinVerifyTrust) {
    if (code) *code = ERROR_MOD_NOT_FOUND;
    return SignatureState::kNotTrusted;
  }
  GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  LONG answer = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
  SignatureState state = StateOf(answer);
  if (state == SignatureState::kValid && signer_certificate) {
    *signer_certificate = SignerCertificate(data.hWVTStateData);
  }
  data.dwStateAction = WTD_STATEACTION_CLOSE;
  WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
  if (code) *code = static_cast<uint32_t>(answer);
  return state;
}

}  // namespace

SignatureState Win32Platform::VerifyOwnSignature(uint32_t* code, std::string* signer_certificate) {
  HANDLE own = OwnExecutableHandle(ExePath());
  if (own == INVALID_HANDLE_VALUE) {
    if (code) *code = GetLastError();
    return SignatureState::kNotTrusted;
  }
  return VerifyHandle(ExePath(), own, code, signer_certificate);
}

// Read sharing only: nobody writes the file between the check and its use.
SignatureState Win32Platform::VerifyFileSignature(const std::string& path, uint32_t* code,
                                                  std::string* signer_certificate) {
  HANDLE handle = CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    if (code) *code = GetLastError();
    return SignatureState::kNotTrusted;
  }
  SignatureState state = VerifyHandle(path, handle, code, signer_certificate);
  CloseHandle(handle);
  return state;
}

// The module of the process's program: its headers name SizeOfImage.
std::optional<LoadedImage> Win32Platform::OwnLoadedImage() {
  const auto* base = reinterpret_cast<const uint8_t*>(GetModuleHandleW(nullptr));
  if (!base) return std::nullopt;
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  return LoadedImage{base, nt->OptionalHeader.SizeOfImage};
}

}  // namespace velmor
