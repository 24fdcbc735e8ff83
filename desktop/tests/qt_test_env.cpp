/*
 * Gives the desktop tests one QApplication for the whole run, and helpers for looking at widgets
 * and printed PDFs. The application is created in the environment's set-up, before the first test,
 * and destroyed after the last. Settle() carries out pending widget deletions, also when a fixture
 * ends, and Poppler() reads a PDF back through an external program.
 */
#include "desktop/tests/qt_test_env.h"

#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEvent>
#include <clocale>
#include <memory>

namespace kx::desktop::testing {

namespace {

// The tests never need a display: Qt draws into memory.
class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication keeps references to these, so they must outlive it.
    static int argc = 1;
    static char name[] = "desktop_tests";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<QApplication>(argc, argv);
    // QApplication adopts the user's locale on Unix, so this must come after it for decimals to
    // keep their point.
    std::setlocale(LC_NUMERIC, "C");
  }
  void TearDown() override { app_.reset(); }

 private:
  std::unique_ptr<QApplication> app_;
};

[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace

QtTest::~QtTest() {
  Settle();
}

std::optional<std::string> Poppler(const char* tool, const std::string& pdf) {
  const std::string path = std::string("/usr/bin/") + tool;
  if (access(path.c_str(), X_OK) != 0) return std::nullopt;
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return std::nullopt;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(pipe_fds[1], 1);
    close(pipe_fds[0]);
    if (std::string(tool) == "pdftotext")
      execl(path.c_str(), tool, "-raw", pdf.c_str(), "-", static_cast<char*>(nullptr));
    else
      execl(path.c_str(), tool, pdf.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  // With this copy open, the read below would never see the end of the output.
  close(pipe_fds[1]);
  std::string out;
  char buffer[4096];
  // Read to the end before waiting: a child blocked on a full pipe would never exit.
  for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, n);
  close(pipe_fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return out;
}

void Settle() {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
  // The events just processed may have posted further deletions, hence a second pass.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

std::unique_ptr<tk::TForm> MakeForm(int clientWidth, int clientHeight) {
  auto form = std::make_unique<tk::TForm>(nullptr);
  form->SetClientWidth(clientWidth);
  form->SetClientHeight(clientHeight);
  return form;
}

QWidget* FocusWidget() {
  QCoreApplication::processEvents();
  return QApplication::focusWidget();
}

QWidget* WidgetOf(const tk::TControl* control) {
  QWidget* widget = QtPlatform::WidgetOf(control);
  EXPECT_NE(widget, nullptr) << "the control has no widget";
  return widget;
}

}  // namespace kx::desktop::testing
