#pragma once
// Open and save dialogs for the toolkit's requests.
#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <string_view>

#include "toolkit/platform.h"

class QFileDialog;
class QWidget;

namespace kx::desktop {

// "Excel 文件 (*.xls;*.xlsx)|*.xls;*.xlsx|所有文件 (*.*)|*.*" as Qt's name filters
// {"Excel 文件 (*.xls *.xlsx)", "所有文件 (*)"}. A description keeps its words; its own
// pattern list is replaced by the filter's patterns.
QStringList ToQtNameFilters(std::string_view filter);

// A dialog set up from the request: title, filters, folder, proposed name and extension.
// Without a folder of the request (its InitialDir, or the folder of an absolute FileName) the
// dialog starts in `start_folder` when that exists. The caller runs it.
void SetUpFileDialog(QFileDialog& dialog, const tk::FileDialogRequest& request, bool save,
                     const QString& start_folder = {});

// The folder a file dialog starts in when neither the request nor an earlier choice names
// one: the user's documents folder, or the home folder where there is none.
QString DocumentsFolder();

// Runs a dialog and gives the chosen path, or nothing when cancelled.
std::optional<std::string> RunFileDialog(const tk::FileDialogRequest& request, bool save,
                                         QWidget* parent);

}  // namespace kx::desktop
