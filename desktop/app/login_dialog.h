#pragma once
// kxhost's login to a team server: the server's address, a user name and a password, with
// the reason the server gave when it asks again (a wrong password, an expired session). The
// password lives only in the dialog's edit until the caller takes it; nothing here stores it.
#include <QDialog>
#include <optional>
#include <string>

#include "host/remote/remote_connection.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace kx::desktop {

class LoginDialog : public QDialog {
 public:
  LoginDialog(const std::string& server, const std::string& user, const std::string& reason,
              QWidget* parent = nullptr);
  ~LoginDialog() override;

  QLineEdit* UserEdit() const { return user_; }
  QLineEdit* PasswordEdit() const { return password_; }
  QPushButton* OkButton() const { return ok_; }
  QLabel* ReasonLabel() const { return reason_; }

  // What was entered; the password edit is cleared as it is taken.
  kx::host::Credentials Take();

 private:
  QLineEdit* user_ = nullptr;
  QLineEdit* password_ = nullptr;
  QPushButton* ok_ = nullptr;
  QLabel* reason_ = nullptr;
};

// Shows the dialog modally; null when the person cancels. The prompt of a
// RemoteServerConnection.
std::optional<kx::host::Credentials> AskLogin(const std::string& server, const std::string& user,
                                              const std::string& reason);

}  // namespace kx::desktop
