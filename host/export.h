#pragma once
// Export of a list's grid to a workbook and printing with preview. The components and
// actions here gather what to do (which grid, title, caption, options) and hand it to the
// report back end that the host application installs; the back end writes the workbook or
// renders the pages. Without a back end, or when it fails, the user is told in an error
// box and the operation reports false: nothing is claimed done that was not.
#include <memory>
#include <string>
#include <string_view>

#include "toolkit/actions.h"
#include "toolkit/component.h"

namespace tk {
class TDBGridEh;
}

namespace kx::host {

enum TExportOption : unsigned {
  eoWriteTitle = 1,   // a title line above the table
  eoAskFileName = 2,  // ask the user where to save (else a name from the title in the
                      // default folder of the back end)
};
using TExportOptions = unsigned;

enum TPrintOption : unsigned {
  poPreview = 1,  // show a preview before printing
};
using TPrintOptions = unsigned;

struct ExportRequest {
  std::string title;
  std::string caption;  // the sheet's name and the table's heading
  TExportOptions options = 0;
  // A picture (PNG) placed below the table: the chart shown beside the grid, if any.
  std::string picture_png;
};

struct PrintRequest {
  std::string title;    // the document's name
  std::string caption;  // the heading above the table
  TPrintOptions options = 0;
  std::string picture_png;  // as for the export: printed after the table
};

// The size, in pixels, of the picture a chart beside a grid becomes in an export or a print.
inline constexpr int kChartPictureWidth = 720;
inline constexpr int kChartPictureHeight = 360;

// Implemented by the host application (workbook writer, print renderer).
class ReportBackend {
 public:
  virtual ~ReportBackend() = default;
  // False with a text for the user in `error`; a user's cancel is false with empty error.
  virtual bool ExportGrid(tk::TDBGridEh& grid, const ExportRequest& request,
                          std::string& error) = 0;
  virtual bool PrintGrid(tk::TDBGridEh& grid, const PrintRequest& request, std::string& error) = 0;
};

void SetReportBackend(std::shared_ptr<ReportBackend> backend);
std::shared_ptr<ReportBackend> GetReportBackend();

// The picture of the chart shown beside a grid (a visible bar chart among the controls of the
// grid's parent), drawn by the chart's renderer; empty when there is none. Export and print
// take it along, so a report's chart lands in the workbook and the PDF with its table.
std::string ChartPictureBeside(const tk::TDBGridEh& grid);

// The grid a target stands for: the grid itself, or the first grid among the controls a
// frame or form holds; null when there is none.
tk::TDBGridEh* FindGrid(tk::TComponent* target);

// Export of one grid, used once and freed: set the grid, title, caption and options, then
// Execute. The grid is not owned.
class TRepExportExcel : public tk::TComponent {
 public:
  explicit TRepExportExcel(tk::TComponent* AOwner);
  ~TRepExportExcel() override;
  std::string ClassName() const override { return "TRepExportExcel"; }

  tk::TDBGridEh* Grid() const { return grid_; }
  void SetGrid(tk::TDBGridEh* grid);
  const std::string& Title() const { return title_; }
  void SetTitle(std::string_view title) { title_ = title; }
  const std::string& Caption() const { return caption_; }
  void SetCaption(std::string_view caption) { caption_ = caption; }
  TExportOptions Options() const { return options_; }
  void SetOptions(TExportOptions options) { options_ = options; }

  // True when the back end wrote the workbook.
  bool Execute();

 protected:
  void Notification(tk::TComponent* component, tk::TOperation operation) override;

 private:
  tk::TDBGridEh* grid_ = nullptr;
  std::string title_;
  std::string caption_;
  TExportOptions options_ = 0;
};

// The base of the grid actions: a target (a grid, or a frame or form holding one) that
// is watched, so a freed target is forgotten, and a title.
class TRepGridAction : public tk::TAction {
 public:
  explicit TRepGridAction(tk::TComponent* AOwner);
  ~TRepGridAction() override;

  tk::TComponent* Target() const { return target_; }
  void SetTarget(tk::TComponent* target);
  const std::string& Title() const { return title_; }
  void SetTitle(std::string_view title) { title_ = title; }

  // OnExecute when assigned, else the action's own work on the target's grid.
  bool Execute() override;

 protected:
  virtual bool Run(tk::TDBGridEh* grid) = 0;
  void Notification(tk::TComponent* component, tk::TOperation operation) override;

 private:
  tk::TComponent* target_ = nullptr;
  std::string title_;
};

// Exports the grid of its target under its title.
class TRepExportAction : public TRepGridAction {
 public:
  using TRepGridAction::TRepGridAction;
  std::string ClassName() const override { return "TRepExportAction"; }
  TExportOptions Options() const { return options_; }
  void SetOptions(TExportOptions options) { options_ = options; }

 protected:
  bool Run(tk::TDBGridEh* grid) override;

 private:
  TExportOptions options_ = eoWriteTitle | eoAskFileName;
};

// Prints the grid of its target under its title (also the heading), with a preview by
// default.
class TRepPrintAction : public TRepGridAction {
 public:
  using TRepGridAction::TRepGridAction;
  std::string ClassName() const override { return "TRepPrintAction"; }
  TPrintOptions Options() const { return options_; }
  void SetOptions(TPrintOptions options) { options_ = options; }

 protected:
  bool Run(tk::TDBGridEh* grid) override;

 private:
  TPrintOptions options_ = poPreview;
};

}  // namespace kx::host
