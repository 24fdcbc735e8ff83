/*
 * Does for the toolkit what needs a desktop: modal loops, dialogs, clipboard, cursor and pop-up
 * menus. The constructor installs an application-wide event filter, which passes keys, committed
 * text and mouse buttons to the peer of the widget concerned, and a timer for posted messages and
 * idle work. Calls that wait for a window hold a ModalLoopScope around their nested loop and
 * announce the window from a zero timer, which fires once that loop runs. Presses noted by the
 * filter later tell PopupMenu where to open.
 */
#include "desktop/platform/qt_platform.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>

#include "desktop/platform/convert.h"
#include "desktop/platform/file_dialogs.h"
#include "desktop/platform/message_box.h"
#include "desktop/platform/peers.h"
#include "desktop/platform/popup_menu.h"
#include "desktop/platform/widget_peer.h"
#include "toolkit/application.h"
#include "toolkit/forms.h"
#include "toolkit/menus.h"

namespace kx::desktop {

// Hands the keys, typed text and clicks that reach peer widgets to their peers, before the
// widgets act on them themselves.
class QtPlatform::InputRouter : public QObject {
 public:
  explicit InputRouter(QtPlatform& platform) : platform_(platform) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    // The filter sits on the application and sees the events of all its objects, so this switch
    // turns away the many that do not matter before a peer is looked up. A true result from a peer
    // keeps the event from the widget.
    switch (event->type()) {
      case QEvent::KeyPress:
      case QEvent::InputMethod:
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
        break;
      // Qt sends this ahead of a key press. Accepting it makes Qt deliver the key as an ordinary
      // KeyPress, which then comes through this filter again and reaches the peer.
      case QEvent::ShortcutOverride:
        // Keys go to the toolkit's shortcuts, not to Qt's.
        if (WidgetPeer::FromWidget(watched)) event->accept();
        return false;
      default:
        return false;
    }
    if (!watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    WidgetPeer* peer = WidgetPeer::FromWidget(widget);
    if (peer == nullptr) return false;
    switch (event->type()) {
      case QEvent::KeyPress:
        return peer->KeyPressed(*static_cast<QKeyEvent*>(event));
      case QEvent::InputMethod: {
        auto* im = static_cast<QInputMethodEvent*>(event);
        // Only finished text is handed on; while a person is still composing, the commit string is
        // empty.
        return peer->TextCommitted(im->commitString());
      }
      case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Noted before the peer acts, because handling the press may open a pop-up menu that needs
        // the position.
        platform_.NotePress(mouse->globalPosition().toPoint());
        return peer->MousePressed(*mouse, *widget);
      }
      case QEvent::MouseButtonRelease:
        return peer->MouseReleased(*static_cast<QMouseEvent*>(event), *widget);
      case QEvent::MouseButtonDblClick:
        return peer->MouseDoubleClicked(*static_cast<QMouseEvent*>(event), *widget);
      default:
        return false;
    }
  }

 private:
  QtPlatform& platform_;
};

QtPlatform::QtPlatform() : router_(std::make_unique<InputRouter>(*this)) {
  InstallFontSubstitutes();
  qApp->installEventFilter(router_.get());
  // Posted messages and action updates also while no input arrives, so that the actions'
  // enabled states follow changes that no event of Qt's announces.
  idle_timer_.setInterval(200);
  QObject::connect(&idle_timer_, &QTimer::timeout, router_.get(), [] {
    tk::Application().DeliverPostedMessages();
    tk::Application().Idle();
  });
  idle_timer_.start();
}

QtPlatform::~QtPlatform() {
  idle_timer_.stop();
  // The application object may already be gone when the platform is destroyed.
  if (qApp) qApp->removeEventFilter(router_.get());
  if (cursor_overridden_) QApplication::restoreOverrideCursor();
}

QWidget* QtPlatform::WidgetOf(const tk::TControl* control) {
  WidgetPeer* peer = WidgetPeer::Of(control);
  return peer ? peer->Widget() : nullptr;
}

