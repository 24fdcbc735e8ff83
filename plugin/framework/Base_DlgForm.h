#pragma once
// TBaseDialogForm: the ancestor of every dialog of the plug-in. It gives a dialog its frame
// (a head band with a one-line description, a foot band with OK and Cancel), a fixed tab
// order, the host's skin, and the services the editors share: the required-field check,
// read-only switches for viewing, loading controls from a record and blanking unticked date
// pickers, plus the keyboard convention of the small editors (Enter moves on, Ctrl+Y cancels).
//
// Ownership: the dialog owns every part it creates, and a derived dialog's controls are
// owned by the dialog too. It holds no business data and calls no business method.
// Failures: a missing required field or a field a record lacks is told in a message box;
// nothing throws out of the services.
//
// Controls are handled by kind, the first matching kind deciding: value combo, host
// drop-down, searching value combo, plain value combo, amount edit, text edit, host date
// picker, standard date picker, host month calendar. Controls of any other kind are never
// empty and are not loaded.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data/recordset.h"
#include "data/variant.h"
#include "host/adodata.h"
#include "toolkit/comctrls.h"
#include "toolkit/extctrls.h"
#include "toolkit/forms.h"
#include "toolkit/stdctrls.h"

namespace kx::plugin {

// The background of a read-only control: red, green and blue 240 each (15790320).
inline constexpr tk::TColor kReadOnlyColor = tk::RGB(240, 240, 240);
// The picture of the head band, among the library's bitmap resources (48 x 47).
inline constexpr std::string_view kToolsBitmapName = "MAP_TOOLS";
// The display format that shows an unticked standard date picker as a blank box.
inline constexpr std::string_view kBlankDateFormat = "'";

class TBaseDialogForm : public tk::TForm {
 public:
  explicit TBaseDialogForm(tk::TComponent* AOwner);
  std::string ClassName() const override { return "TBaseDialogForm"; }

  // Parts, in the order they are created.
  tk::TPanel* PanelFoot = nullptr;
  tk::TBitBtn* BBtnOK = nullptr;
  tk::TBitBtn* BBtnCancel = nullptr;
  tk::TPanel* PanelHead = nullptr;
  tk::TImage* ImageTool = nullptr;
  tk::TLabel* LabelTitle = nullptr;
  tk::TLabel* LabelDesc = nullptr;
  tk::TImage* imgbg = nullptr;
  tk::TBevel* Bevel1 = nullptr;
  tk::TBevel* Bevel2 = nullptr;
  tk::TLabel* lblSubTitleBottomLine = nullptr;

  // Handlers bound to the form. A derived dialog creates its controls in its constructor and
  // then calls DoCreate(), which runs FormCreate; a dialog with its own create or show
  // handler calls these first.
  void FormCreate(tk::TObject* Sender);
  void FormShow(tk::TObject* Sender);
  // Change handler of standard date pickers: a ticked picker shows its date, an unticked
  // one a blank box.
  void DatePickerChange(tk::TObject* Sender);
  // The small editors' form-level key handler: Enter moves to the next control, passing
  // over read-only ones (one full round at most); Ctrl+Y closes as Cancel.
  void FormKeyPress(tk::TObject* Sender, char32_t& Key);
  // Binds FormKeyPress with key preview, as those editors do.
  void UseEditorKeys();

  // Gives the dialog's own windowed children the tab positions of their places: by top
  // edge, then by left edge.
  void ArrangeTabOrder();
  // Read-only: not a tab stop, "ReadOnly" set, grey background (panels keep theirs),
  // buttons disabled. Editable: the reverse, with the window colour.
  void SetControlReadOnly(tk::TControl* control, bool readOnly);
  // The same for each item that is a control; other items are skipped.
  void SetControlsReadOnly(const std::vector<tk::TComponent*>& controls, bool readOnly);
  // View mode: every windowed control becomes read-only, except what the head and foot bands
  // hold (so OK and Cancel keep working); group boxes stay as they are.
  void SetFormReadOnly();
  // The required-field check over the controls in the order given. The first one that is
  // editable and empty is focused and reported as «请输入『name』»; false then.
  bool CheckRequired(const std::vector<tk::TComponent*>& controls);
  // Copies the current row into the controls, the i-th field into the i-th control (the
  // surplus of the longer list is ignored). A field the record lacks is reported as
  // «未找到字段『name』» and the other pairs are still loaded.
  void LoadControls(const kx::host::TpsADOData& record, const std::vector<std::string>& fields,
                    const std::vector<tk::TComponent*>& controls);
  // The same from the first row of a record set.
  void LoadControls(std::shared_ptr<kx::data::RecordSet> record,
                    const std::vector<std::string>& fields,
                    const std::vector<tk::TComponent*>& controls);

  // Null and anything not numeric (text included) give 0; numbers give their value.
  static double VariantToAmount(const kx::data::Variant& value);

 private:
  void MoveToNextWritable();
};

// The name the required-field check gives a control: the caption of the nearest label left of
// it on its row, else its hint; trimmed of blanks, every "＊" removed.
std::string RequiredFieldName(const tk::TControl& control);

// The head band's picture: a small tool box drawn in code.
tk::TBitmap MakeToolsBitmap();

}  // namespace kx::plugin
