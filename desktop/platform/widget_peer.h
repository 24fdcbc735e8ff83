#pragma once
// The base of every Qt peer: one QWidget that mirrors one toolkit control.
// Peer<Interface> joins it to the toolkit's peer interface the control expects.
//
// The control owns the peer; the peer owns its widget and deletes it with itself (later,
// through Qt, so a widget never dies inside one of its own signals). The widget shows what
// the control holds: geometry in the parent's client coordinates, visibility, enabling,
// colours, font, hint and focus. Widgets never take the focus on their own (their focus
// policy is NoFocus): the model decides where the focus is and the peer follows, so a
// refused focus change cannot leave the screen and the model apart. Keys typed into a
// widget go to the control's key verbs; clicks go to its click verbs.
#include <QObject>
#include <QPointer>
#include <QWidget>

#include "toolkit/control.h"
#include "toolkit/peer.h"

class QKeyEvent;
class QMouseEvent;

namespace kx::desktop {

class QtPlatform;

class WidgetPeer {
 public:
  WidgetPeer(QtPlatform& platform, tk::TControl& control);
  virtual ~WidgetPeer();
  WidgetPeer(const WidgetPeer&) = delete;
  WidgetPeer& operator=(const WidgetPeer&) = delete;

  // What the toolkit's peer interface calls (see Peer below).
  void PullAll();
  void ChangedAspect(tk::Aspect aspect);

  tk::TControl& Control() const { return control_; }
  QWidget* Widget() const { return widget_; }
  // Where the widgets of child controls go.
  virtual QWidget* ChildHost() const { return widget_; }
  QtPlatform& Platform() const { return platform_; }

  // The peer of a control, or of the widget (or the nearest parent widget that has one).
  static WidgetPeer* Of(const tk::TControl* control);
  static WidgetPeer* FromWidget(const QObject* object);

  // Input the platform's event filter hands over; true when the event was used up.
  virtual bool KeyPressed(QKeyEvent& event);
  virtual bool TextCommitted(const QString& text);
  virtual bool MousePressed(QMouseEvent& event, QWidget& target);
  virtual bool MouseReleased(QMouseEvent& event, QWidget& target);
  virtual bool MouseDoubleClicked(QMouseEvent& event, QWidget& target);

 protected:
  // Subclasses make their widget in their constructor and hand it over here.
  void SetWidget(QWidget* widget);
  // Applies one aspect; subclasses handle theirs and pass the rest on.
  virtual void Apply(tk::Aspect aspect);
  // Applies everything the subclass shows beyond the common aspects (called by PullState).
  virtual void PullOwn() {}
  // Whether a click into the widget gives the control the focus (fields, lists, grids).
  virtual bool FocusOnClick() const { return false; }
  virtual void ApplyBounds();
  virtual void ApplyColor();
  virtual void ApplyFont();
  virtual void ApplyVisible();
  virtual void ApplyParent();
  void ApplyZOrder();
  void AdoptChildren();
  // Takes the widgets of child controls out of `host`, so that they outlive it.
  static void ReleaseChildren(QWidget* host);
  void ApplyFocus();
  // Colours a widget's background (autofill) and text with the given palette roles.
  void Paint(QWidget& widget, QPalette::ColorRole background, QPalette::ColorRole text, bool fill);

  // Context of every signal connection, so none outlives the peer.
  QObject* Context() { return &context_; }
  // True while the peer writes into its widgets: signals raised meanwhile are not the user's.
  bool applying_ = false;

 private:
  QtPlatform& platform_;
  tk::TControl& control_;
  QPointer<QWidget> widget_;
  QObject context_;
};

// A peer of one of the toolkit's peer interfaces (ControlPeer, TreeViewPeer, DBGridPeer)
// with the common widget behaviour.
template <class Interface = tk::ControlPeer>
class Peer : public Interface, public WidgetPeer {
 public:
  using WidgetPeer::WidgetPeer;
  void PullState() override { PullAll(); }
  void Changed(tk::Aspect aspect) override { ChangedAspect(aspect); }
};

// Sets NoFocus on a widget and everything inside it, and keeps Qt's own context menus
// away: the toolkit's pop-up menus are the only ones.
void NoFocusTree(QWidget& widget);

// The toolkit's "person clicks into the control": it takes the focus the way a click gives
// it (an edit puts the caret at the end, an amount edit selects its number). A key verb
// with no keys is exactly its focusing step. False when it cannot take the focus.
bool ClickInto(tk::TWinControl& control);

}  // namespace kx::desktop