QWidget* QtPlatform::DialogParent() const {
  // Hidden forms are passed over, since a dialog needs a visible window to belong to. The last
  // resort may be null, which leaves the dialog without a parent.
  if (QWidget* w = WidgetOf(tk::Application().ActiveForm()); w && w->isVisible()) return w;
  if (QWidget* w = WidgetOf(tk::Application().MainForm()); w && w->isVisible()) return w;
  return QApplication::activeWindow();
}

void QtPlatform::WindowOpened(QWidget& window) {
  if (window_hook_) window_hook_(window);
}

void QtPlatform::RunModal(tk::TForm& form) {
  auto* peer = dynamic_cast<FormPeer*>(form.Peer());
  if (peer == nullptr) {
    // Without a form peer there is no window to wait for, so the call returns instead of blocking
    // in a loop.
    form.TryEndModal();
    return;
  }
  tk::TApplication::ModalLoopScope scope(tk::Application());
  QEventLoop loop;
  peer->SetModalLoop(&loop);
  // Becomes null if the window is destroyed before the timer fires.
  QPointer<QWidget> window = peer->Widget();
  QTimer::singleShot(0, &loop, [this, window] {
    if (window && window->isVisible()) WindowOpened(*window);
  });
  // The form may already have its result; entering the loop then would wait for an end that has
  // come and gone.
  if (!form.TryEndModal()) loop.exec();
  // The peer may be gone with its form.
  if (auto* still = dynamic_cast<FormPeer*>(form.Peer()); still == peer)
    peer->SetModalLoop(nullptr);
}

int QtPlatform::MessageBox(std::string_view text, std::string_view caption, unsigned flags) {
  std::unique_ptr<QMessageBox> box = BuildMessageBox(text, caption, flags, DialogParent());
  tk::TApplication::ModalLoopScope scope(tk::Application());
  QMessageBox* raw = box.get();
  QTimer::singleShot(0, raw, [this, raw] { WindowOpened(*raw); });
  // An arrow is pushed over a busy cursor so that the box looks usable, and popped afterwards. The
  // local copy keeps push and pop paired even if the member changes while the box is open.
  const bool overridden = cursor_overridden_;
  if (overridden) QApplication::setOverrideCursor(Qt::ArrowCursor);
  box->exec();
  if (overridden) QApplication::restoreOverrideCursor();
  return AnswerOf(*box, flags);
}

namespace {

std::optional<std::string> FileDialog(QtPlatform& platform, const tk::FileDialogRequest& request,
                                      bool save) {
  QFileDialog dialog(platform.DialogParent());
  SetUpFileDialog(
      dialog, request, save,
      platform.LastFileFolder().isEmpty() ? DocumentsFolder() : platform.LastFileFolder());
  tk::TApplication::ModalLoopScope scope(tk::Application());
  QTimer::singleShot(0, &dialog, [&platform, &dialog] { platform.WindowOpened(dialog); });
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList files = dialog.selectedFiles();
  if (files.isEmpty()) return std::nullopt;
  return FromQ(files.first());
}

}  // namespace

std::optional<std::string> QtPlatform::OpenFileDialog(const tk::FileDialogRequest& request) {
  std::optional<std::string> chosen = FileDialog(*this, request, false);
  // Open and save dialogs share this folder: choosing /a/b/c.txt makes the next one start in /a/b.
  // Cancelling leaves it alone.
  if (chosen) last_file_folder_ = QFileInfo(ToQ(*chosen)).absolutePath();
  return chosen;
}

std::optional<std::string> QtPlatform::SaveFileDialog(const tk::FileDialogRequest& request) {
  std::optional<std::string> chosen = FileDialog(*this, request, true);
  if (chosen) last_file_folder_ = QFileInfo(ToQ(*chosen)).absolutePath();
  return chosen;
}

int QtPlatform::TextWidth(const tk::TFont& font, std::string_view text) const {
  return QFontMetrics(ToQFont(font)).horizontalAdvance(ToQ(text));
}

