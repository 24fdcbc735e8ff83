#pragma once
// Controls: bounds, visibility, enabling, colours and fonts, alignment,
// the parent tree, tab order and focus, keyboard routing and user verbs.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/actions.h"
#include "toolkit/component.h"
#include "toolkit/graphics.h"
#include "toolkit/keys.h"

namespace tk {

class TWinControl;
class TForm;
class TPopupMenu;
class ControlPeer;
enum class Aspect;

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom };
enum TAnchorKind : unsigned { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };
using TAnchors = unsigned;
enum TAlignment { taLeftJustify, taRightJustify, taCenter };
enum TTextLayout { tlTop, tlCenter, tlBottom };

using TCursor = int;
inline constexpr TCursor crDefault = 0;
inline constexpr TCursor crArrow = -2;
inline constexpr TCursor crIBeam = -4;
inline constexpr TCursor crHourGlass = -11;
inline constexpr TCursor crHandPoint = -21;

enum TMouseButton { mbLeft, mbRight, mbMiddle };

// A window message, for the few private messages screens send themselves or
// receive from the host (numbers of their own, such as 1123).
struct TMessage {
  unsigned Msg = 0;
  intptr_t WParam = 0;
  intptr_t LParam = 0;
  intptr_t Result = 0;
};

using TKeyEvent = std::function<void(TObject* Sender, Word& Key, TShiftState Shift)>;
// Key is a Unicode code point; setting it to 0 swallows the key.
using TKeyPressEvent = std::function<void(TObject* Sender, char32_t& Key)>;
using TMouseEvent =
    std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TContextPopupEvent = std::function<void(TObject* Sender, TPoint MousePos, bool& Handled)>;

// Descriptors shared by the classes that publish these properties. Each
// class publishes only what its kind of control has (a push button has no
// Color, a combo box no ReadOnly): code that finds properties by name, as the
// base dialog's read-only switch does, passes over controls without them.
extern const PropertyInfo kPropLeft, kPropTop, kPropWidth, kPropHeight, kPropVisible, kPropEnabled,
    kPropColor, kPropHint, kPropShowHint, kPropCaption, kPropText, kPropTabStop, kPropTabOrder,
    kPropAlign, kPropParentColor, kPropParentFont;

// A control sits in a parent container, which does not own it unless it is
// also its owner; a control being destroyed leaves its parent first.
// Programmatic setters store the value, tell the peer, then raise the change
// event where the control's class says so. User verbs (Click, TypeText, ...)
// act only when a person could reach the control: it and every parent
// visible and enabled and, inside a form, the form showing. A verb returns
// false when it did nothing. An exception thrown by a handler during a verb
// does not leave the verb: the application shows it as an error message.
class TControl : public TComponent, public TActionClient {
 public:
  explicit TControl(TComponent* AOwner);
  ~TControl() override;
  std::string ClassName() const override { return "TControl"; }
  const PropertyInfo* FindProperty(std::string_view name) const override;

  TWinControl* Parent() const { return parent_; }
  virtual void SetParent(TWinControl* parent);

