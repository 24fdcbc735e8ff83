/*
 * Turns message box flags into a Qt message box and the pressed button back into an answer code.
 * DescribeMessageBox reads the flags into a plain layout, BuildMessageBox makes the buttons from
 * it and stores each answer on its button, and AnswerOf reads that answer once the box has closed.
 * The caller runs the box in between and passes the same flags to both calls.
 */
#include "desktop/platform/message_box.h"

#include <QAbstractButton>
#include <QPushButton>

#include "desktop/platform/convert.h"
#include "toolkit/platform.h"

namespace kx::desktop {

MessageBoxLayout DescribeMessageBox(unsigned flags) {
  MessageBoxLayout layout;
  switch (flags & tk::MB_TYPEMASK) {
    case tk::MB_OKCANCEL:
      layout.answers = {tk::IDOK, tk::IDCANCEL};
      break;
    case tk::MB_ABORTRETRYIGNORE:
      layout.answers = {tk::IDABORT, tk::IDRETRY, tk::IDIGNORE};
      break;
    case tk::MB_YESNOCANCEL:
      layout.answers = {tk::IDYES, tk::IDNO, tk::IDCANCEL};
      break;
    case tk::MB_YESNO:
      layout.answers = {tk::IDYES, tk::IDNO};
      break;
    case tk::MB_RETRYCANCEL:
      layout.answers = {tk::IDRETRY, tk::IDCANCEL};
      break;
    // An unknown button type still gets an OK button, so the box can be answered.
    default:
      layout.answers = {tk::IDOK};
      break;
  }
  layout.default_answer = tk::MessageBoxDefaultAnswer(flags);
  layout.escape_answer = tk::MessageBoxDismissAnswer(flags);
  switch (flags & tk::MB_ICONMASK) {
    case tk::MB_ICONERROR:
      layout.icon = BoxIcon::Error;
      break;
    case tk::MB_ICONQUESTION:
      layout.icon = BoxIcon::Question;
      break;
    case tk::MB_ICONWARNING:
      layout.icon = BoxIcon::Warning;
      break;
    case tk::MB_ICONINFORMATION:
      layout.icon = BoxIcon::Information;
      break;
    default:
      layout.icon = BoxIcon::None;
      break;
  }
  return layout;
}

const char* AnswerCaption(int answer) {
  switch (answer) {
    case tk::IDOK:
      return "确定";
    case tk::IDCANCEL:
      return "取消";
    case tk::IDABORT:
      return "中止";
    case tk::IDRETRY:
      return "重试";
    case tk::IDIGNORE:
      return "忽略";
    case tk::IDYES:
      return "是";
    case tk::IDNO:
      return "否";
    default:
      return "";
  }
}

namespace {

// Qt places buttons by role according to the platform's style, so the role affects where a button
// appears; the answer itself comes from the button's property.
QMessageBox::ButtonRole RoleOf(int answer) {
  switch (answer) {
    case tk::IDOK:
    case tk::IDYES:
    case tk::IDRETRY:
      return QMessageBox::AcceptRole;
    case tk::IDNO:
      return QMessageBox::NoRole;
    case tk::IDCANCEL:
    case tk::IDABORT:
      return QMessageBox::RejectRole;
    default:
      return QMessageBox::ActionRole;
  }
}

QMessageBox::Icon ToQIcon(BoxIcon icon) {
  switch (icon) {
    case BoxIcon::Error:
      return QMessageBox::Critical;
    case BoxIcon::Question:
      return QMessageBox::Question;
    case BoxIcon::Warning:
      return QMessageBox::Warning;
    case BoxIcon::Information:
      return QMessageBox::Information;
    case BoxIcon::None:
      break;
  }
  return QMessageBox::NoIcon;
}

}  // namespace

std::unique_ptr<QMessageBox> BuildMessageBox(std::string_view text, std::string_view caption,
                                             unsigned flags, QWidget* parent) {
  const MessageBoxLayout layout = DescribeMessageBox(flags);
  auto box = std::make_unique<QMessageBox>(parent);
  box->setWindowTitle(ToQ(caption));
  box->setText(ToQ(text));
  // Without this Qt guesses the format, and a message containing tags could be shown as rich text.
  box->setTextFormat(Qt::PlainText);
  box->setIcon(ToQIcon(layout.icon));
  for (int answer : layout.answers) {
    QPushButton* button = box->addButton(ToQ(AnswerCaption(answer)), RoleOf(answer));
    button->setProperty("kxAnswer", answer);
    // Both tests can hold for the same button, as with a box that has only OK.
    if (answer == layout.default_answer) box->setDefaultButton(button);
    if (answer == layout.escape_answer) box->setEscapeButton(button);
  }
  return box;
}

// No button is recorded when the box was closed without a press or never run; the flags then
// decide the answer.
int AnswerOf(const QMessageBox& box, unsigned flags) {
  if (QAbstractButton* pressed = box.clickedButton()) {
    const QVariant answer = pressed->property("kxAnswer");
    if (answer.isValid()) return answer.toInt();
  }
  return DescribeMessageBox(flags).escape_answer;
}

}  // namespace kx::desktop
