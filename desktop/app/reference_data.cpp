/*
 * Puts the reference data commands into the host's menu bar and carries out the export. The user's
 * rights are asked from the server while the menu is built, and they decide whether it appears and
 * whether it offers loading. Loading and the calendar run in dialogs of their own; an export asks
 * for a file, fetches the rows with a business call and writes them locally.
 */
#include "desktop/app/reference_data.h"

#include <QMenu>
#include <QMenuBar>

#include "data/paramdoc.h"
#include "desktop/app/host_calls.h"
#include "host/business.h"
#include "host/reference/reference_files.h"
#include "server/reference_sheet.h"
#include "server/reference_tables.h"
#include "toolkit/application.h"

namespace kx::desktop {

namespace {

constexpr const char* kTitle = "基础数据";
constexpr const char* kSaveFilter = "Excel 工作簿 (*.xlsx)|*.xlsx|CSV 文件 (*.csv)|*.csv";

}  // namespace

// A failed call, an answer without rows and a right of 0 all give 0, so 0 alone does not show that
// the user has no access.
long long ReferenceDataGrant() {
  kx::data::ParamDoc doc("Param");
  doc.Set("FormID", "ReferenceData");
  const auto rows = AnswerRows(kx::host::CallBusinessMethod("Host_FormGrant", doc.ToXml().xml));
  return rows && rows->RowCount() > 0 ? rows->Value(0, "l_grant").AsInt(0) : 0;
}

bool MayLookAtReferenceData() {
  // A right of 0 still lets a user look; only the server knows whether such a row exists, so
  // it is asked for something small that it shows only to them.
  kx::data::ParamDoc doc("Param");
  doc.Set("year", "2000");
  // Only the status counts; the rows of the year are not looked at.
  return kx::host::CallBusinessMethod("Admin_CalendarYear", doc.ToXml().xml).status >= 0;
}

void AddReferenceDataMenu(QMenuBar& bar) {
  const long long grant = ReferenceDataGrant();
  // The second call is made only when the change bit is missing: a grant of 1 or 3 needs one call,
  // while 0 or 2 also asks whether looking is allowed.
  if ((grant & 1) == 0 && !MayLookAtReferenceData()) return;
  QMenu* menu = bar.addMenu(QString::fromUtf8(kTitle));
  menu->setObjectName(QStringLiteral("mnReferenceData"));
  std::vector<std::pair<std::string, std::string>> kinds;
  for (const kx::server::RefTable& table : kx::server::ReferenceTables())
    kinds.emplace_back(table.kind, table.sheet);
  // The calendar joins the list so that it gets a load and an export entry like the tables. The
  // holiday arrangement stays out of it, because it can only be loaded.
  kinds.emplace_back("calendar", "交易日历");
  // The menu is the connection's context, so an action's handler is disconnected when its menu is
  // destroyed.
  auto add = [](QMenu* into, const QString& text, const QString& name, auto verb) {
    QAction* action = into->addAction(text);
    action->setObjectName(name);
    QObject::connect(action, &QAction::triggered, into, verb);
  };
  // Bit 1 of the grant allows changes; the server refuses a load without it.
  if (grant & 1) {
    QMenu* loads = menu->addMenu(QStringLiteral("导入"));
    loads->setObjectName(QStringLiteral("mnReferenceLoad"));
    for (const auto& [kind, label] : kinds)
      add(loads, ToQString(label) + QStringLiteral("…"), ToQString("acLoad_" + kind),
          [kind, label] { ShowReferenceLoad(kind, label); });
    add(menu, QStringLiteral("导入节假日安排…"), QStringLiteral("acLoadHolidays"),
        [] { ShowReferenceLoad("holidays", "节假日安排"); });
  }
  QMenu* exports = menu->addMenu(QStringLiteral("导出"));
  exports->setObjectName(QStringLiteral("mnReferenceExport"));
  // The handlers copy kind and label, because they run long after this list is gone.
  for (const auto& [kind, label] : kinds)
    add(exports, ToQString(label) + QStringLiteral("…"), ToQString("acExport_" + kind),
        [kind, label] { ExportReferenceData(kind, label); });
  menu->addSeparator();
  add(menu, QStringLiteral("交易日历…"), QStringLiteral("acCalendar"), [] { ShowCalendar(); });
}

void ShowReferenceLoad(const std::string& kind, const std::string& label) {
  ReferenceLoadDialog dialog(kind, label, HostDialogParent());
  RunHostDialog(dialog);
}

void ShowCalendar() {
  CalendarDialog dialog(HostDialogParent());
  dialog.ShowYear();
  RunHostDialog(dialog);
}

bool ExportReferenceData(const std::string& kind, const std::string& label) {
  tk::Platform& platform = tk::Application().GetPlatform();
  const std::string title = "导出" + label;
  tk::FileDialogRequest request;
  request.Title = title;
  request.Filter = kSaveFilter;
  request.FileName = label + ".xlsx";
  request.DefaultExt = "xlsx";
  const std::optional<std::string> path = platform.SaveFileDialog(request);
  // Cancelling is no error: it returns false without a message and before the server is asked.
  if (!path) return false;
  kx::data::ParamDoc doc("Param");
  doc.Set("kind", kind);
  kx::server::Sheet sheet;
  std::string error;
  {
    // The inner block ends the wait cursor before a message box opens; otherwise it would still
    // show while the user has to click.
    BusyCursor busy;
    const kx::data::Answer answer =
        kx::host::CallBusinessMethod("Admin_ExportReference", doc.ToXml().xml);
    if (answer.status < 0) {
      error = answer.error;
    } else if (kx::server::SheetOfAnswer(answer.result, sheet, error)) {
      sheet.name = label;
      // The return value decides whether the file was written. The text is cleared on success
      // because the check below takes any text as a failure.
      if (kx::host::WriteReferenceFile(*path, label, sheet, error)) error.clear();
    }
  }
  if (!error.empty()) {
    platform.MessageBox("导出失败：" + error, title, tk::MB_ICONERROR);
    return false;
  }
  // One row is not counted as a record, so 13 rows are reported as 12. The test for an empty sheet
  // keeps the unsigned subtraction from wrapping to a huge number.
  const std::size_t records = sheet.rows.empty() ? 0 : sheet.rows.size() - 1;
  platform.MessageBox("已导出 " + std::to_string(records) + " 条记录到 " + *path, title,
                      tk::MB_ICONINFORMATION);
  return true;
}

}  // namespace kx::desktop
