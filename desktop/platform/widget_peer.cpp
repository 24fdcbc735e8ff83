/*
 * Keeps a widget in step with its control in both directions. Model changes arrive through PullAll
 * or ChangedAspect and end in the Apply functions, while key and mouse events leave through the
 * control's verbs. A property on the widget holds the peer's address: it leads from an event's
 * widget back to the peer and marks which child widgets belong to other controls. SetWidget must
 * run before any of this has an effect.
 */
#include "desktop/platform/widget_peer.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPalette>

#include "desktop/platform/convert.h"
#include "desktop/platform/qt_platform.h"
#include "toolkit/forms.h"

namespace kx::desktop {

namespace {
constexpr const char* kPeerProperty = "kxPeer";
}

WidgetPeer::WidgetPeer(QtPlatform& platform, tk::TControl& control)
    : platform_(platform), control_(control) {}

WidgetPeer::~WidgetPeer() {
  // The widget lives on until deleteLater takes effect, so the property is cleared first and
  // FromWidget cannot return a peer that is gone. Marked children leave next, because Qt deletes
  // children with their parent. The pointer is already null when Qt deleted the widget earlier.
  QWidget* widget = widget_;
  if (widget == nullptr) return;
  widget->setProperty(kPeerProperty, QVariant());
  ReleaseChildren(widget);
  widget->hide();
  if (widget->parentWidget()) widget->setParent(nullptr);
  widget->deleteLater();
}

void WidgetPeer::ReleaseChildren(QWidget* host) {
  // Child controls may outlive this one (they are owned elsewhere): their widgets leave
  // first so that they are not deleted with this one.
  const QObjectList children = host ? host->children() : QObjectList();
  // The loop runs over a copy of the list, since setParent changes the host's own. Widgets without
  // the mark are parts of the host and die with it.
  for (QObject* child : children) {
    auto* w = qobject_cast<QWidget*>(child);
    if (w && w->property(kPeerProperty).isValid()) {
      w->hide();
      w->setParent(nullptr);
    }
  }
}

void WidgetPeer::SetWidget(QWidget* widget) {
  widget_ = widget;
  // The address is stored as a WidgetPeer pointer because FromWidget casts it back to exactly that
  // type. In Peer the toolkit interface is the first base, so a pointer to the whole object could
  // hold a different address.
  widget->setProperty(kPeerProperty, QVariant::fromValue(static_cast<void*>(this)));
  widget->setAttribute(Qt::WA_DeleteOnClose, false);
  NoFocusTree(*widget);
}

WidgetPeer* WidgetPeer::Of(const tk::TControl* control) {
  return control ? dynamic_cast<WidgetPeer*>(control->Peer()) : nullptr;
}

// Climbs from an inner part, such as the line edit of a compound widget, to the nearest marked
// widget. The climb ends at the window, so an unmarked dialog does not resolve to the peer of the
// form it was opened over.
WidgetPeer* WidgetPeer::FromWidget(const QObject* object) {
  for (const QObject* o = object; o; o = o->parent()) {
    const QVariant v = o->property(kPeerProperty);
    if (v.isValid()) return static_cast<WidgetPeer*>(v.value<void*>());
    if (o->isWidgetType() && static_cast<const QWidget*>(o)->isWindow()) break;
  }
  return nullptr;
}

void WidgetPeer::PullAll() {
  if (!widget_) return;
  applying_ = true;
  // The parent comes before the bounds, which count from it, and before the visibility, because Qt
  // hides a widget when its parent changes. The focus comes last, as ApplyFocus only activates a
  // window that is already visible.
  ApplyParent();
  ApplyBounds();
  ApplyFont();
  ApplyColor();
  Apply(tk::Aspect::Hint);
  Apply(tk::Aspect::Enabled);
  PullOwn();
  widget_->setCursor(control_.Cursor() == tk::crHandPoint ? Qt::PointingHandCursor
                                                          : Qt::ArrowCursor);
  applying_ = false;
  ApplyZOrder();
  ApplyVisible();
  AdoptChildren();
  ApplyFocus();
}

void WidgetPeer::AdoptChildren() {
  // Children whose peers came first wait without a parent widget until this one exists.
  auto* win = dynamic_cast<tk::TWinControl*>(&control_);
  if (win == nullptr) return;
  for (int i = 0; i < win->ControlCount(); ++i) {
    WidgetPeer* child = Of(win->Controls(i));
    // A child already in its host is left alone; another goes through the Parent aspect, which
    // also restores its bounds and visibility.
    if (child && child->widget_ && child->widget_->parentWidget() != ChildHost())
      child->ChangedAspect(tk::Aspect::Parent);
  }
}

void WidgetPeer::ChangedAspect(tk::Aspect aspect) {
  if (!widget_) return;
  // The old value is put back instead of false, so that a nested call does not end the guard of
  // the outer one.
  const bool was = applying_;
  applying_ = true;
  Apply(aspect);
  applying_ = was;
}

void WidgetPeer::Apply(tk::Aspect aspect) {
  switch (aspect) {
    case tk::Aspect::Bounds:
      ApplyBounds();
      break;
    case tk::Aspect::Visible:
      ApplyVisible();
      break;
    case tk::Aspect::Enabled:
      widget_->setEnabled(control_.Enabled());
      break;
    case tk::Aspect::Color:
      ApplyColor();
      break;
    case tk::Aspect::Font:
      // The text colour is part of the font, so a font change must also renew the palette.
      ApplyFont();
      ApplyColor();
      break;
    case tk::Aspect::Hint:
      widget_->setToolTip(control_.ShowHint() ? ToQ(ShortHint(control_.Hint())) : QString());
      break;
    case tk::Aspect::Parent:
      ApplyParent();
      ApplyBounds();
      ApplyVisible();
      break;
    case tk::Aspect::ZOrder:
      ApplyZOrder();
      break;
    case tk::Aspect::Focus:
      ApplyFocus();
      break;
    default:
      break;
  }
}

void WidgetPeer::ApplyBounds() {
  widget_->setGeometry(control_.Left(), control_.Top(), control_.Width(), control_.Height());
}

void WidgetPeer::ApplyFont() {
  widget_->setFont(ToQFont(control_.Font()));
}

void WidgetPeer::Paint(QWidget& widget, QPalette::ColorRole background, QPalette::ColorRole text,
                       bool fill) {
  QPalette palette = widget.palette();
  palette.setColor(background, ToQColor(control_.Color()));
  palette.setColor(text, ToQColor(control_.Font().Color()));
  widget.setPalette(palette);
  widget.setAutoFillBackground(fill);
}

void WidgetPeer::ApplyColor() {
  Paint(*widget_, QPalette::Window, QPalette::WindowText, true);
}

void WidgetPeer::ApplyVisible() {
  // Qt would show a widget without a parent as a window of its own, so it stays hidden until it
  // has a host.
  const bool placed = widget_->parentWidget() != nullptr;
  widget_->setVisible(placed && control_.Visible());
}

void WidgetPeer::ApplyParent() {
  WidgetPeer* parent = Of(control_.Parent());
  QWidget* host = parent ? parent->ChildHost() : nullptr;
  if (widget_->parentWidget() == host) return;
  if (host == nullptr) widget_->hide();
  widget_->setParent(host);
  if (host) ApplyZOrder();
}

void WidgetPeer::ApplyZOrder() {
  const tk::TWinControl* parent = control_.Parent();
  if (parent == nullptr) return;
  // Later controls of the parent lie on top, as the parent's list orders them.
  for (int i = 0; i < parent->ControlCount(); ++i) {
    if (WidgetPeer* sibling = Of(parent->Controls(i)); sibling && sibling->widget_)
      sibling->widget_->raise();
  }
}

void WidgetPeer::ApplyFocus() {
  auto* win = dynamic_cast<tk::TWinControl*>(&control_);
  if (win == nullptr || !win->Focused()) return;
  // A compound widget can name an inner part as its focus proxy; that part must get the focus.
  QWidget* target = widget_->focusProxy() ? widget_->focusProxy() : widget_.data();
  // The model focuses controls of the form a person works in; its window comes forward.
  QWidget* window = target->window();
  if (window->isVisible() && !window->isActiveWindow()) window->activateWindow();
  if (!target->hasFocus()) target->setFocus(Qt::OtherFocusReason);
}

// Printable text goes to TypeText, everything else to PressKey. An "a" is typed, while Enter
// (0x0D), Delete (0x7F) and Ctrl or Alt combinations are looked up as keys. A key without a
// toolkit code gives false, so the event is not used up.
bool WidgetPeer::KeyPressed(QKeyEvent& event) {
  auto* win = dynamic_cast<tk::TWinControl*>(&control_);
  if (win == nullptr) return false;
  const QString text = event.text();
  const Qt::KeyboardModifiers mods = event.modifiers();
  const bool command = (mods & (Qt::ControlModifier | Qt::AltModifier)) != 0;
  if (!text.isEmpty() && !command && text.at(0).unicode() >= 0x20 && text.at(0).unicode() != 0x7F) {
    win->TypeText(FromQ(text));
    return true;
  }
  const tk::Word key = KeyFromQt(event.key());
  if (key == 0) return false;
  tk::TShiftState shift = ShiftFromQt(mods);
  // Qt reports Shift+Tab as a key of its own, so Shift is set here even if the modifiers lack it.
  if (event.key() == Qt::Key_Backtab) shift |= tk::ssShift;
  win->PressKey(key, shift);
  return true;
}

bool WidgetPeer::TextCommitted(const QString& text) {
  auto* win = dynamic_cast<tk::TWinControl*>(&control_);
  // Empty text is refused because TypeText with nothing to type is the focusing step ClickInto
  // relies on.
  if (win == nullptr || text.isEmpty()) return false;
  win->TypeText(FromQ(text));
  return true;
}

bool WidgetPeer::MousePressed(QMouseEvent& event, QWidget&) {
  if (event.button() != Qt::LeftButton) return false;
  // A click into a windowed control focuses it, as a person's click does.
  if (auto* win = dynamic_cast<tk::TWinControl*>(&control_);
      win && FocusOnClick() && !win->Focused()) {
    ClickInto(*win);
    return true;
  }
  return false;
}

bool WidgetPeer::MouseReleased(QMouseEvent& event, QWidget& target) {
  // A release outside the widget is no click, so a person can still drag off to cancel. Without an
  // OnClick handler the left button is not used up.
  if (event.button() == Qt::LeftButton && control_.OnClick &&
      target.rect().contains(event.position().toPoint())) {
    control_.Click();
    return true;
  }
  if (event.button() == Qt::RightButton && target.rect().contains(event.position().toPoint())) {
    const QPoint at = event.position().toPoint();
    return control_.RightClick(at.x(), at.y());
  }
  return false;
}

bool WidgetPeer::MouseDoubleClicked(QMouseEvent& event, QWidget&) {
  if (event.button() == Qt::LeftButton && control_.OnDblClick) {
    control_.DblClick();
    return true;
  }
  return false;
}

// Reaches only the children that exist now; parts created later need another call.
void NoFocusTree(QWidget& widget) {
  widget.setFocusPolicy(Qt::NoFocus);
  widget.setContextMenuPolicy(Qt::PreventContextMenu);
  for (QWidget* child : widget.findChildren<QWidget*>()) {
    child->setFocusPolicy(Qt::NoFocus);
    child->setContextMenuPolicy(Qt::PreventContextMenu);
  }
}

bool ClickInto(tk::TWinControl& control) {
  return control.TypeText("");
}

}  // namespace kx::desktop
