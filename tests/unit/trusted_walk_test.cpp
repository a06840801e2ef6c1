// The walk from the drive's root on the fake platform's owners and access
// lists (Wine keeps none): which parts it judges, in what order, and how.
#include "platform/trusted_walk.h"

#include <gtest/gtest.h>

#include <functional>

#include "engine_harness.h"

namespace velmor {
namespace {

constexpr char kPath[] = "C:\\Kasa\\Araclar\\7za.exe";
constexpr char kUserSid[] = "S-1-5-21-1111-2222-3333-1001";
// Others may add a file or folder to a folder, and nothing else.
constexpr char kUsersAdd[] = "D:(A;;FA;;;SY)(A;;FA;;;BA)(A;;0x1200a9;;;BU)(A;;0x6;;;BU)";

TEST(TrustedWalk, JudgesTheAskedPartsFromTheRootDownAndNamesTheFirstThatFails) {
  const TrustedWalk parents{};
  const TrustedWalk whole{true, true, true};
  using F = TrustedWalkFault;
  struct Case {
    const char* what;
    TrustedWalk walk;
    std::function<void(FakePlatform&)> arrange;
    F fault;
    std::string part;
  } cases[] = {
      {"all trusted", whole, [](FakePlatform&) {}, F::kNone, ""},
      {"the root is judged only when asked", parents,
       [](FakePlatform& f) { f.owners["C:\\"] = kUserSid; }, F::kNone, ""},
      {"a root a user owns", whole, [](FakePlatform& f) { f.owners["C:\\"] = kUserSid; }, F::kOwner,
       "C:\\"},
      {"the path itself is judged only when asked", parents,
       [](FakePlatform& f) { f.owners[kPath] = kUserSid; }, F::kNone, ""},
      {"a path a user owns", whole, [](FakePlatform& f) { f.owners[kPath] = kUserSid; }, F::kOwner,
       kPath},
      {"others may add above the path's own folder", whole,
       [](FakePlatform& f) { f.security["C:\\Kasa"] = kUsersAdd; }, F::kNone, ""},
      {"others may add to the path's own folder", whole,
       [](FakePlatform& f) { f.security["C:\\Kasa\\Araclar"] = kUsersAdd; }, F::kChangeable,
       "C:\\Kasa\\Araclar"},
      {"adding above is refused unless allowed", parents,
       [](FakePlatform& f) { f.security["C:\\Kasa"] = kUsersAdd; }, F::kChangeable, "C:\\Kasa"},
      {"this process's account is trusted unless asked otherwise", parents,
       [](FakePlatform& f) { f.owners["C:\\Kasa"] = f.this_account_sid; }, F::kNone, ""},
      {"a part this process's account owns, where it is not trusted", TrustedWalk{true, true, true, false},
       [](FakePlatform& f) { f.owners["C:\\Kasa"] = f.this_account_sid; }, F::kChangeable,
       "C:\\Kasa"},
      {"a part this process's account may change, where it is not trusted",
       TrustedWalk{true, true, true, false},
       [](FakePlatform& f) {
         f.security["C:\\Kasa\\Araclar"] = "D:(A;;FA;;;" + f.this_account_sid + ")";
       },
       F::kChangeable, "C:\\Kasa\\Araclar"},
      {"the first failing part from the root down is named", whole,
       [](FakePlatform& f) {
         f.owners["C:\\Kasa\\Araclar"] = kUserSid;
         f.AddLink("C:\\Kasa", true);
       },
       F::kLink, "C:\\Kasa"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EngineHarness h;
    h.fake.AddFile(kPath, "7za");
    c.arrange(h.fake);
    TrustedWalkResult result = FirstUntrustedPart(h.fake, kPath, c.walk);
    EXPECT_EQ(result.fault, c.fault);
    EXPECT_EQ(result.part, c.part);
  }
}

// A folder that is not there ends the walk (nothing below it exists yet);
// a file where a folder should be is not one.
TEST(TrustedWalk, AMissingFolderEndsTheWalk) {
  EngineHarness h;
  h.fake.AddDir("C:\\Kasa");
  h.fake.owners["C:\\Kasa\\Yeni\\Alt"] = kUserSid;
  TrustedWalkResult result = FirstUntrustedPart(h.fake, "C:\\Kasa\\Yeni\\Alt\\VelmorPay", {});
  EXPECT_EQ(result.fault, TrustedWalkFault::kMissing);
  EXPECT_EQ(result.part, "C:\\Kasa\\Yeni");
  h.fake.AddFile("C:\\Kasa\\Yeni", "x");
  result = FirstUntrustedPart(h.fake, "C:\\Kasa\\Yeni\\Alt\\VelmorPay", {});
  EXPECT_EQ(result.fault, TrustedWalkFault::kMissing);
  EXPECT_EQ(result.part, "C:\\Kasa\\Yeni");
  // The path itself may be a file or a folder.
  h.fake.AddDir("C:\\Kasa\\Klasor");
  EXPECT_EQ(FirstUntrustedPart(h.fake, "C:\\Kasa\\Klasor", {false, false, true}).fault,
            TrustedWalkFault::kNone);
}

// A share's server decides what it holds: a path that is not a full local
// one fails on itself.
TEST(TrustedWalk, APathThatIsNotLocalFailsOnItself) {
  EngineHarness h;
  for (const char* path : {"\\\\kasa-sunucu\\paylasim\\7za.exe", "7za.exe", "C:7za.exe"}) {
    TrustedWalkResult result = FirstUntrustedPart(h.fake, path, TrustedWalk{true, true, true});
    EXPECT_EQ(result.fault, TrustedWalkFault::kChangeable) << path;
    EXPECT_EQ(result.part, path);
  }
}

}  // namespace
}  // namespace velmor
