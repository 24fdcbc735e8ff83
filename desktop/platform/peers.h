#pragma once
// The peer kinds of the Qt platform and the factory that picks one for a control.
#include <QEventLoop>
#include <QMenuBar>
#include <QPointer>
#include <QProgressBar>
#include <memory>

#include "desktop/platform/widget_peer.h"

namespace tk {
class TForm;
}

namespace kx::desktop {

// A peer for the control's kind; a plain widget for kinds without one of their own.
std::unique_ptr<tk::ControlPeer> MakePeer(QtPlatform& platform, tk::TControl& control);

// Each family's factory; null when the control is of none of its kinds.
std::unique_ptr<tk::ControlPeer> MakeGridPeer(QtPlatform& platform, tk::TControl& control);
std::unique_ptr<tk::ControlPeer> MakeChartPeer(QtPlatform& platform, tk::TControl& control);
std::unique_ptr<tk::ControlPeer> MakeCommonPeer(QtPlatform& platform, tk::TControl& control);
std::unique_ptr<tk::ControlPeer> MakeEditPeer(QtPlatform& platform, tk::TControl& control);
std::unique_ptr<tk::ControlPeer> MakeStandardPeer(QtPlatform& platform, tk::TControl& control);

// A form as a top-level window: its caption, client size, position and border, shown and
// hidden with the form, with a progress bar when the form publishes its progress. The close box
// asks the form (which may refuse); a person resizing the window resizes the form's client area.
// While the form runs modally the peer ends the platform's loop once the form's result is accepted.
class FormPeer : public Peer<> {
 public:
  FormPeer(QtPlatform& platform, tk::TForm& form);
  ~FormPeer() override;
  tk::TForm& Form() const;
  void SetModalLoop(QEventLoop* loop) { loop_ = loop; }
  // A menu bar of the host's above the form's client area; the window grows by its height
  // and the form's controls keep their client coordinates. The window owns the bar.
  void SetMenuBar(QMenuBar* bar);
  QMenuBar* MenuBar() const { return menu_bar_; }
  QWidget* ChildHost() const override;

  // From the window.
  void CloseRequested();
  void Resized(QSize window);

 protected:
  void Apply(tk::Aspect aspect) override;
  void PullOwn() override;
  void ApplyBounds() override;
  void ApplyVisible() override;
  void ApplyParent() override {}

 private:
  void ApplyFlags();
  void Place();
  void CheckModalEnd();
  void ApplyProgress();
  QPointer<QEventLoop> loop_;
  QPointer<QProgressBar> progress_;
  QPointer<QMenuBar> menu_bar_;
  QPointer<QWidget> client_;  // holds the controls' widgets once there is a menu bar
  int MenuHeight() const;
  void LayOutParts();
  bool end_check_pending_ = false;
};

}  // namespace kx::desktop