  int Left() const { return left_; }
  int Top() const { return top_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  void SetLeft(int v) { SetBounds(v, top_, width_, height_); }
  void SetTop(int v) { SetBounds(left_, v, width_, height_); }
  void SetWidth(int v) { SetBounds(left_, top_, v, height_); }
  void SetHeight(int v) { SetBounds(left_, top_, width_, v); }
  virtual void SetBounds(int left, int top, int width, int height);
  TRect BoundsRect() const { return {left_, top_, left_ + width_, top_ + height_}; }
  // The area children are placed in, in the control's own coordinates.
  virtual TRect ClientRect() const { return {0, 0, width_, height_}; }
  int ClientWidth() const { return ClientRect().Width(); }
  int ClientHeight() const { return ClientRect().Height(); }
  virtual void SetClientWidth(int v);
  virtual void SetClientHeight(int v);

  TAlign Align() const { return align_; }
  void SetAlign(TAlign align);
  TAnchors Anchors() const { return anchors_; }
  void SetAnchors(TAnchors anchors);

  bool Visible() const { return visible_; }
  virtual void SetVisible(bool visible);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  bool Enabled() const { return enabled_; }
  virtual void SetEnabled(bool enabled);
  // Visible here and up every parent, and the form (if any) showing.
  bool Showing() const;
  // Showing and enabled here and up every parent: a person can use it.
  bool Reachable() const;

  // Caption and Text are one value, so setting either by name changes what
  // the control shows; controls with an edit buffer override GetText/SetText.
  virtual std::string GetText() const { return text_; }
  virtual void SetText(std::string_view text);
  std::string Text() const { return GetText(); }
  std::string Caption() const { return GetText(); }
  void SetCaption(std::string_view text) { SetText(text); }

  TColor Color() const { return color_; }
  void SetColor(TColor color);
  bool ParentColor() const { return parent_color_; }
  void SetParentColor(bool value);
  // The font; change it through its setters (Font().SetBold(true)) and the
  // control takes note. A control with ParentFont follows its parent until
  // its own font is changed.
  TFont& Font() { return font_; }
  const TFont& Font() const { return font_; }
  void SetFont(const TFont& font) { font_.Assign(font); }
  bool ParentFont() const { return parent_font_; }
  void SetParentFont(bool value);

  const std::string& Hint() const { return hint_; }
  void SetHint(std::string_view hint);
  bool ShowHint() const { return show_hint_; }
  void SetShowHint(bool value);
  TCursor Cursor() const { return cursor_; }
  void SetCursor(TCursor cursor) { cursor_ = cursor; }

  TPopupMenu* PopupMenu() const { return popup_menu_; }
  void SetPopupMenu(TPopupMenu* menu);

  // Linking an action makes the control show the action's caption, hint,
  // enabling and visibility (tool buttons also its image and check), and a
  // click executes it. A value the control is given for itself after linking
  // stays when the action changes (see TActionLink).
  TBasicAction* Action() const { return action_link_.Action(); }
  void SetAction(TBasicAction* action);

  TNotifyEvent OnClick;
  TNotifyEvent OnDblClick;
  TMouseEvent OnMouseDown;
  TMouseEvent OnMouseUp;
  TNotifyEvent OnResize;
  TContextPopupEvent OnContextPopup;

  // User verbs.
  virtual bool Click();
  virtual bool DblClick();
  // A right click at (x, y): OnContextPopup, then the pop-up menu opens.
  bool RightClick(int x = 0, int y = 0);

  // Renderer connection (see toolkit/peer.h). The control owns its peer; a
  // new peer is asked to pull the whole state at once.
  void SetPeer(std::unique_ptr<ControlPeer> peer);
  ControlPeer* Peer() const { return peer_.get(); }

  // Called by the action this control is linked to when the action changes.
  void ActionChanged() final;

  // Sends a message at once and gives its result.
  intptr_t Perform(unsigned msg, intptr_t wParam = 0, intptr_t lParam = 0);
  // Queues a message; it arrives when pending messages are processed (after
  // the current user action, or at Application().ProcessMessages()). A
  // control destroyed before that never gets it.
  void PostMessage(unsigned msg, intptr_t wParam = 0, intptr_t lParam = 0);
  // Handles a message; override and call the base for messages not handled.
  virtual void WndProc(TMessage& message);

  // Coordinates of a point of this control relative to the top-level window.
  TPoint ClientToScreen(TPoint point) const;
  // Moves the control last among its parent's children, so it is in front.
  void BringToFront();
  void SendToBack();

 protected:
  void Notification(TComponent* component, TOperation operation) override;
  // Tells the peer (if any) that one aspect changed.
  void Changed(Aspect aspect);
  // What Click does once the verb has been accepted; buttons extend it.
  virtual void DoClick();
  // The parent's font or colour changed.
  virtual void ParentFontChanged();
  virtual void ParentColorChanged();
  virtual void FontChanged();
  // Called when the control or a parent becomes shown or hidden.
  virtual void ShowingChanged() {}
  // Runs a user verb: does nothing when not Reachable, catches handler
  // exceptions for the application, then lets the application idle.
  bool UserVerb(const std::function<void()>& body);
  // The area aligned children fill; panels and group boxes narrow it by
  // their bevels and caption.
  virtual TRect AlignRect() const { return ClientRect(); }
  // What the control shows of a linked action: fills in its own current
  // values and gives their aspects. Controls that show more extend both.
  virtual unsigned ShownActionValues(TActionValues& shown) const;
  // Takes the aspects in `which` from the action's values.
  virtual void ApplyActionValues(const TActionValues& values, unsigned which);

 private:
  friend class TWinControl;
  friend class TForm;
  TWinControl* parent_ = nullptr;
  int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  TAlign align_ = alNone;
  TAnchors anchors_ = akLeft | akTop;
  bool visible_ = true;
  bool enabled_ = true;
  std::string text_;
  TColor color_ = clBtnFace;
  bool parent_color_ = false;
  TFont font_;
  bool parent_font_ = true;
  bool font_guard_ = false;
  std::string hint_;
  bool show_hint_ = false;
  TCursor cursor_ = crDefault;
  TPopupMenu* popup_menu_ = nullptr;
  TActionLink action_link_;
  std::unique_ptr<ControlPeer> peer_;
  // Distances kept for right/bottom anchors and the parent size they refer to.
  int anchor_right_ = 0, anchor_bottom_ = 0;
  bool anchor_known_ = false;
};

// A control without a window of its own: labels, images, bevels, speed buttons.
class TGraphicControl : public TControl {
 public:
  using TControl::TControl;
  std::string ClassName() const override { return "TGraphicControl"; }
};

// A windowed control: holds children, has a tab position and can take the
// keyboard focus.
class TWinControl : public TControl {
 public:
  explicit TWinControl(TComponent* AOwner);
  ~TWinControl() override;
  std::string ClassName() const override { return "TWinControl"; }
  const PropertyInfo* FindProperty(std::string_view name) const override;

