/*
 * Turns the toolkit's file dialog requests into Qt file dialogs and returns the chosen path as
 * UTF-8. RunFileDialog makes the dialog, has SetUpFileDialog fill it from the request, and waits
 * for the person's answer. The filter string goes through ToQtNameFilters, which pairs its
 * descriptions with their patterns and rewrites both in Qt's form.
 */
#include "desktop/platform/file_dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

#include "desktop/platform/convert.h"

namespace kx::desktop {

namespace {

QStringList SplitBars(std::string_view text) {
  // Empty parts are kept; dropping them would shift every later description and pattern out of its
  // pair.
  return ToQ(text).split(QLatin1Char('|'));
}

// "*.xls;*.xlsx" as "*.xls *.xlsx"; "*.*" is every file.
QString Patterns(const QString& patterns) {
  QStringList out;
  for (QString p : patterns.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
    p = p.trimmed();
    // As a wildcard "*.*" asks for a dot in the name, so files without an extension would be left
    // out.
    if (p == QLatin1String("*.*")) p = QStringLiteral("*");
    if (!p.isEmpty()) out << p;
  }
  return out.join(QLatin1Char(' '));
}

QString Description(QString text) {
  text = text.trimmed();
  if (text.endsWith(QLatin1Char(')'))) {
    // Only the last bracket at the very end is cut: "A (B) (*.xls)" becomes "A (B)". A text that
    // is all bracket becomes empty, and the caller then uses the patterns as the name.
    const qsizetype open = text.lastIndexOf(QLatin1Char('('));
    if (open >= 0) text = text.left(open).trimmed();
  }
  return text;
}

}  // namespace

QStringList ToQtNameFilters(std::string_view filter) {
  QStringList result;
  if (filter.empty()) return result;
  const QStringList parts = SplitBars(filter);
  for (qsizetype i = 0; i < parts.size(); i += 2) {
    // A last description without patterns accepts every file: "A|*.a|B" gives "A (*.a)" and "B
    // (*)".
    const QString patterns = i + 1 < parts.size() ? Patterns(parts[i + 1]) : QStringLiteral("*");
    QString name = Description(parts[i]);
    if (name.isEmpty()) name = patterns;
    // Both values go in with one arg call, so a "%2" inside a description stays as text.
    result << QStringLiteral("%1 (%2)").arg(name,
                                            patterns.isEmpty() ? QStringLiteral("*") : patterns);
  }
  return result;
}

QString DocumentsFolder() {
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  return !documents.isEmpty() && QDir(documents).exists() ? documents : QDir::homePath();
}

void SetUpFileDialog(QFileDialog& dialog, const tk::FileDialogRequest& request, bool save,
                     const QString& start_folder) {
  // Qt wants this option set before the other properties of the dialog.
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  // AnyFile lets a person type the name of a file that does not exist yet; opening requires one
  // that does.
  dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  if (!request.Title.empty()) dialog.setWindowTitle(ToQ(request.Title));
  const QStringList filters = ToQtNameFilters(request.Filter);
  if (!filters.isEmpty()) dialog.setNameFilters(filters);
  if (!request.DefaultExt.empty()) dialog.setDefaultSuffix(ToQ(request.DefaultExt));
  QString folder = ToQ(request.InitialDir);
  const QString name = ToQ(request.FileName);
  if (folder.isEmpty() && !name.isEmpty() && QFileInfo(name).isAbsolute())
    folder = QFileInfo(name).absolutePath();
  if (folder.isEmpty()) folder = start_folder;
  // A folder that does not exist is passed over, and the dialog keeps the directory Qt gave it.
  if (!folder.isEmpty() && QDir(folder).exists()) dialog.setDirectory(folder);
  // Only the last part of the name is selected, so a path in FileName cannot move the dialog away
  // from the folder settled above.
  if (!name.isEmpty()) dialog.selectFile(QFileInfo(name).fileName());
}

std::optional<std::string> RunFileDialog(const tk::FileDialogRequest& request, bool save,
                                         QWidget* parent) {
  QFileDialog dialog(parent);
  // No start folder is passed, so a request that names none opens wherever Qt starts by default.
  SetUpFileDialog(dialog, request, save);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList files = dialog.selectedFiles();
  if (files.isEmpty()) return std::nullopt;
  return FromQ(files.first());
}

}  // namespace kx::desktop
