// The Authenticode check of the running installer: WinVerifyTrust on the
// handle the platform keeps on its own file, so that the signature checked
// belongs to the bytes the payload is read from.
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

}  // namespace

// WINTRUST_ACTION_GENERIC_VERIFY_V2 on the file handle, with no window and
// no revocation check over the network (a till is often offline).
SignatureState Win32Platform::VerifyOwnSignature(uint32_t* code) {
  std::wstring path = Wide(ExePath());
  HANDLE own = OwnExecutableHandle(ExePath());
  if (own == INVALID_HANDLE_VALUE) {
    if (code) *code = GetLastError();
    return SignatureState::kNotTrusted;
  }
  WINTRUST_FILE_INFO file{};
  file.cbStruct = sizeof file;
  file.pcwszFilePath = path.c_str();
  file.hFile = own;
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
  data.dwStateAction = WTD_STATEACTION_CLOSE;
  WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
  if (code) *code = static_cast<uint32_t>(answer);
  return StateOf(answer);
}

}  // namespace velmor
