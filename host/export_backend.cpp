/*
 * Turns an export request into a file path and a progress display, then leaves the writing to
 * WriteGridWorkbook. The path comes from the save dialog or from the default folder, both starting
 * from ReportFileName. ReportProgress opens the wait window in its constructor and closes it in
 * its destructor, so it must outlive the writing.
 */
#include "host/export_backend.h"

#include <chrono>
#include <filesystem>

#include "host/export_xlsx.h"
#include "host/grid_report.h"
#include "host/waitform.h"
#include "toolkit/application.h"
#include "toolkit/platform.h"

namespace kx::host {
namespace {

long long NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

std::string ReportFileName(std::string_view title) {
  std::string name;
  for (char ch : title) {
    // Unsigned, because a signed char would make the bytes of Chinese characters negative and thus
    // below 0x20. "a/b:c" becomes "a_b_c", and the bytes of Chinese text pass unchanged.
    const auto byte = static_cast<unsigned char>(ch);
    const bool reserved = byte < 0x20 || byte == 0x7F ||
                          std::string_view("/\\:*?\"<>|").find(ch) != std::string_view::npos;
    name += reserved ? '_' : ch;
  }
  // "." and ".." name folders, and a leading dot hides the file.
  while (!name.empty() && (name.front() == '.' || name.front() == ' ')) name.erase(name.begin());
  return name.empty() ? "导出" : name;
}

ReportProgress::ReportProgress(std::string_view text, int total) : last_ms_(NowMs()) {
  ShowWaitForm(text);
  SetWaitFormProgress(0, total);
}

ReportProgress::~ReportProgress() {
  CloseWaitForm();
}

void ReportProgress::Step(int done, int total) {
  const long long now = NowMs();
  // The last step is shown even within 100 ms of the one before, so the bar reaches its end.
  if (done < total && now - last_ms_ < 100) return;
  last_ms_ = now;
  SetWaitFormProgress(done, total);
}

bool WorkbookReportBackend::ExportGrid(tk::TDBGridEh& grid, const ExportRequest& request,
                                       std::string& error) {
  const std::string file = ReportFileName(request.title) + ".xlsx";
  std::string path;
  if (request.options & eoAskFileName) {
    tk::FileDialogRequest ask;
    ask.Title = "导出到Excel";
    ask.Filter = "Excel 文件 (*.xlsx)|*.xlsx";
    ask.FileName = file;
    ask.DefaultExt = "xlsx";
    const std::optional<std::string> chosen = tk::Application().GetPlatform().SaveFileDialog(ask);
    if (!chosen) return false;  // cancelled: nothing to tell
    path = *chosen;
  } else {
    path = (std::filesystem::path(default_folder_) / file).string();
  }
  // Read after the dialog, so a cancel costs nothing, and before the wait window, which needs the
  // row count.
  const GridReport report(grid);
  ReportProgress progress("正在导出到 Excel，请稍候...", report.RowCount());
  WorkbookRequest book;
  book.path = path;
  book.caption = request.caption;
  book.write_caption = (request.options & eoWriteTitle) != 0;
  book.picture_png = request.picture_png;
  return WriteGridWorkbook(
      report, book, [&](int done, int total) { progress.Step(done, total); }, error);
}

bool WorkbookReportBackend::PrintGrid(tk::TDBGridEh&, const PrintRequest&, std::string& error) {
  error = "打印需要在桌面程序中进行";
  return false;
}

}  // namespace kx::host
