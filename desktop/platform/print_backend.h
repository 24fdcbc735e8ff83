#pragma once
// The desktop's report back end: the workbook export of the host's back end, and printing
// through Qt. With a display the print action opens the print preview (its print button
// prints, to a printer or to a PDF file); without one (an offscreen or minimal Qt platform)
// it asks for a file name and writes a PDF. Both show their progress in the wait window.
//
// Failures are texts for the user; a PDF is written to a temporary file beside the target and
// moved over it only when complete.
#include <functional>
#include <string>

#include "host/export_backend.h"

namespace kx::desktop {

class GridPages;
class QtPlatform;

class QtReportBackend : public kx::host::WorkbookReportBackend {
 public:
  enum class PrintMode { Automatic, Preview, Pdf };
  QtReportBackend(QtPlatform& platform, std::string default_folder,
                  PrintMode mode = PrintMode::Automatic);

  bool PrintGrid(tk::TDBGridEh& grid, const kx::host::PrintRequest& request,
                 std::string& error) override;

  // Whether Qt runs on a real display (else only the PDF path is offered).
  static bool HasDisplay();

 private:
  bool Preview(const GridPages& pages, const kx::host::PrintRequest& request, int rows);
  bool ToPdf(const GridPages& pages, const kx::host::PrintRequest& request, int rows,
             std::string& error);

  QtPlatform& platform_;
  PrintMode mode_;
};

// Writes the pages as a PDF file at `path`; false with a text for the user.
bool WriteGridPdf(const GridPages& pages, const std::string& title, const std::string& path,
                  const std::function<void(int, int)>& progress, std::string& error);

}  // namespace kx::desktop
