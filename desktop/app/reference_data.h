#pragma once
// kxhost's "基础数据" menu for an administrator: the loads of reference data (one entry per
// kind) and of a year's holiday list, the exports of each kind, and a view of a year of the
// business-day calendar. Everything goes through the host's business call, so it works on the
// embedded server and through the team server alike; the server checks the administrator's
// right on every call, the menu only spares other users entries they could not use.
//
// A load reads the file (host/reference/reference_files.h), asks the server for a dry run,
// shows what would change and asks before loading; a refused file shows every problem the
// server named, by sheet, row and column, and nothing is written.
#include <string>

#include "desktop/app/calendar_dialog.h"
#include "desktop/app/reference_load_dialog.h"

class QMenuBar;

namespace kx::desktop {

// The session user's grant on the reference-data window; 0 when none.
long long ReferenceDataGrant();

// Whether the server lets the session user see reference data (exports, the calendar).
bool MayLookAtReferenceData();

// Adds "基础数据" to the bar when the session user has a reference-data right: the loads when
// the right allows changes, the exports and the calendar with any right.
void AddReferenceDataMenu(QMenuBar& bar);

// The menu's verbs, each modal over the main window.
void ShowReferenceLoad(const std::string& kind, const std::string& label);
void ShowCalendar();
// Asks where to save and writes the kind's export there; false when cancelled or refused (the
// reason shown in a box).
bool ExportReferenceData(const std::string& kind, const std::string& label);

}  // namespace kx::desktop