std::string QtPlatform::ClipboardText() {
  return FromQ(QGuiApplication::clipboard()->text());
}

void QtPlatform::SetClipboardText(std::string_view text) {
  QGuiApplication::clipboard()->setText(ToQ(text));
}

void QtPlatform::SetCursor(tk::TCursor cursor) {
  Qt::CursorShape shape = Qt::ArrowCursor;
  switch (cursor) {
    case tk::crHourGlass:
      shape = Qt::WaitCursor;
      break;
    case tk::crHandPoint:
      shape = Qt::PointingHandCursor;
      break;
    case tk::crIBeam:
      shape = Qt::IBeamCursor;
      break;
    default:
      break;
  }
  // At most one entry of Qt's cursor stack belongs to this method: crHourGlass pushes it, a
  // following crIBeam replaces it and crDefault pops it. Pushing each time would leave old cursors
  // behind.
  const bool plain = cursor == tk::crDefault || cursor == tk::crArrow;
  if (plain) {
    if (cursor_overridden_) QApplication::restoreOverrideCursor();
    cursor_overridden_ = false;
  } else if (cursor_overridden_) {
    QApplication::changeOverrideCursor(QCursor(shape));
  } else {
    QApplication::setOverrideCursor(QCursor(shape));
    cursor_overridden_ = true;
  }
}

void QtPlatform::ProcessMessages() {
  // Paints and timers, not a person's input: a click that lands while an operation runs on
  // this thread must not start another one inside it.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void QtPlatform::PopupMenu(tk::TPopupMenu& menu, int x, int y) {
  MenuBuild built = BuildQMenu(menu, DialogParent());
  // Used as it is when the last press is no more than 1500 ms old, and x and y are then ignored.
  QPoint at = last_press_;
  // A menu a click opened opens where the click was; one opened by program or by the
  // keyboard opens at the point the model gives, on the model's window.
  if (!press_clock_.isValid() || press_clock_.elapsed() > 1500) {
    auto* owner = dynamic_cast<tk::TControl*>(menu.PopupComponent());
    const tk::TForm* form = owner ? tk::GetParentForm(owner) : tk::Application().ActiveForm();
    // The client area, which lies below the host's menu bar when the window has one.
    WidgetPeer* form_peer = WidgetPeer::Of(form);
    QWidget* window = form_peer ? form_peer->ChildHost() : nullptr;
    const tk::TPoint origin = form ? form->ClientToScreen({0, 0}) : tk::TPoint{};
    // Turns the model's screen point into a client point and maps that from where the window
    // really is. With a model origin of 100, 50 and a point of 130, 90, the menu opens 30, 40
    // inside the client area. Without a window the point is taken as given.
    at = window ? window->mapToGlobal(QPoint(x - origin.X, y - origin.Y)) : QPoint(x, y);
  }
  // A press places one menu only; the next menu opened by program must not land there.
  press_clock_.invalidate();
  tk::TApplication::ModalLoopScope scope(tk::Application());
  QMenu* raw = built.menu.get();
  QTimer::singleShot(0, raw, [this, raw] { WindowOpened(*raw); });
  QAction* triggered = nullptr;
  QObject::connect(raw, &QMenu::triggered, raw, [&triggered](QAction* a) { triggered = a; });
  QAction* chosen = built.menu->exec(at);
  // The signal's action stands in when exec returns null although an entry was triggered.
  if (chosen == nullptr) chosen = triggered;
  tk::TMenuItem* item = chosen ? built.ItemOf(chosen) : nullptr;
  if (item != nullptr) {
    menu.ChooseMenuItem(item);
  }
  // Closes the model's menu also when nothing was chosen; the test avoids closing it twice.
  if (menu.IsOpen()) menu.CloseUp();
}

std::unique_ptr<tk::ControlPeer> QtPlatform::CreatePeer(tk::TControl& control) {
  return MakePeer(*this, control);
}

}  // namespace kx::desktop
