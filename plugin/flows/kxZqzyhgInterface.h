#pragma once
// TZqzyhgInterfaceForm: the read-only dialog that explains the workbook layout of the
// interest-settlement import, with a link that writes an empty template workbook. The
// navigation window opens it from its import-instruction link through ShowImportInstructions.
//
// The template is written by the project itself (host/xls_writer), so no spreadsheet program
// is needed. A save goes to a temporary file first and replaces an existing file only once
// complete, so a failed save leaves the old file as it was.
//
// Ownership: ShowImportInstructions creates, shows and frees the dialog; the dialog owns its
// controls. Failures: told in message boxes; nothing throws.
#include <string>

#include "host/xls_writer.h"
#include "plugin/framework/Base_DlgForm.h"
#include "toolkit/stdctrls.h"

namespace kx::plugin {

class TZqzyhgInterfaceForm : public TBaseDialogForm {
 public:
  explicit TZqzyhgInterfaceForm(tk::TComponent* AOwner);
  std::string ClassName() const override { return "TZqzyhgInterfaceForm"; }

  tk::TLabel* Label7 = nullptr;  // "导入模板下载"
  tk::TRichEdit* RichEdit1 = nullptr;

  // Asks where to save the template and writes it there.
  void Label7Click(tk::TObject* Sender);
};

// Shows the instructions modally; true when they were closed with OK (never: OK is hidden).
bool ShowImportInstructions();

// The template workbook: one sheet "债券交易数据" with the nine headers of the import in
// row 1, columns E, F, H and I in the text format, column G 12 characters wide, no data rows.
kx::host::XlsBook ImportTemplateBook();

// Writes the template to `file_name`, asking first whether to replace a file already there;
// true when it was saved. The outcome is told in a message box.
bool WriteImportTemplate(const std::string& file_name);

}  // namespace kx::plugin
