#pragma once
// Forms and frames.

#include <string>
#include <string_view>
#include <vector>

#include "toolkit/control.h"

namespace tk {

class TButton;
class TActionList;

using TModalResult = int;
inline constexpr TModalResult mrNone = 0;
inline constexpr TModalResult mrOk = 1;
inline constexpr TModalResult mrCancel = 2;
inline constexpr TModalResult mrAbort = 3;
inline constexpr TModalResult mrRetry = 4;
inline constexpr TModalResult mrIgnore = 5;
inline constexpr TModalResult mrYes = 6;
inline constexpr TModalResult mrNo = 7;
inline constexpr TModalResult mrAll = 8;
inline constexpr TModalResult mrNoToAll = 9;
inline constexpr TModalResult mrYesToAll = 10;
inline constexpr TModalResult mrClose = 11;

// Window border kinds; controls with a border use bsNone and bsSingle.
enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
using TBorderStyle = TFormBorderStyle;
enum TPosition {
  poDesigned,
  poDefault,
  poDefaultPosOnly,
  poDefaultSizeOnly,
  poScreenCenter,
  poDesktopCenter,
  poMainFormCenter,
  poOwnerFormCenter
};
enum TCloseAction { caNone, caHide, caFree, caMinimize };
enum TWindowState { wsNormal, wsMinimized, wsMaximized };

using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;
using TCloseQueryEvent = std::function<void(TObject* Sender, bool& CanClose)>;

// A top-level window. It owns what it creates (pass the form as owner); its
// Visible is whether it is showing. ShowModal runs it through the platform
// until ModalResult is set and accepted by OnCloseQuery/OnClose; modal forms
// nest. A form freed while showing leaves the screen first.
class TForm : public TWinControl {
 public:
  explicit TForm(TComponent* AOwner);
  ~TForm() override;
  std::string ClassName() const override { return "TForm"; }
  const PropertyInfo* FindProperty(std::string_view name) const override;

  TFormBorderStyle BorderStyle() const { return border_style_; }
  void SetBorderStyle(TFormBorderStyle style);
  TPosition Position() const { return position_; }
  void SetPosition(TPosition position) { position_ = position; }
  TWindowState WindowState() const { return window_state_; }
  void SetWindowState(TWindowState state);
  // The form's frame around its client area, from its border style.
  TRect ClientRect() const override;
  void SetClientWidth(int v) override;
  void SetClientHeight(int v) override;

  bool KeyPreview() const { return key_preview_; }
  void SetKeyPreview(bool value) { key_preview_ = value; }

  // The control that has or gets the focus when the form is active. Setting
  // it on a showing form moves the focus (OnExit/OnEnter); before showing it
  // is remembered and focused when the form shows.
  TWinControl* ActiveControl() const { return active_control_; }
  bool SetActiveControl(TWinControl* control);
  // Focuses the first control in tab order that can take the focus.
  bool SelectFirst();

  // Shows the form without a modal loop (OnShow, first focus).
  void Show();
  void Hide();
  // Runs the form modally and gives its ModalResult. A form that is already
  // showing, or disabled, cannot go modal: that throws std::logic_error,
  // which a user action shows as an error message.
  TModalResult ShowModal();
  bool Modal() const { return modal_; }
  TModalResult ModalResult() const { return modal_result_; }
  // A non-zero value asks a modal loop to end.
  void SetModalResult(TModalResult result);
  // Asks to close: modal forms get mrCancel; others go through
  // OnCloseQuery and OnClose and then hide (or are released for caFree).
  void Close();
  // Called by the modal loop of a platform after each event: when a result
  // is set, gives OnCloseQuery and OnClose their say. True when the loop may
  // end; a refusal resets ModalResult to mrNone.
  bool TryEndModal();
  // Frees the form once the current user action is over.
  void Release();
  bool CloseQuery();

  void SetVisible(bool visible) override;

  // Default (Enter) and cancel (Escape) buttons among the form's controls.
  TButton* DefaultButton() const;
  TButton* CancelButton() const;

  // Keyboard routing for a key pressed in `target` (one of the form's
  // controls): shortcuts (pop-up menus of the control and its parents, then
  // the action lists), then dialog keys (Tab, arrows, Enter for the default
  // button, Escape for the cancel button) unless the control wants the key,
  // then OnKeyDown of the form (with KeyPreview) and of the control. True
  // when a shortcut or dialog key took it: then no character follows.
  bool RouteKeyDown(TWinControl& target, Word key, TShiftState shift);
  // A typed character: OnKeyPress of the form (with KeyPreview) first, then
  // the control's; either may swallow it by setting it to 0.
  void RouteKeyPress(TWinControl& target, char32_t key);
  // Looks for an action or menu item bound to the shortcut, the form's own
  // action lists first, then those of its frames; executes it. True if one did.
  bool IsShortCut(TShortCut shortcut, TWinControl* focused);
  // The action lists whose shortcuts work in this form (its own and those
  // of the frames placed in it), in the order they are tried: those brought
  // to the front last come first, then the others in creation order.
  void CollectActionLists(std::vector<TActionList*>& lists) const;
  // Makes these lists (a frame's, when it comes to the front) win
  // shortcut lookups over the others.
  void BringActionListsToFront(const std::vector<TActionList*>& lists);

  TNotifyEvent OnCreate;
  TNotifyEvent OnDestroy;
  TNotifyEvent OnShow;
  TNotifyEvent OnHide;
  TNotifyEvent OnActivate;
  TNotifyEvent OnDeactivate;
  TCloseEvent OnClose;
  TCloseQueryEvent OnCloseQuery;

  // Runs OnCreate; derived forms call it at the end of their constructor,
  // once their controls exist, so that OnCreate handlers reach every control.
  void DoCreate();
  // The window's close box, as a person uses it.
  bool ClickCloseBox();

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  friend class TControl;
  friend class TWinControl;
  void FocusControl(TWinControl* control);
  void ControlRemoving(TControl* control);
  bool HandleDialogKey(TWinControl& target, Word key, TShiftState shift);
  unsigned focus_generation_ = 0;
  void ShowCore();
  void HideCore();
  TFormBorderStyle border_style_ = bsSizeable;
  TPosition position_ = poDesigned;
  TWindowState window_state_ = wsNormal;
  bool key_preview_ = false;
  TWinControl* active_control_ = nullptr;
  std::vector<TActionList*> front_lists_;
  bool modal_ = false;
  TModalResult modal_result_ = mrNone;
  bool showing_ = false;
  bool in_show_ = false;
};

// A reusable group of controls that owns them and can be placed into any
// container (a panel, a form, a tab page): set its parent.
class TFrame : public TWinControl {
 public:
  explicit TFrame(TComponent* AOwner);
  std::string ClassName() const override { return "TFrame"; }
  const PropertyInfo* FindProperty(std::string_view name) const override;
};

}  // namespace tk
