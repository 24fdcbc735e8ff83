/*
 * Skins a dialog through a function looked up by name in the given library; a null dialog, an
 * unmapped display block or a missing function ends the call without effect.
 */
#include "plugin/shell/skin.h"

#include "host/libproc.h"
#include "plugin/shell/display_block.h"

namespace kx::plugin {

void SkinDialog(tk::TForm* dialog, const std::string& skin_library) {
  if (dialog == nullptr || !LibraryDisplayBlock().Mapped()) return;
  const auto skin =
      kx::host::GetLibProc<kx::host::SkinDialogFormFn>(skin_library, "SkinDialogForm");
  if (skin != nullptr) skin(dialog, 0);
}

}  // namespace kx::plugin
