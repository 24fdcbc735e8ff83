#include "desktop/tests/qt_test_env.h"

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
    static int argc = 1;
    static char name[] = "desktop_tests";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<QApplication>(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
  }
  void TearDown() override { app_.reset(); }

 private:
  std::unique_ptr<QApplication> app_;
};

[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace

QtTest::~QtTest() { Settle(); }

void Settle() {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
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
