/*
 * Shows a toolkit form as a Qt window and keeps the two in step. Changes in the form arrive
 * through Apply and ApplyVisible; the close box and a person's resizing go back through
 * CloseRequested and Resized. Once a menu bar is set, the controls live in a client widget below
 * it, and the window is taller than the form's client area by MenuHeight. During a modal run,
 * loop_ is the event loop to be quit when the form accepts its modal result.
 */
#include <QCloseEvent>
#include <QGuiApplication>
#include <QProgressBar>
#include <QResizeEvent>
#include <QScreen>
#include <QTimer>

#include "desktop/platform/convert.h"
#include "desktop/platform/peers.h"
#include "desktop/platform/qt_platform.h"
#include "toolkit/forms.h"

namespace kx::desktop {

namespace {

// The window of a form: tells its peer about the close box and about a person resizing it.
class FormWindow : public QWidget {
 public:
  explicit FormWindow(FormPeer& peer) : peer_(peer) {}

 protected:
  void closeEvent(QCloseEvent* event) override {
    // The form decides; it hides the window itself when it agrees.
    event->ignore();
    // While ApplyVisible hides the window the form has already decided, so it is not asked again.
    if (!closing_by_model_) peer_.CloseRequested();
  }
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    // Spontaneous events come from the window system. Sizes set by ApplyBounds are not spontaneous
    // and so are not written back to the form.
    if (event->spontaneous()) peer_.Resized(event->size());
  }

 public:
  bool closing_by_model_ = false;

 private:
  FormPeer& peer_;
};

}  // namespace

FormPeer::FormPeer(QtPlatform& platform, tk::TForm& form) : Peer(platform, form) {
  auto* window = new FormWindow(*this);
  // Closing this window does not count when Qt decides whether the last window has gone and the
  // application should quit.
  window->setAttribute(Qt::WA_QuitOnClose, false);
  SetWidget(window);
}

FormPeer::~FormPeer() {
  // Whoever waits in the modal loop must be let go, since no later result can come from this peer.
  if (loop_) loop_->quit();
  if (client_) ReleaseChildren(client_);
}

QWidget* FormPeer::ChildHost() const {
  // Before the first menu bar the controls sit directly in the window; afterwards they sit in the
  // client area.
  return client_ ? client_.data() : Widget();
}

int FormPeer::MenuHeight() const {
  // The size hint is known before the bar has been laid out, when its actual height is not yet
  // right.
  return menu_bar_ ? menu_bar_->sizeHint().height() : 0;
}

// Puts a menu bar on the window, or replaces the one there; `bar` must not be null. The first call
// also creates the client area and moves the controls into it.
void FormPeer::SetMenuBar(QMenuBar* bar) {
  QWidget* window = Widget();
  if (!client_) {
    client_ = new QWidget(window);
    // A child added to a window that is already visible stays hidden until it is shown.
    client_->show();
  }
  // Deletion waits for the event loop, because the change of menu may have been started from an
  // action of the old bar.
  if (menu_bar_ && menu_bar_ != bar) menu_bar_->deleteLater();
  menu_bar_ = bar;
  bar->setParent(window);
  bar->show();
  AdoptChildren();  // the controls' widgets move into the client area
  // Changing the parent hides the progress bar; ApplyProgress below shows it again if there is a
  // total.
  if (progress_) progress_->setParent(client_);
  ApplyBounds();
  ApplyProgress();
}

void FormPeer::LayOutParts() {
  if (!client_) return;
  const int width = Form().ClientWidth(), menu = MenuHeight();
  if (menu_bar_) menu_bar_->setGeometry(0, 0, width, menu);
  // With a menu of 24 and a client area of 800x600, the client widget starts at y 24 and keeps its
  // 600, in a window 624 high.
  client_->setGeometry(0, menu, width, Form().ClientHeight());
}

tk::TForm& FormPeer::Form() const {
  return static_cast<tk::TForm&>(Control());
}

void FormPeer::PullOwn() {
  ApplyFlags();
  Apply(tk::Aspect::Caption);
  ApplyProgress();
}

// A form that publishes its progress (the host's wait window) shows it as a bar along its
// bottom edge while there is a total.
void FormPeer::ApplyProgress() {
  const std::optional<kx::data::Variant> total = Form().GetPropertyValue("ProgressMax");
  const std::optional<kx::data::Variant> done = Form().GetPropertyValue("ProgressPosition");
  // A form without the property yields no value, which counts as a total of 0 and keeps the bar
  // hidden.
  const int max = total ? static_cast<int>(total->AsInt(0)) : 0;
  if (max <= 0) {
    if (progress_) progress_->hide();
    return;
  }
  if (!progress_) {
    progress_ = new QProgressBar(ChildHost());
    progress_->setTextVisible(false);
    progress_->setFocusPolicy(Qt::NoFocus);
  }
  const int width = Form().ClientWidth(), height = Form().ClientHeight();
  // In a client area of 400x300 the bar is at (12, 284), 376 wide and 10 high, which leaves 6
  // pixels below it. A very narrow form gets width 0 rather than a negative one.
  progress_->setGeometry(12, height - 16, std::max(0, width - 24), 10);
  // The range comes before the value, because QProgressBar ignores a value outside its current
  // range.
  progress_->setRange(0, max);
  progress_->setValue(done ? static_cast<int>(done->AsInt(0)) : 0);
  progress_->show();
  progress_->raise();
}

