#pragma once
// Message boxes as the standard flags describe them: which buttons, which is the default,
// what Escape gives, and which icon.
#include <QMessageBox>
#include <memory>
#include <string_view>
#include <vector>

namespace kx::desktop {

enum class BoxIcon { None, Error, Question, Warning, Information };

struct MessageBoxLayout {
  std::vector<int> answers;  // IDOK, IDCANCEL, ... left to right
  int default_answer = 0;
  int escape_answer = 0;
  BoxIcon icon = BoxIcon::None;
};

MessageBoxLayout DescribeMessageBox(unsigned flags);

// The caption a button of an answer shows ("确定", "取消", "是", ...).
const char* AnswerCaption(int answer);

// A box ready to run: the buttons carry their answers (property "kxAnswer"), the default
// and escape buttons are set, the icon follows the flags.
std::unique_ptr<QMessageBox> BuildMessageBox(std::string_view text, std::string_view caption,
                                             unsigned flags, QWidget* parent);
// The answer of the button a person pressed; the escape answer when none was.
int AnswerOf(const QMessageBox& box, unsigned flags);

}  // namespace kx::desktop
