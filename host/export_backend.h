#pragma once
// The host's report back end without a screen of its own: the export asks the platform for a
// file name (the title proposed) and writes the .xlsx workbook, with the wait window showing
// the progress. Printing needs the desktop: this back end refuses it with a text; the desktop
// host installs a back end that derives from this one and prints.
//
// Failures are texts for the user (ReportBackend); the wait window is closed on every path.
#include <string>
#include <string_view>

#include "host/export.h"

namespace kx::host {

class WorkbookReportBackend : public ReportBackend {
 public:
  // Where workbooks go when the export does not ask for a name (eoAskFileName off).
  explicit WorkbookReportBackend(std::string default_folder = ".")
      : default_folder_(std::move(default_folder)) {}

  bool ExportGrid(tk::TDBGridEh& grid, const ExportRequest& request, std::string& error) override;
  bool PrintGrid(tk::TDBGridEh& grid, const PrintRequest& request, std::string& error) override;

  const std::string& DefaultFolder() const { return default_folder_; }

 private:
  std::string default_folder_;
};

// A title as a file name: characters a path gives a meaning to (/ \ : * ? " < > |, control
// characters) become "_", so an account-set name cannot lead the file elsewhere; "导出" for
// an empty title. Without the extension.
std::string ReportFileName(std::string_view title);

// Shows the wait window with a text and a bar for a long report; throttles its updates so the
// window repaints a few times a second without slowing the work; closes it when destroyed.
class ReportProgress {
 public:
  ReportProgress(std::string_view text, int total);
  ~ReportProgress();
  ReportProgress(const ReportProgress&) = delete;
  ReportProgress& operator=(const ReportProgress&) = delete;
  void Step(int done, int total);

 private:
  long long last_ms_ = 0;
};

}  // namespace kx::host
