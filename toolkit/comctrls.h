#pragma once
// Common controls: tool bars, tree views, date pickers and month calendars, in one include.

#include "toolkit/datetimepicker.h"
#include "toolkit/monthcalendar.h"
#include "toolkit/toolbar.h"
#include "toolkit/treeview.h"
