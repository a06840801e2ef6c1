// The installer's editions and runs as data.
//
// The same executable is shipped under several names (installer_name); each
// name is an edition with one row here: the part of the file name that
// names it, the run it makes, what it does about the previous archive and
// the extracted tree, and the texts the window shows for it. Each run
// (TRunMode) has one row too: its tag in the log, how it copies the
// payload, whether it stops the sync service. A code path that differs
// between runs either reads a row or switches over TRunMode without a
// default, so that a run added later is a build error wherever it has not
// been decided.
#pragma once

#include <string>

#include "engine/installer_name.h"
#include "engine/step_plan.h"

namespace velmor {

// How a run places the payload's files.
enum class TCopyPolicy {
  // Everything but Data.
  kAllButData,
  // Everything but the protected names (Data, mariadb, Rapor, ...).
  kAllButProtected,
  // resources\app.asar and its unpacked folder only.
  kArchiveOnly,
  // Nothing: the run copies no payload.
  kNothing,
};

struct TModeRow {
  TRunMode mode;
  // Opens the run's own log lines ("[TAM GÜNCELLEME] "); empty for a new
  // installation.
  const char* log_tag;
  TCopyPolicy copy;
  // The update stops the sync service, which its roll-back starts again.
  bool stops_sync_service;
  // A cancellation asked for during the run ends it; a removal once begun
  // goes to its end.
  bool can_cancel;
};

const TModeRow& ModeRow(TRunMode mode);

// What the window checks in the extracted payload before the run.
enum class TTreeCheck {
  kNone,
  // VelmorPay.exe or resources\app.asar.
  kAppOrArchive,
  // resources\app.asar.
  kArchive,
};

// The window's texts of an edition; null where the window keeps its own.
struct TEditionTexts {
  // Window caption, sidebar name and description.
  const char* caption;
  const char* app_name;
  const char* app_desc;
  // The welcome page's title and text.
  const char* welcome_title;
  const char* welcome_desc;
  // The settings page's note where the run updates an installation.
  const char* settings_note;
  // The question before a run that updates an installation.
  const char* question;
  // The run button of the settings page.
  const char* run_button;
  // The install page's title after success, the finish page's title.
  const char* done_title;
  const char* finish_title;
  // The finish page's text: {dir} and {version} are filled in.
  const char* finish_desc;
  // The install page's title after a failed run.
  const char* failure_title;
};

struct TEditionRow {
  TEdition edition;
  // The file name begins with (at_start) or contains this; empty: any name.
  const char* name_part;
  bool at_start;
  // The run it makes; where the folder holds an installation with its data,
  // the run over it.
  TRunMode mode;
  TRunMode mode_over_installation;
  // The edition only updates: a folder without an installation is refused,
  // and the settings page shows the update's options alone.
  bool needs_installation;
  // The previous resources\app.asar and its unpacked folder are kept as
  // old_app.asar and old_app.asar.unpacked after the update.
  bool keeps_previous_archive;
  TTreeCheck tree_check;
  TEditionTexts texts;
};

const TEditionRow& EditionRow(TEdition edition);
// The edition a file name (with its extension, without its folder) names:
// the first row whose rule matches; the searches are case-sensitive.
TEdition EditionOfFileName(const std::string& file_name);

// TEXT with "{dir}" and "{version}" replaced, and the database server's
// "{db_service}", "{db_port}" and "{database}" filled in from the product's
// names.
std::string FillEditionText(const char* text, const std::string& dir, const std::string& version);

}  // namespace velmor
