/*
 * Finds the grid that an export or print is meant for, completes the request and passes it to the
 * installed back end. The component and the actions end in the local ExportGrid or PrintGrid,
 * which refuse a missing grid or back end, add the picture of a neighbouring chart and show a
 * failure through Report. Targets are held as plain pointers that Watch and Notification keep in
 * step with the components' lives.
 */
#include "host/export.h"

#include "host/installed.h"
#include "host/kxutils.h"
#include "toolkit/chart.h"
#include "toolkit/control.h"
#include "toolkit/dbgrid.h"

namespace kx::host {
namespace {

Installed<ReportBackend>& Backend() {
  static Installed<ReportBackend> backend;
  return backend;
}

constexpr const char* kExportTitle = "导出到Excel";
constexpr const char* kPrintTitle = "打印";

tk::TDBGridEh* FindGridIn(const tk::TWinControl& parent) {
  for (int i = 0; i < parent.ControlCount(); ++i) {
    tk::TControl* control = parent.Controls(i);
    if (auto* grid = dynamic_cast<tk::TDBGridEh*>(control)) return grid;
  }
  // Nested containers come second, so a grid placed directly on the parent wins over one inside an
  // earlier panel.
  for (int i = 0; i < parent.ControlCount(); ++i)
    if (auto* inner = dynamic_cast<tk::TWinControl*>(parent.Controls(i)))
      if (tk::TDBGridEh* grid = FindGridIn(*inner)) return grid;
  return nullptr;
}

// Reports a failure to the user; a cancel (no text) stays silent.
bool Report(bool ok, const std::string& error, const char* title) {
  if (!ok && !error.empty()) kxMsgBox(error, title, 0x10);
  return ok;
}

bool ExportGrid(tk::TDBGridEh* grid, ExportRequest request) {
  if (!grid) return Report(false, "没有可导出的列表", kExportTitle);
  const auto backend = GetReportBackend();
  if (!backend) return Report(false, "没有可用的导出组件", kExportTitle);
  // A picture given by the caller stays; the component and the actions pass none, so the
  // neighbouring chart is taken.
  if (request.picture_png.empty()) request.picture_png = ChartPictureBeside(*grid);
  std::string error;
  const bool ok = backend->ExportGrid(*grid, request, error);
  return Report(ok, error, kExportTitle);
}

bool PrintGrid(tk::TDBGridEh* grid, PrintRequest request) {
  if (!grid) return Report(false, "没有可打印的列表", kPrintTitle);
  const auto backend = GetReportBackend();
  if (!backend) return Report(false, "没有可用的打印组件", kPrintTitle);
  if (request.picture_png.empty()) request.picture_png = ChartPictureBeside(*grid);
  std::string error;
  const bool ok = backend->PrintGrid(*grid, request, error);
  return Report(ok, error, kPrintTitle);
}

// Keeps a plain pointer to another component valid: watches it and forgets it when freed.
template <class T>
void Watch(tk::TComponent& self, T*& slot, T* value) {
  // Stops watching the old component before watching the new one, so self is registered only with
  // what slot points to; null just ends the watch.
  if (slot == value) return;
  if (slot) slot->RemoveFreeNotification(&self);
  slot = value;
  if (slot) slot->FreeNotification(&self);
}

}  // namespace

void SetReportBackend(std::shared_ptr<ReportBackend> backend) {
  Backend().Set(std::move(backend));
}

std::shared_ptr<ReportBackend> GetReportBackend() {
  return Backend().Get();
}

std::string ChartPictureBeside(const tk::TDBGridEh& grid) {
  const tk::TWinControl* parent = grid.Parent();
  if (parent == nullptr) return {};
  // Looks at direct siblings only and skips hidden charts; the first visible one in control order
  // is drawn.
  for (int i = 0; i < parent->ControlCount(); ++i) {
    const auto* chart = dynamic_cast<const tk::TBarChart*>(parent->Controls(i));
    if (chart != nullptr && chart->Visible())
      return chart->RenderPng(kChartPictureWidth, kChartPictureHeight);
  }
  return {};
}

tk::TDBGridEh* FindGrid(tk::TComponent* target) {
  if (!target) return nullptr;
  if (auto* grid = dynamic_cast<tk::TDBGridEh*>(target)) return grid;
  if (auto* control = dynamic_cast<tk::TWinControl*>(target))
    if (tk::TDBGridEh* grid = FindGridIn(*control)) return grid;
  // Last resort for a grid that the target owns but that is not among its controls; owned
  // components are searched one level deep.
  for (int i = 0; i < target->ComponentCount(); ++i)
    if (auto* grid = dynamic_cast<tk::TDBGridEh*>(target->Components(i))) return grid;
  return nullptr;
}

// --- TRepExportExcel ---

TRepExportExcel::TRepExportExcel(tk::TComponent* AOwner) : tk::TComponent(AOwner) {}

TRepExportExcel::~TRepExportExcel() {
  // Withdraws the registration, so the grid does not later notify a destroyed object.
  SetGrid(nullptr);
}

void TRepExportExcel::SetGrid(tk::TDBGridEh* grid) {
  Watch<tk::TDBGridEh>(*this, grid_, grid);
}

bool TRepExportExcel::Execute() {
  return ExportGrid(grid_, {title_, caption_, options_, {}});
}

void TRepExportExcel::Notification(tk::TComponent* component, tk::TOperation operation) {
  tk::TComponent::Notification(component, operation);
  // The component is going away, so the pointer is simply cleared, without Watch's call back into
  // it.
  if (operation == tk::opRemove && component == grid_) grid_ = nullptr;
}

// --- grid actions ---

TRepGridAction::TRepGridAction(tk::TComponent* AOwner) : tk::TAction(AOwner) {}

TRepGridAction::~TRepGridAction() {
  SetTarget(nullptr);
}

void TRepGridAction::SetTarget(tk::TComponent* target) {
  Watch<tk::TComponent>(*this, target_, target);
}

bool TRepGridAction::Execute() {
  if (OnExecute) return tk::TAction::Execute();
  // Looked up at each run, so a target may get or change its grid after SetTarget; no target ends
  // in the error box.
  return Run(FindGrid(target_));
}

void TRepGridAction::Notification(tk::TComponent* component, tk::TOperation operation) {
  tk::TAction::Notification(component, operation);
  if (operation == tk::opRemove && component == target_) target_ = nullptr;
}

bool TRepExportAction::Run(tk::TDBGridEh* grid) {
  return ExportGrid(grid, {Title(), Title(), options_, {}});
}

bool TRepPrintAction::Run(tk::TDBGridEh* grid) {
  return PrintGrid(grid, {Title(), Title(), options_, {}});
}

}  // namespace kx::host
