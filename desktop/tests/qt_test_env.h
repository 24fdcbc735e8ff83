#pragma once
// Test support: one QApplication on Qt's offscreen platform for the whole program, a
// fixture that installs the Qt platform for one test, and helpers to reach widgets.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "desktop/platform/qt_platform.h"
#include "toolkit/application.h"
#include "toolkit/forms.h"

namespace kx::desktop::testing {

// What a poppler tool ("pdftotext" in its -raw form, "pdfinfo") prints for a PDF file, or
// nothing when the tool is not installed.
std::optional<std::string> Poppler(const char* tool, const std::string& pdf);

// Lets Qt handle what is waiting (paints, deferred deletes, timers that are due).
void Settle();
// The widget that has the keyboard focus, once window activation has gone through.
QWidget* FocusWidget();
// The widget of a control; fails the test when it has none.
QWidget* WidgetOf(const tk::TControl* control);
template <class W>
W* As(const tk::TControl* control) {
  W* w = qobject_cast<W*>(WidgetOf(control));
  EXPECT_NE(w, nullptr) << "the widget is not of the expected kind";
  return w;
}

// A hidden form of our own with that client size.
std::unique_ptr<tk::TForm> MakeForm(int clientWidth, int clientHeight);
// A control owned by the parent's form and placed in the parent.
template <class T>
T* Place(tk::TWinControl* parent, int left, int top, int width, int height) {
  tk::TForm* form = tk::GetParentForm(parent);
  auto* control = new T(form ? static_cast<tk::TComponent*>(form) : parent);
  control->SetParent(parent);
  control->SetBounds(left, top, width, height);
  return control;
}

class QtTest : public ::testing::Test {
 protected:
  QtTest() : guard_(platform_) {}
  ~QtTest() override;

  QtPlatform& Platform() { return platform_; }

 private:
  QtPlatform platform_;
  tk::PlatformGuard guard_;
};

}  // namespace kx::desktop::testing
