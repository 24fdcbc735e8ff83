#pragma once
// Everything a screen needs from the toolkit, in one include.

#include "toolkit/actions.h"
#include "toolkit/application.h"
#include "toolkit/comctrls.h"
#include "toolkit/component.h"
#include "toolkit/control.h"
#include "toolkit/dialogs.h"
#include "toolkit/extctrls.h"
#include "toolkit/forms.h"
#include "toolkit/graphics.h"
#include "toolkit/imglist.h"
#include "toolkit/keys.h"
#include "toolkit/menus.h"
#include "toolkit/numedit.h"
#include "toolkit/platform.h"
#include "toolkit/stdctrls.h"
#include "toolkit/strings.h"
