/*
 * Puts a menu of two actions on a menu bar and makes the copy taken before a migration; the backup
 * work itself is done by the functions of kx::server. Each action asks for a file name, does its
 * work and tells the outcome in a message box, so cancelling the file dialog ends it silently. A
 * restore goes through choice, check, question, replacement and callback, and stops at the first
 * step that fails or is declined.
 */
#include "desktop/app/backup_menu.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QObject>
#include <filesystem>

#include "server/backup.h"
#include "toolkit/application.h"
#include "toolkit/dialogs.h"
#include "toolkit/platform.h"

namespace kx::desktop {

namespace {

constexpr char kFilter[] = "数据库备份 (*.kxbackup)|*.kxbackup|所有文件 (*.*)|*.*";
constexpr int kCopiesKept = 5;

void Backup(const std::string& database) {
  tk::TSaveDialog dialog(nullptr);
  dialog.Title = "备份数据库";
  dialog.Filter = kFilter;
  dialog.DefaultExt = "kxbackup";
  // Drops the folder and the last extension: "/data/books.sqlite" proposes "books.kxbackup".
  dialog.FileName = std::filesystem::path(database).stem().string() + ".kxbackup";
  if (!dialog.Execute()) return;
  std::string error;
  if (kx::server::WriteBackup(database, "", dialog.FileName, error)) {
    tk::Application().MessageBox("数据库已备份到 " + dialog.FileName, "备份数据库",
                                 tk::MB_OK | tk::MB_ICONINFORMATION);
  } else {
    tk::Application().MessageBox("备份失败：" + error, "备份数据库", tk::MB_OK | tk::MB_ICONERROR);
  }
}

void Restore(const std::string& database, const std::function<void()>& restored) {
  tk::TOpenDialog dialog(nullptr);
  dialog.Title = "恢复数据库";
  dialog.Filter = kFilter;
  dialog.DefaultExt = "kxbackup";
  if (!dialog.Execute()) return;
  std::string error;
  kx::server::BackupInfo info;
  // Checked before the question, because the question names the creation time that this call puts
  // into `info`, and a refused file must not get as far as replacing anything.
  if (!kx::server::CheckBackup(dialog.FileName, info, error)) {
    tk::Application().MessageBox("不能恢复：" + error, "恢复数据库", tk::MB_OK | tk::MB_ICONERROR);
    return;
  }
  if (tk::Application().MessageBox("以 " + info.created + " 的备份替换当前数据库的全部数据吗？",
                                   "恢复数据库", tk::MB_YESNO | tk::MB_ICONQUESTION) != tk::IDYES) {
    return;
  }
  if (!kx::server::RestoreBackup(database, "", dialog.FileName, error)) {
    tk::Application().MessageBox("恢复失败，数据库未改变：" + error, "恢复数据库",
                                 tk::MB_OK | tk::MB_ICONERROR);
    return;
  }
  // An empty std::function would throw when called, hence the test.
  if (restored) restored();
  tk::Application().MessageBox("数据库已恢复到 " + info.created + " 的备份", "恢复数据库",
                               tk::MB_OK | tk::MB_ICONINFORMATION);
}

}  // namespace

void AddBackupMenu(QMenuBar& bar, const std::string& database, std::function<void()> restored) {
  QMenu* menu = bar.addMenu(QStringLiteral("数据库"));
  QAction* backup = menu->addAction(QStringLiteral("备份数据库…"));
  backup->setObjectName(QStringLiteral("acBackupDatabase"));
  // The path is captured by value because the reference parameter may be gone when the action
  // fires; with `bar` as context the connection ends when the bar does.
  QObject::connect(backup, &QAction::triggered, &bar, [database] { Backup(database); });
  QAction* restore = menu->addAction(QStringLiteral("恢复数据库…"));
  restore->setObjectName(QStringLiteral("acRestoreDatabase"));
  QObject::connect(restore, &QAction::triggered, &bar,
                   [database, restored] { Restore(database, restored); });
}

bool KeepCopyBeforeMigration(const std::string& database, std::string& error) {
  // For "/data/books.sqlite" this is "/data/kxhost-backups"; a bare file name gives a folder
  // relative to the working directory.
  const std::filesystem::path folder =
      std::filesystem::path(database).parent_path() / "kxhost-backups";
  std::string reason;
  if (kx::server::BackupBeforeMigration(database, folder.string(), kCopiesKept, reason))
    return true;
  error = "升级数据库前无法备份 " + database + "：" + reason;
  return false;
}

}  // namespace kx::desktop