  int ControlCount() const { return static_cast<int>(controls_.size()); }
  TControl* Controls(int index) const;
  // Windowed children in tab order.
  const std::vector<TWinControl*>& TabList() const { return tab_list_; }
  // Every windowed descendant in tab order, depth first (a container, then
  // what it holds).
  void GetTabOrderList(std::vector<TWinControl*>& list) const;

  int TabOrder() const;
  // Moves the control within its parent's tab list; values out of range
  // are clamped (negative to first, too large to last). Without a parent
  // the value is kept for when it gets one.
  void SetTabOrder(int order);
  bool TabStop() const { return tab_stop_; }
  void SetTabStop(bool value);

  // Showing, enabled up to the form, and the form is showing.
  virtual bool CanFocus() const;
  bool Focused() const;
  // Makes this the focused control of its form, with OnExit on the old one
  // and OnEnter on this one. False when it cannot take the focus.
  bool SetFocus();

  // Focuses the next (or previous) control in tab order after current,
  // wrapping around, among the descendants of this control. With
  // checkTabStop, controls that are not tab stops are passed over. False
  // when there is no other control to go to.
  bool SelectNext(TWinControl* current, bool forward, bool checkTabStop);
  TWinControl* FindNextControl(TWinControl* current, bool forward, bool checkTabStop) const;

  TNotifyEvent OnEnter;
  TNotifyEvent OnExit;
  TKeyEvent OnKeyDown;
  TKeyEvent OnKeyUp;
  TKeyPressEvent OnKeyPress;

  // User verbs. Keys go to the form's focused control: the verb first
  // focuses this control, so typing "12\r34" into a field whose Enter moves
  // on puts "34" into the next one. Outside a form the control itself gets
  // every key.
  bool TypeText(std::string_view utf8);
  bool PressKey(Word key, TShiftState shift = 0);

  // Keyboard routing steps; called by the form for the focused control.
  // KeyDown: OnKeyDown of this control, then its own handling.
  void DispatchKeyDown(Word& key, TShiftState shift);
  void DispatchKeyPress(char32_t& key);

  // Places children again after a size or alignment change.
  void Realign();

 protected:
  // Default handling of a key press that no handler swallowed (an edit
  // inserts the character).
  virtual void KeyPressDefault(char32_t& /*key*/) {}
  virtual void KeyDownDefault(Word& /*key*/, TShiftState /*shift*/) {}
  // Whether the control takes this key itself rather than letting the form
  // use it for moving on or its default and cancel buttons (a memo takes Enter).
  virtual bool WantsKey(Word /*key*/, TShiftState /*shift*/) const { return false; }
  virtual void DoEnter();
  virtual void DoExit();
  // The control got the focus from a person's click (an edit puts the
  // caret at the end instead of selecting everything).
  virtual void FocusedByClick() {}
  // A person's click focuses the control first (push buttons, check boxes,
  // edits). False when the focus could not go there (a handler kept it).
  bool FocusForClick();
  void ParentFontChanged() override;
  void ParentColorChanged() override;
  void FontChanged() override;
  void ShowingChanged() override;
  void Notification(TComponent* component, TOperation operation) override;

 private:
  friend class TControl;
  friend class TForm;
  void InsertControl(TControl* control);
  void RemoveControl(TControl* control);
  bool RouteKeys(const std::function<void(TWinControl& target, TForm* form)>& body);
  std::vector<TControl*> controls_;
  std::vector<TWinControl*> tab_list_;
  int pending_tab_order_ = -1;
  bool tab_stop_ = false;
  bool aligning_ = false;
};

// A windowed control that paints itself.
class TCustomControl : public TWinControl {
 public:
  using TWinControl::TWinControl;
  std::string ClassName() const override { return "TCustomControl"; }
};

// The form a control sits on (its nearest TForm ancestor or itself), or null.
TForm* GetParentForm(const TControl* control);

}  // namespace tk
