/*
 * Prints a grid through Qt's print preview or into a PDF file. PrintGrid lays the grid out once as
 * GridPages and hands them to Preview or ToPdf, which paint them on A4 in the orientation the
 * pages ask for and step a progress object meanwhile. The PDF path asks for a file name, paints
 * into a temporary file beside the target and moves it into place as its last step. Only that path
 * reports through the error text.
 */
#include "desktop/platform/print_backend.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTemporaryFile>
#include <QTimer>

#include "desktop/platform/convert.h"
#include "desktop/platform/grid_print.h"
#include "desktop/platform/qt_platform.h"
#include "host/export_xlsx.h"
#include "host/grid_report.h"
#include "toolkit/application.h"
#include "toolkit/dbgrid.h"

namespace kx::desktop {

namespace {

constexpr char kPrintingText[] = "正在准备打印，请稍候...";

QPageLayout A4Layout(const GridPages& pages) {
  QPageLayout layout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(10, 10, 10, 10),
                     QPageLayout::Millimeter);
  // The pages are asked with the portrait layout complete, margins included: 210 mm less 10 on
  // each side leaves 190 mm of width.
  layout.setOrientation(pages.NeededOrientation(layout));
  return layout;
}

}  // namespace

QtReportBackend::QtReportBackend(QtPlatform& platform, std::string default_folder, PrintMode mode)
    : WorkbookReportBackend(std::move(default_folder)), platform_(platform), mode_(mode) {}

bool QtReportBackend::HasDisplay() {
  const QString name = QGuiApplication::platformName();
  return name != QLatin1String("offscreen") && name != QLatin1String("minimal");
}

bool QtReportBackend::PrintGrid(tk::TDBGridEh& grid, const kx::host::PrintRequest& request,
                                std::string& error) {
  const kx::host::GridReport report(grid);
  GridPages pages(report, ToQ(request.title), ToQ(request.caption), ToQFont(grid.Font()));
  pages.SetPicture(request.picture_png);
  // Automatic needs both a display and the poPreview option, so with a display but without the
  // option a PDF is written. Preview mode skips both tests.
  const bool preview =
      mode_ == PrintMode::Preview || (mode_ == PrintMode::Automatic && HasDisplay() &&
                                      (request.options & kx::host::poPreview) != 0);
  if (preview) return Preview(pages, request, report.RowCount());
  return ToPdf(pages, request, report.RowCount(), error);
}

bool QtReportBackend::Preview(const GridPages& pages, const kx::host::PrintRequest& request,
                              int rows) {
  QPrinter printer(QPrinter::HighResolution);
  printer.setDocName(ToQ(request.title));
  printer.setPageLayout(A4Layout(pages));
  QPrintPreviewDialog dialog(&printer, platform_.DialogParent());
  dialog.setWindowTitle(QStringLiteral("打印预览 - ") + ToQ(request.title));
  bool painting = false;
  // Qt can ask for the pages more than once, such as after a change of the page setup, so each
  // request gets a progress object of its own.
  QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&](QPrinter* target) {
    painting = true;
    kx::host::ReportProgress progress(kPrintingText, rows);
    pages.Paint(*target, [&](int done, int total) { progress.Step(done, total); });
    painting = false;
  });
  tk::TApplication::ModalLoopScope scope(tk::Application());
  // The pages are painted while the dialog opens, and the wait window lets timers run then:
  // the dialog counts as open once it shows with its pages.
  QTimer opened;
  opened.setInterval(0);
  QObject::connect(&opened, &QTimer::timeout, &dialog, [&] {
    if (!dialog.isVisible() || painting) return;
    // Stopped before the call so that the opening is announced only once, even if WindowOpened
    // lets events run.
    opened.stop();
    platform_.WindowOpened(dialog);
  });
  opened.start();
  dialog.exec();
  return true;
}

bool QtReportBackend::ToPdf(const GridPages& pages, const kx::host::PrintRequest& request, int rows,
                            std::string& error) {
  tk::FileDialogRequest ask;
  ask.Title = "打印到 PDF 文件";
  ask.Filter = "PDF 文件 (*.pdf)|*.pdf";
  ask.FileName = kx::host::ReportFileName(request.title) + ".pdf";
  ask.DefaultExt = "pdf";
  const std::optional<std::string> path = tk::Application().GetPlatform().SaveFileDialog(ask);
  // Cancelling returns false and leaves error as it was.
  if (!path) return false;
  kx::host::ReportProgress progress(kPrintingText, rows);
  return WriteGridPdf(
      pages, request.title, *path, [&](int done, int total) { progress.Step(done, total); }, error);
}

bool WriteGridPdf(const GridPages& pages, const std::string& title, const std::string& path,
                  const std::function<void(int, int)>& progress, std::string& error) {
  const QFileInfo target(ToQ(path));
  // For a target a.pdf the name is .a.pdf. plus six characters chosen by Qt. Being in the same
  // folder, the file can be moved without crossing file systems.
  QTemporaryFile temp(target.absolutePath() + QStringLiteral("/.") + target.fileName() +
                      QStringLiteral(".XXXXXX"));
  if (!temp.open()) {
    error = "无法在 " + FromQ(target.absolutePath()) + " 中写入文件：" + FromQ(temp.errorString());
    return false;
  }
  // Only closes the file, which stays on disk under its name for the writer to open.
  temp.close();
  bool painted = false;
  {
    // The inner block destroys the writer, and so finishes its output, before the size is checked.
    QPdfWriter writer(temp.fileName());
    writer.setTitle(ToQ(title));
    writer.setCreator(QStringLiteral("kxhost"));
    writer.setResolution(600);
    writer.setPageLayout(A4Layout(pages));
    painted = pages.Paint(writer, progress);
  }
  if (!painted || QFileInfo(temp.fileName()).size() == 0) {
    error = "打印失败，文件 " + path + " 未写入";
    return false;
  }
  // Until here each early return lets temp delete its file. That has to end before the file is
  // handed over to be moved.
  temp.setAutoRemove(false);
  return kx::host::MoveFinishedFile(FromQ(temp.fileName()), path, error);
}

}  // namespace kx::desktop
