// 7za.exe runs only where no standard user can change it: the program, the
// folder that holds it and every folder above, judged on the fake
// platform's owners and access lists (Wine keeps no access lists).
#include <gtest/gtest.h>

#include <functional>

#include "payload/trusted_program_path.h"
#include "payload_harness.h"
#include "zip_builder.h"

namespace velmor::test {
namespace {

// Extracts a 7z installer on a fake C: drive, with one arrangement of owners and access lists per
// row, and checks whether 7za.exe is started or refused. Each row gets a new harness, lets arrange
// change at most one part of the path, asks ChangeablePartOf for the offending part and then runs
// the whole extraction through Failure(). The two answers must agree: an empty part goes with
// success, a named one must appear in the refusal.
constexpr char kUnpacker[] = "C:\\Users\\kasa\\Downloads\\7za.exe";
constexpr char kUserSid[] = "S-1-5-21-1004336348-1177238915-682003330-1001";

// The whole message is compared, so the offending part must stand between the colon and the
// bracketed advice, e.g. "çalıştırılmadı: C:\Users (7z paketi" for a folder above.
std::string Refusal(const std::string& part) {
  return "7za.exe yönetici olmayan kullanıcıların değiştirebileceği bir yerde, güvenlik nedeniyle "
         "çalıştırılmadı: " + part + " (7z paketi yalnızca yöneticilerin değiştirebildiği bir "
         "klasördeki 7za.exe ile açılır)";
}

TEST(TrustedProgramPath, SevenZipRunsOnlyWhereNoStandardUserCanChangeIt) {
  // SYSTEM, the administrators and one user get full access, and OICI passes it down to files and
  // subfolders. The third entry is what gets the Downloads folder refused.
  const std::string user = std::string("D:(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;") +
                           kUserSid + ")";
  struct Case {
    const char* what;
    // A plain function pointer would not do: the lambda of the Downloads row captures user.
    std::function<void(FakePlatform&)> arrange;
    std::string refused_part;  // empty: 7za.exe runs
  } cases[] = {
      {"administrators only everywhere", [](FakePlatform&) {}, ""},
      {"the drive's root lets users add folders; the creator's entry is passed down only",
       [](FakePlatform& f) {
         // Neither of the last two entries may count against the root: AU gets a right there but
         // just to add folders, and CO has full access but its IO flag keeps the entry from
         // applying to the root itself.
         f.security["C:\\"] = "D:(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;;0x4;;;AU)(A;OICIIO;FA;;;CO)";
       },
       ""},
      {"Windows' own folder, owned by TrustedInstaller",
       [](FakePlatform& f) {
         // The owner changes and the access list stays as it was, so this row turns on ownership
         // alone.
         f.owners["C:\\Users"] = "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";
       },
       ""},
      {"the user's Downloads folder", [&](FakePlatform& f) { f.security["C:\\Users\\kasa\\Downloads"] = user; },
       "C:\\Users\\kasa\\Downloads"},
      {"users may add files beside 7za.exe (a library it would load)",
       [](FakePlatform& f) { f.security["C:\\Users\\kasa\\Downloads"] = "D:(A;;0x2;;;BU)"; },
       "C:\\Users\\kasa\\Downloads"},
      {"users may set attributes of the folder that holds 7za.exe",
       [](FakePlatform& f) { f.security["C:\\Users\\kasa\\Downloads"] = "D:(A;;0x100;;;BU)"; },
       "C:\\Users\\kasa\\Downloads"},
      {"users may add folders and set attributes above (as in C:\\ProgramData)",
       [](FakePlatform& f) { f.security["C:\\Users"] = "D:(A;CI;0x116;;;BU)"; }, ""},
      {"the owner's entry (OWNER RIGHTS) grants only the owner",
       [](FakePlatform& f) { f.security["C:\\Users\\kasa"] = "D:(A;OICI;FA;;;OW)"; }, ""},
      {"users may modify a folder above", [](FakePlatform& f) { f.security["C:\\Users"] = "D:(A;OICI;0x1301bf;;;BU)"; },
       "C:\\Users"},
      {"a user may delete what a folder above holds",
       [](FakePlatform& f) { f.security["C:\\Users\\kasa"] = "D:(A;;DT;;;BU)"; }, "C:\\Users\\kasa"},
      {"a user owns a folder above", [](FakePlatform& f) { f.owners["C:\\Users\\kasa"] = kUserSid; },
       "C:\\Users\\kasa"},
      {"the installer's own account owns a folder above (its programs not elevated could have "
       "planted 7za.exe)",
       [](FakePlatform& f) { f.owners["C:\\Users\\kasa"] = f.this_account_sid; }, "C:\\Users\\kasa"},
      {"the installer's own account may write 7za.exe",
       [](FakePlatform& f) { f.security[kUnpacker] = "D:(A;;FA;;;" + f.this_account_sid + ")"; },
       kUnpacker},
      {"a user owns 7za.exe", [](FakePlatform& f) { f.owners[kUnpacker] = kUserSid; }, kUnpacker},
      {"users may write 7za.exe", [](FakePlatform& f) { f.security[kUnpacker] = "D:(A;;0x120116;;;BU)"; },
       kUnpacker},
      {"everybody may do anything (no access list)",
       [](FakePlatform& f) { f.security[kUnpacker] = "D:NO_ACCESS_CONTROL"; }, kUnpacker},
      {"a folder above is a junction", [](FakePlatform& f) { f.AddLink("C:\\Users\\kasa", true); },
       "C:\\Users\\kasa"},
  };
  for (const Case& c : cases) {
    PayloadHarness h;
    h.SetInstaller(Installer("7z-bytes", "VMPAY7Z!"));
    h.fake.AddFile(kUnpacker, "7za");
    c.arrange(h.fake);
    // Plays the unpacker by leaving VelmorPay.exe in the folder it is given. It holds h by
    // reference, so it must not be called after this round of the loop.
    h.fake.on_run = [&](const std::string&, const std::string& dir) {
      h.fake.AddFileLocked(dir + "\\VelmorPay.exe", "exe");
      return FakeOutcome{true, 0, 0};
    };
    EXPECT_EQ(ChangeablePartOf(h.fake, kUnpacker), c.refused_part) << c.what;
    std::string failure = h.Failure();
    if (c.refused_part.empty()) {
      EXPECT_EQ(failure, "(no failure)") << c.what;
      continue;
    }
    EXPECT_EQ(failure, Refusal(c.refused_part)) << c.what;
    // Nothing was started, and nothing of the payload is left.
    EXPECT_EQ(h.fake.Commands(), std::vector<std::string>{}) << c.what;
    EXPECT_FALSE(h.fake.Exists(h.folder)) << c.what;
  }
}

}  // namespace
}  // namespace velmor::test
