// The update journal's file: its lines written and read back, a line cut
// by a power cut, a damaged line and another format.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/update_journal.h"
#include "fake_platform.h"

namespace velmor {
namespace {

TEST(UpdateJournal, LinesRoundTripAndACutLineIsIgnored) {
  FakePlatform fake;
  fake.AddDir("C:\\VelmorPay");
  TUpdateJournal journal(fake, "C:\\VelmorPay");
  journal.Start();
  journal.Add('S', "VelmorService");
  journal.Add('C', "newdir");
  journal.Add('A', "newdir\\x.dll");
  journal.Add('R', "resources\\app.asar");
  journal.Add('M', "resources\\app.asar", "resources\\old_app.asar");
  journal.MarkUndone(3);
  EXPECT_EQ(fake.ReadFile("C:\\VelmorPay\\update.journal"),
            "VELMORPAY-UPDATE 1\r\nS VelmorService\r\nC newdir\r\nA newdir\\x.dll\r\n"
            "R resources\\app.asar\r\nM resources\\app.asar\tresources\\old_app.asar\r\nU 3\r\n");
  // A power cut in the middle of a line: the line never counted.
  fake.AddFile("C:\\VelmorPay\\update.journal",
               fake.ReadFile("C:\\VelmorPay\\update.journal") + "A half");
  std::vector<JournalEntry> entries = journal.Read();
  ASSERT_EQ(entries.size(), 5u);
  EXPECT_EQ(entries[4].kind, 'M');
  EXPECT_EQ(entries[4].path, "resources\\app.asar");
  EXPECT_EQ(entries[4].to, "resources\\old_app.asar");
  EXPECT_TRUE(entries[2].undone);
  EXPECT_FALSE(entries[1].undone);
  // A roll-back's mark after the cut line stays a line of its own: the
  // journal can still be read, and the cut line still never counts.
  journal.MarkUndone(4);
  entries = journal.Read();
  EXPECT_EQ(journal.Problem(), "");
  ASSERT_EQ(entries.size(), 5u);
  EXPECT_TRUE(entries[3].undone);
  EXPECT_FALSE(entries[4].undone);
  // A damaged line without the mark is still damaged.
  fake.AddFile("C:\\VelmorPay\\update.journal",
               "VELMORPAY-UPDATE 1\r\nA x\r\nU 1U 1\r\n");
  EXPECT_TRUE(journal.Read().empty());
  EXPECT_EQ(journal.Problem(), "bozuk satır 3");
  // Another format is not ours to undo.
  fake.AddFile("C:\\VelmorPay\\update.journal", "SOMETHING ELSE\r\nA x\r\n");
  EXPECT_TRUE(journal.Read().empty());
}

}  // namespace
}  // namespace velmor
