#pragma once
// Standard controls: labels, edits, memos, rich text, push buttons, check boxes, group boxes and
// combo boxes, in one include.

#include "toolkit/button.h"
#include "toolkit/checkbox.h"
#include "toolkit/combobox.h"
#include "toolkit/edit.h"
#include "toolkit/groupbox.h"
#include "toolkit/label.h"
#include "toolkit/memo.h"
