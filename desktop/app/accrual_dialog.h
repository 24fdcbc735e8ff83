#pragma once
// kxhost's day-end interest accrual ("清算生成利息…"): the first and last day and the account
// sets the user may edit, then one server run per account set (each its own transaction, so a
// refused or failed set leaves nothing of itself behind and the others still run) under a
// progress dialog that can stop before the next set, and a line per set saying what it did.
// Boxes go through the toolkit's platform, so tests answer them as they answer the plug-in's.
#include <QDialog>
#include <functional>
#include <string>

class QDateEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace kx::desktop {

class AccrualDialog : public QDialog {
 public:
  explicit AccrualDialog(QWidget* parent = nullptr);

  QDateEdit* FromEdit() const { return from_; }
  QDateEdit* ToEdit() const { return to_; }
  // One checkable item per account set the user may edit, its number as the item's data.
  QListWidget* AccountSets() const { return sets_; }
  QPushButton* RunButton() const { return run_; }
  QPlainTextEdit* Results() const { return results_; }

  // Called after a run that changed anything, for example to refresh the interest list.
  void SetAfterRun(std::function<void()> after_run) { after_run_ = std::move(after_run); }

  // What "生成" does: checks the input, runs every checked account set in turn and lists the
  // outcome. False when the input was refused or a set failed.
  bool Run();

 private:
  void LoadAccountSets();

  QDateEdit* from_ = nullptr;
  QDateEdit* to_ = nullptr;
  QListWidget* sets_ = nullptr;
  QPushButton* run_ = nullptr;
  QPlainTextEdit* results_ = nullptr;
  std::function<void()> after_run_;
};

// Shows the dialog modally over the main window; `after_run` as in SetAfterRun.
void ShowAccrualDialog(std::function<void()> after_run);

}  // namespace kx::desktop
