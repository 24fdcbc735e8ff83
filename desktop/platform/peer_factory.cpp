/*
 * Picks the peer for a control by asking one family after another and returning the first non-null
 * answer; forms are tested before the rest, and the standard family answers last.
 */
#include "desktop/platform/peers.h"
#include "toolkit/forms.h"

namespace kx::desktop {

std::unique_ptr<tk::ControlPeer> MakePeer(QtPlatform& platform, tk::TControl& control) {
  if (auto* form = dynamic_cast<tk::TForm*>(&control))
    return std::make_unique<FormPeer>(platform, *form);
  if (auto peer = MakeGridPeer(platform, control)) return peer;
  if (auto peer = MakeChartPeer(platform, control)) return peer;
  if (auto peer = MakeCommonPeer(platform, control)) return peer;
  if (auto peer = MakeEditPeer(platform, control)) return peer;
  return MakeStandardPeer(platform, control);
}

}  // namespace kx::desktop
