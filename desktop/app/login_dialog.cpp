/*
 * Builds the login form in code and hands over what was typed. AskLogin runs one dialog per
 * attempt: it shows the form, waits for the answer and, only when it was accepted, takes the
 * credentials before the dialog is destroyed. A new attempt starts with an empty password and the
 * user name it is passed.
 */
#include "desktop/app/login_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kx::desktop {

LoginDialog::LoginDialog(const std::string& server, const std::string& user,
                         const std::string& reason, QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("LoginDialog"));
  setWindowTitle(QStringLiteral("登录服务器"));
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("服务器："), new QLabel(QString::fromStdString(server)));
  user_ = new QLineEdit(QString::fromStdString(user));
  user_->setMaxLength(64);
  form->addRow(QStringLiteral("用户名："), user_);
  password_ = new QLineEdit;
  password_->setEchoMode(QLineEdit::Password);
  form->addRow(QStringLiteral("密码："), password_);
  reason_ = new QLabel(QString::fromStdString(reason));
  reason_->setStyleSheet(QStringLiteral("color: #b00000"));
  // Without a reason, as when nothing has been refused yet, the label is hidden and takes no room
  // in the layout.
  reason_->setVisible(!reason.empty());
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  ok_ = buttons->button(QDialogButtonBox::Ok);
  ok_->setText(QStringLiteral("登录"));
  buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(reason_);
  layout->addWidget(buttons);
  // The user name is usually known: the password is what is typed first.
  (user.empty() ? user_ : password_)->setFocus();
}

// Covers the ways out on which Take never runs, such as a cancelled dialog.
LoginDialog::~LoginDialog() {
  password_->clear();
}

kx::host::Credentials LoginDialog::Take() {
  // The user name loses blanks around it, while the password is passed on exactly as typed, since
  // blanks may belong to it. Both are copied out before the edit is cleared.
  kx::host::Credentials given{user_->text().trimmed().toStdString(),
                              password_->text().toStdString()};
  password_->clear();
  return given;
}

std::optional<kx::host::Credentials> AskLogin(const std::string& server, const std::string& user,
                                              const std::string& reason) {
  LoginDialog dialog(server, user, reason);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.Take();
}

}  // namespace kx::desktop
