// Stand-in for the application's own programs: VelmorPay.exe, Baskio.exe
// and "Uninstall VelmorPay.exe" are copies of this one program. Each call is
// journaled; the application and the printer agent then stay open, as the
// real programs do, until they are ended (taskkill, or the end of the test's
// Wine session); the uninstaller ends at once.
#include "journal.h"

int main() {
  e2e::AppendJournal(e2e::JournalHead());
  if (e2e::ExeName().rfind("Uninstall", 0) == 0) return 0;
  Sleep(15 * 60 * 1000);
  return 0;
}
