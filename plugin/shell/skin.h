#pragma once
// The host's dialog look. Every dialog calls SkinDialog when it is created; the host's skin
// library gives it the look of the host's own dialogs. Without that library or its function,
// or while the display block is not attached, dialogs are simply not skinned.
#include <string>

#include "host/kxcommon.h"

namespace kx::plugin {

// Looks the skin function up at every call, so a library the host adds or replaces later is
// used. Nothing is reported back.
void SkinDialog(tk::TForm* dialog, const std::string& skin_library = kx::host::kSkinLibrary);

}  // namespace kx::plugin