void FormPeer::Apply(tk::Aspect aspect) {
  switch (aspect) {
    case tk::Aspect::Text:
    case tk::Aspect::Caption:
      Widget()->setWindowTitle(ToQ(Form().Caption()));
      break;
    case tk::Aspect::Style:
      ApplyFlags();
      ApplyBounds();
      break;
    case tk::Aspect::ModalResult:
      CheckModalEnd();
      break;
    case tk::Aspect::Format:
      ApplyProgress();
      break;
    case tk::Aspect::WindowState:
      // The show functions would make a hidden window appear before the form asks to be visible.
      if (Widget()->isVisible()) {
        if (Form().WindowState() == tk::wsMaximized)
          Widget()->showMaximized();
        else if (Form().WindowState() == tk::wsMinimized)
          Widget()->showMinimized();
        else
          Widget()->showNormal();
      }
      break;
    default:
      WidgetPeer::Apply(aspect);
      break;
  }
}

void FormPeer::ApplyFlags() {
  QWidget* w = Widget();
  // Read beforehand, because setWindowFlags hides the window; one that was on screen has to be
  // shown again.
  const bool visible = w->isVisible();
  Qt::WindowFlags flags = Qt::Window;
  switch (Form().BorderStyle()) {
    case tk::bsNone:
      flags = Qt::Tool | Qt::FramelessWindowHint;
      break;
    case tk::bsDialog:
      flags = Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint;
      break;
    case tk::bsToolWindow:
    case tk::bsSizeToolWin:
      flags = Qt::Tool;
      break;
    case tk::bsSingle:
    case tk::bsSizeable:
      flags = Qt::Window;
      break;
  }
  if (w->windowFlags() != flags) {
    w->setWindowFlags(flags);
    if (visible) w->show();
  }
}

void FormPeer::ApplyBounds() {
  QWidget* w = Widget();
  // The form counts only its client area; the window must hold the menu bar as well.
  const QSize client(Form().ClientWidth(), Form().ClientHeight() + MenuHeight());
  const bool fixed =
      Form().BorderStyle() != tk::bsSizeable && Form().BorderStyle() != tk::bsSizeToolWin;
  if (fixed) {
    w->setFixedSize(client);
  } else {
    // setFixedSize sets both limits, so they are lifted here; otherwise a form that changes to a
    // sizeable border would stay locked at its old size.
    w->setMinimumSize(0, 0);
    w->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    if (w->size() != client) w->resize(client);
  }
  LayOutParts();
}

// Chooses where the window appears. A modal form, or one centred on the main or owner form, goes
// over the dialog parent if that is visible, even when its position is poDesigned. Failing that,
// poDesigned uses the form's Left and Top, and the other positions centre on the primary screen's
// free area.
void FormPeer::Place() {
  QWidget* w = Widget();
  const tk::TPosition position = Form().Position();
  QRect area;
  if (position == tk::poMainFormCenter || position == tk::poOwnerFormCenter || Form().Modal()) {
    QWidget* over = Platform().DialogParent();
    if (over && over != w && over->isVisible()) area = over->frameGeometry();
  }
  if (area.isNull() && position != tk::poDesigned) {
    if (QScreen* screen = QGuiApplication::primaryScreen()) area = screen->availableGeometry();
  }
  if (area.isNull()) {
    w->move(Form().Left(), Form().Top());
    return;
  }
  QRect frame = w->frameGeometry();
  frame.moveCenter(area.center());
  w->move(frame.topLeft());
}

void FormPeer::ApplyVisible() {
  QWidget* w = Widget();
  const bool visible = Form().Visible();
  // A repeated notice stops here, so a window that a person has moved is not placed again.
  if (visible == w->isVisible()) return;
  if (visible) {
    // Modality has to be set before showing; Qt does not apply a change to a window already on
    // screen.
    w->setWindowModality(Form().Modal() ? Qt::ApplicationModal : Qt::NonModal);
    Place();
    if (Form().WindowState() == tk::wsMaximized)
      w->showMaximized();
    else
      w->show();
    w->raise();
    w->activateWindow();
  } else {
    auto* window = static_cast<FormWindow*>(w);
    window->closing_by_model_ = true;
    w->hide();
    window->closing_by_model_ = false;
  }
}

void FormPeer::CloseRequested() {
  QPointer<QWidget> guard = Widget();
  Form().ClickCloseBox();
  (void)guard;
}

void FormPeer::Resized(QSize window) {
  // The reverse of the sum in ApplyBounds: a window of 800x624 with a menu of 24 gives a client
  // area of 800x600.
  const QSize client(window.width(), window.height() - MenuHeight());
  if (applying_) return;
  if (client.width() == Form().ClientWidth() && client.height() == Form().ClientHeight()) return;
  // Width and height are stored one after the other; a Resized that arrives in between returns at
  // once and cannot act on half of the new size.
  applying_ = true;
  Form().SetClientWidth(client.width());
  Form().SetClientHeight(client.height());
  applying_ = false;
  LayOutParts();
}

void FormPeer::CheckModalEnd() {
  if (!loop_ || end_check_pending_ || Form().ModalResult() == tk::mrNone) return;
  // After the current event: the handler that set the result finishes first.
  end_check_pending_ = true;
  QTimer::singleShot(0, Context(), [this] {
    // Cleared first, so that a result set while TryEndModal runs can queue a check of its own.
    end_check_pending_ = false;
    // The loop may have ended since the timer was set, hence the second test. If the form refuses
    // to end, the loop goes on.
    if (loop_ && Form().TryEndModal()) loop_->quit();
  });
}

}  // namespace kx::desktop
