// The verbs of the UI driver's script, each taking the script line's words
// (the verb first); see verbs.cpp for the list.
#pragma once

#include <string>
#include <vector>

#include "driver.h"

namespace driver {

using Words = std::vector<std::string>;

// A time in milliseconds from a script word.
inline int Ms(const std::string& word) { return std::stoi(word); }
// A text in quotes with CR and LF made visible, for failure messages.
std::string Shown(const std::string& text);

// Reading the window (verbs_read.cpp).
void Text(const Words& w);
void WaitText(const Words& w, bool whole);
void ExpectState(const Words& w);
void WaitState(const Words& w);
void Items(const Words& w);
void ExpectPosition(const Words& w);
void Rect(const Words& w);

// Acting like a person (verbs_act.cpp).
void Click(const Words& w);
void SetCheck(const Words& w);
void SelectItem(const Words& w);
void AnswerBox(const Words& w);
void ExpectNoBox(const Words& w);
void CloseRequest(const Words& w);

// The window's and the machine's state over time (verbs_process.cpp).
void WaitWindow(const Words& w);
void WaitClosed(const Words& w);
void WaitExit(const Words& w);
void ProbeReport(const Words& w);
void Drives(const Words& w);
void ExpectRunning(const Words& w);
void Stopwatch(const Words& w);

// Installers started by the driver (verbs_unattended.cpp).
void StartProcess(const Words& w);
void ExpectExit(const Words& w);

}  // namespace driver
