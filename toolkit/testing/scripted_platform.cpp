/*
 * Answers modal forms, message boxes and file dialogs from a queue of expectations instead of a
 * person. The Expect methods append to the queue; RunModal, MessageBox and FileDialog go through
 * Take, which logs the event and removes the front expectation when its kind fits. A missing
 * expectation or one of another kind is a non-fatal test failure and the call is answered as
 * dismissed, so the test runs on. Verify, called by the destructor at the latest, reports what is
 * left in the queue.
 */
#include "toolkit/testing/scripted_platform.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace tk::testing {

namespace {

std::string Hex(unsigned flags) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%X", flags);
  return buf;
}

}  // namespace

ScriptedPlatform::ScriptedPlatform() = default;

ScriptedPlatform::~ScriptedPlatform() {
  Verify();
}

const char* ScriptedPlatform::KindName(Kind kind) {
  switch (kind) {
    case Kind::Modal:
      return "modal form";
    case Kind::Message:
      return "message box";
    case Kind::OpenFile:
      return "open-file dialog";
    case Kind::SaveFile:
      return "save-file dialog";
  }
  return "?";
}

ScriptedPlatform& ScriptedPlatform::ExpectModal(std::string className,
                                                std::function<void(TForm&)> script) {
  // The values follow the field order of Expectation: kind, className, script, text, caption,
  // flags, answer, path. Fields that a kind does not use stay empty or at their defaults, so a new
  // field must be fitted into all four Expect methods.
  Expectation e{Kind::Modal, std::move(className), std::move(script), {}, {}, 0, IDOK, {}};
  expectations_.push_back(std::move(e));
  return *this;
}

ScriptedPlatform& ScriptedPlatform::ExpectMessage(std::string text, std::string caption,
                                                  unsigned flags, int answer) {
  Expectation e{Kind::Message, {}, {}, std::move(text), std::move(caption), flags, answer, {}};
  expectations_.push_back(std::move(e));
  return *this;
}

ScriptedPlatform& ScriptedPlatform::ExpectOpenFile(std::optional<std::string> path) {
  Expectation e{Kind::OpenFile, {}, {}, {}, {}, 0, IDOK, std::move(path)};
  expectations_.push_back(std::move(e));
  return *this;
}

ScriptedPlatform& ScriptedPlatform::ExpectSaveFile(std::optional<std::string> path) {
  Expectation e{Kind::SaveFile, {}, {}, {}, {}, 0, IDOK, std::move(path)};
  expectations_.push_back(std::move(e));
  return *this;
}

void ScriptedPlatform::Verify() {
  for (const Expectation& e : expectations_) {
    std::string what = e.kind == Kind::Modal ? e.className
                       : e.kind == Kind::Message
                           ? "«" + e.text + "» «" + e.caption + "» " + Hex(e.flags)
                           : std::string();
    ADD_FAILURE() << "expected " << KindName(e.kind) << " " << what << " never appeared";
  }
  // Emptied so that the destructor does not report the same expectations a second time.
  expectations_.clear();
}

// Only the kind is compared here. Callers compare the class name or text afterwards, when the
// expectation is already used up, so wrong content consumes it while a wrong kind does not.
std::optional<ScriptedPlatform::Expectation> ScriptedPlatform::Take(Kind kind,
                                                                    const std::string& what) {
  // Logged before the checks, so the log also shows events nobody expected.
  log_.push_back(what);
  if (expectations_.empty()) {
    ADD_FAILURE() << "unexpected " << KindName(kind) << ": " << what;
    return std::nullopt;
  }
  Expectation next = std::move(expectations_.front());
  expectations_.pop_front();
  if (next.kind != kind) {
    ADD_FAILURE() << "unexpected " << KindName(kind) << ": " << what << " (the next expected was a "
                  << KindName(next.kind) << ")";
    // The expectation stays first, so one surprise does not shift all others.
    expectations_.push_front(std::move(next));
    return std::nullopt;
  }
  return next;
}

void ScriptedPlatform::RunModal(TForm& form) {
  std::string name = form.ClassName();
  auto e = Take(Kind::Modal, "modal " + name);
  // When false, the failure is already reported: the script is skipped, but the form still gets
  // its messages and idle work and is then closed.
  bool ok = e.has_value();
  if (ok && e->className != name) {
    ADD_FAILURE() << "modal form " << name << " opened where " << e->className << " was expected";
    ok = false;
  }
  TApplication::ModalLoopScope loop(Application());
  // What the form posted to itself while showing arrives before the person acts.
  Application().DeliverPostedMessages();
  Application().Idle();
  if (ok && e->script) {
    // An exception from the script becomes a test failure here instead of passing through the code
    // that opened the form, and the form is still closed below.
    try {
      e->script(form);
    } catch (const std::exception& ex) {
      ADD_FAILURE() << "script of " << name << " threw: " << ex.what();
    } catch (...) {
      ADD_FAILURE() << "script of " << name << " threw";
    }
  }
  if (!form.Modal()) return;
  // The first attempt uses whatever result the script left. Only a form that stays open after it
  // is forced to mrCancel.
  if (form.TryEndModal()) return;
  if (ok) ADD_FAILURE() << "modal form " << name << " was still open after its script";
  form.SetModalResult(mrCancel);
  // Set once more after a refusal, so that mrCancel is the result that stands when this returns.
  if (!form.TryEndModal()) form.SetModalResult(mrCancel);
}

int ScriptedPlatform::MessageBox(std::string_view text, std::string_view caption, unsigned flags) {
  ++message_count_;
  std::string what =
      "message «" + std::string(text) + "» «" + std::string(caption) + "» " + Hex(flags);
  auto e = Take(Kind::Message, what);
  // With no expectation to answer from, the reply is derived from the flags of the box.
  if (!e) return MessageBoxDismissAnswer(flags);
  // A difference fails the test, but the planned answer is still returned, so the code under test
  // stays on the path the test meant to take.
  if (e->text != text || e->caption != caption || e->flags != flags) {
    ADD_FAILURE() << "message box differs from the expected one\n  expected: «" << e->text << "» «"
                  << e->caption << "» " << Hex(e->flags) << "\n  actual:   «" << text << "» «"
                  << caption << "» " << Hex(flags);
  }
  return e->answer;
}

std::optional<std::string> ScriptedPlatform::FileDialog(Kind kind,
                                                        const FileDialogRequest& request) {
  // Kept before Take, so LastFileRequest also shows a dialog that was not expected.
  last_file_ = request;
  std::string what = std::string(kind == Kind::OpenFile ? "open " : "save ") + request.Title;
  auto e = Take(kind, what);
  // The caller sees nullopt both here and for a planned cancel; only this case has failed the
  // test.
  if (!e) return std::nullopt;
  return e->path;
}

std::optional<std::string> ScriptedPlatform::OpenFileDialog(const FileDialogRequest& request) {
  return FileDialog(Kind::OpenFile, request);
}

std::optional<std::string> ScriptedPlatform::SaveFileDialog(const FileDialogRequest& request) {
  return FileDialog(Kind::SaveFile, request);
}

}  // namespace tk::testing
