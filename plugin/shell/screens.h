#pragma once
// The screens the exports make, and the steps every exported list frame goes through.
//
// Each factory is defined in the folder of its screen (navigation/, contracts/, flows/,
// interest/). A factory makes its screen and nothing more: a frame factory creates the frame
// owned by `container` and keeps `params` in it for the frame's whole life.
#include <cstdint>

#include "plugin/shell/kxTradeMng_VIVIVOD.h"
#include "plugin/shell/query_params.h"

namespace tk {
class TForm;
class TFrame;
class TWinControl;
}  // namespace tk

namespace kx::plugin {

tk::TForm* NewNavigatorWindow();
tk::TFrame* NewContractListFrame(tk::TWinControl* container, QueryParams params);
tk::TFrame* NewFlowListFrame(tk::TWinControl* container, QueryParams params);
tk::TFrame* NewInterestListFrame(tk::TWinControl* container, QueryParams params);

tk::TFrame* NewPositionReportFrame(tk::TWinControl* container, QueryParams params);
tk::TFrame* NewMaturityReportFrame(tk::TWinControl* container, QueryParams params);
tk::TFrame* NewAccruedSettledReportFrame(tk::TWinControl* container, QueryParams params);

// The report frames as the navigation window makes its frames (the frame exports' signature);
// not exported: the reports are reached only through the navigation window.
void* ShowPositionReport(void* container, int32_t, kxQueryParamsCallback, intptr_t);
void* ShowMaturityReport(void* container, int32_t, kxQueryParamsCallback, intptr_t);
void* ShowAccruedSettledReport(void* container, int32_t, kxQueryParamsCallback, intptr_t);

using ListFrameFactory = tk::TFrame* (*)(tk::TWinControl* container, QueryParams params);

// Makes a frame inside `container` as a frame export does: created by the factory (owned by
// the container, holding the query parameters), its component name cleared so several frames
// of one class can live in one container, parented to the container and filling its client
// area. Null for a null container or when the factory gives nothing.
tk::TFrame* CreateListFrame(tk::TWinControl* container, QueryParams params,
                            ListFrameFactory factory);

}  // namespace kx::plugin
