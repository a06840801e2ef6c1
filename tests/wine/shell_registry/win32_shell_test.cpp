// The Win32 shell link, COM and registry code on its own, against the real
// system: links read back through the shell, COM pairing, values read back
// in the 32-bit view and absent from the 64-bit one, and the system's texts
// for failures.
#include "platform/win32_windows.h"

#include <gtest/gtest.h>
#include <objbase.h>

#include <thread>

#include "platform/shell_impl.h"
#include "win32_read_back.h"

namespace velmor {
namespace {

// A folder with a blank and non-ASCII letters: UTF-8 must reach the system
// as the right UTF-16.
const char kFolder[] = "C:\\Kasa Şube\\VelmorPay";
const char kKey[] = "SOFTWARE\\VelmorPay Deneme\\Şube";

TEST(Win32Shell, ASavedLinkReadsBackItsFourProperties) {
  CreateDirectoryW(L"C:\\Kasa Şube", nullptr);
  CreateDirectoryW(Wide(kFolder).c_str(), nullptr);
  std::string target = std::string(kFolder) + "\\VelmorPay.exe";
  std::string link_path = std::string(kFolder) + "\\Kısayol.lnk";
  WriteTestFile(target, "MZ");
  WriteTestFile(link_path, "not a link, to be replaced");

  ComInit();
  {
    std::unique_ptr<ShellLink> link = NewShellLink();
    link->SetPath(target);
    link->SetWorkingDirectory(kFolder);
    link->SetDescription("VelmorPay Ödeme");
    link->SetIconLocation(target, 0);
    link->Save(link_path);
  }
  LinkProperties props = LoadLink(link_path);
  // What the removal reads to tell our shortcuts from others'.
  std::optional<std::string> read_back = ReadShellLinkTarget(link_path);
  std::optional<std::string> not_a_link = ReadShellLinkTarget(target);
  ComUninit();
  EXPECT_EQ(read_back, target);
  EXPECT_FALSE(not_a_link);

  EXPECT_EQ(props.target, target);
  EXPECT_EQ(props.work_dir, kFolder);
  EXPECT_EQ(props.description, "VelmorPay Ödeme");
  EXPECT_EQ(props.icon, target);
  EXPECT_EQ(props.icon_index, 0);
}

TEST(Win32Shell, WithoutComTheLinkObjectFailsWithTheSystemsText) {
  // A new thread has no COM: creating the object must fail and say why.
  std::thread([] {
    try {
      NewShellLink();
      ADD_FAILURE() << "the shell link object was created without COM";
    } catch (const OsError& e) {
      EXPECT_EQ(e.code(), static_cast<uint32_t>(CO_E_NOTINITIALIZED));
      EXPECT_STRNE(e.what(), "");
      std::string text = e.what();
      EXPECT_NE(text.back(), '.');
      EXPECT_NE(text.back(), '\n');
    }
  }).join();
}

TEST(Win32Shell, ComUninitBalancesOnlyInitialisationsThatTookEffect) {
  std::thread([] {
    ComInit();
    ComUninit();
    // COM is gone from the thread again.
    EXPECT_THROW(NewShellLink(), OsError);

    // A thread already in the multi-threaded apartment: ComInit cannot
    // take effect, and ComUninit must not end the apartment's COM.
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    ComInit();
    ComUninit();
    EXPECT_NO_THROW(NewShellLink());
    CoUninitialize();
  }).join();
}

TEST(Win32Registry, ValuesGoToThe32BitViewOnly) {
  DeleteKey(kKey, KEY_WOW64_32KEY);
  uint32_t error = 0;
  std::unique_ptr<RegistryKey> key = OpenLocalMachineKey32(kKey, &error);
  ASSERT_TRUE(key) << error;
  key->SetString("Yol", kFolder);
  key->SetString("Boş", "");
  key->SetDword("NoModify", 1);
  key->SetDword("NoModify", 0xFFFFFFFFu);  // overwritten, not added
  key.reset();

  std::optional<RegValue> path = ReadValue(kKey, "Yol", KEY_WOW64_32KEY);
  ASSERT_TRUE(path);
  EXPECT_EQ(path->type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(path->text, kFolder);
  // The terminating NUL is stored with the text.
  EXPECT_EQ(path->size, (Wide(kFolder).size() + 1) * sizeof(wchar_t));
  std::optional<RegValue> empty = ReadValue(kKey, "Boş", KEY_WOW64_32KEY);
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->size, sizeof(wchar_t));
  std::optional<RegValue> number = ReadValue(kKey, "NoModify", KEY_WOW64_32KEY);
  ASSERT_TRUE(number);
  EXPECT_EQ(number->type, static_cast<DWORD>(REG_DWORD));
  EXPECT_EQ(number->number, 0xFFFFFFFFu);
  EXPECT_EQ(CountValues(kKey, KEY_WOW64_32KEY), 3);
  EXPECT_EQ(CountValues(kKey, KEY_WOW64_64KEY), -1);
  // Read back and deleted through the same view; a string only as a string.
  EXPECT_EQ(ReadLocalMachineString32(kKey, "Yol"), std::optional<std::string>(kFolder));
  EXPECT_EQ(ReadLocalMachineString32(kKey, "Boş"), std::optional<std::string>(""));
  EXPECT_FALSE(ReadLocalMachineString32(kKey, "NoModify"));
  EXPECT_FALSE(ReadLocalMachineString32(kKey, "Yok"));
  EXPECT_TRUE(DeleteLocalMachineKey32(kKey, &error));
  EXPECT_EQ(CountValues(kKey, KEY_WOW64_32KEY), -1);
  EXPECT_TRUE(DeleteLocalMachineKey32(kKey, &error));  // gone already: deleted
}

TEST(Win32Registry, FailuresCarryTheSystemsCodeAndText) {
  uint32_t error = 0;
  // A key name longer than the registry allows cannot be created.
  std::string too_long = "SOFTWARE\\" + std::string(300, 'k');
  EXPECT_FALSE(OpenLocalMachineKey32(too_long, &error));
  EXPECT_NE(error, 0u);

  std::unique_ptr<RegistryKey> key = OpenLocalMachineKey32(kKey, &error);
  ASSERT_TRUE(key);
  try {
    key->SetString(std::string(20000, 'n'), "x");  // a value name too long
    ADD_FAILURE() << "an over-long value name was written";
  } catch (const OsError& e) {
    EXPECT_NE(e.code(), 0u);
    EXPECT_STRNE(e.what(), "");
  }
  key.reset();
  DeleteKey(kKey, KEY_WOW64_32KEY);
}

}  // namespace
}  // namespace velmor
