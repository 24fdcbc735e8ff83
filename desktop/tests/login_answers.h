#pragma once
// Test support: answers kxhost's login dialogs as a person would.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <string>
#include <utility>
#include <vector>

#include "desktop/app/login_dialog.h"

namespace kx::desktop::testing {

// Answers the login dialogs, one password per dialog, and notes the reason each dialog showed;
// a dialog with no password left is cancelled.
class LoginAnswers {
 public:
  explicit LoginAnswers(std::vector<std::string> passwords) : passwords_(std::move(passwords)) {
    // Owned here, so no answer is given once the test that asked for them has ended.
    QObject::connect(&timer_, &QTimer::timeout, [this] { Answer(); });
    timer_.start(20);
  }
  const std::vector<std::string>& Reasons() const { return reasons_; }

 private:
  void Answer() {
    auto* dialog = dynamic_cast<LoginDialog*>(QApplication::activeModalWidget());
    // Each dialog is answered once (a new one may take the address of the one before).
    if (!dialog || dialog->property("answered").toBool()) return;
    dialog->setProperty("answered", true);
    QLabel* reason = dialog->ReasonLabel();
    reasons_.push_back(reason->isVisibleTo(dialog) ? reason->text().toStdString() : "");
    if (passwords_.empty()) return dialog->reject();
    QTest::keyClicks(dialog->PasswordEdit(), QString::fromStdString(passwords_.front()));
    passwords_.erase(passwords_.begin());
    QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
  }
  std::vector<std::string> passwords_;
  std::vector<std::string> reasons_;
  QTimer timer_;
};

}  // namespace kx::desktop::testing
