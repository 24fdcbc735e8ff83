#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "toolkit/controls.h"
#include "toolkit/testing/scripted_platform.h"

namespace tk {
namespace {

using testing::ScriptedPlatform;
using testing::ScriptedPlatformScope;

// A small entry dialog: a code, an amount, OK and Cancel. OK checks the
// code and asks before saving; Enter moves on, Ctrl+Y cancels.
class TFrmEntrySet : public TForm {
 public:
  // The controls are created in tab order, code edit first, so showing the dialog puts the focus
  // there and Enter goes on to the name.
  TFrmEntrySet() : TForm(nullptr) {
    SetCaption("录入");
    // Lets the form's OnKeyPress see a character before the focused edit does; the Enter and
    // Ctrl+Y handling depends on it.
    SetKeyPreview(true);
    edtCode = new TEdit(this);
    edtCode->SetParent(this);
    edtCode->SetMaxLength(6);
    edtName = new TEdit(this);
    edtName->SetParent(this);
    BBtnOK = new TBitBtn(this);
    BBtnOK->SetParent(this);
    BBtnOK->SetCaption("确定");
    BBtnOK->OnClick = [this](TObject*) { BBtnOKClick(); };
    BBtnCancel = new TBitBtn(this);
    BBtnCancel->SetParent(this);
    BBtnCancel->SetCaption("取消");
    // Escape pressed in another control acts as a click on this button, which then ends the dialog
    // with mrCancel.
    BBtnCancel->SetCancel(true);
    BBtnCancel->SetModalResult(mrCancel);
    OnKeyPress = [this](TObject*, char32_t& key) {
      // Characters 13 and 25 are what Enter and Ctrl+Y produce. Setting key to 0 consumes the
      // character, so the edit never receives it.
      if (key == 13) {
        key = 0;
        SelectNext(ActiveControl(), true, true);
      } else if (key == 25) {
        key = 0;
        Close();
      }
    };
  }
  // Scripts are matched to forms by this string, so it has to equal the name given to ExpectModal.
  // The scripts then downcast the form on the strength of that match.
  std::string ClassName() const override { return "TFrmEntrySet"; }

  void BBtnOKClick() {
    if (edtCode->Text().empty()) {
      Application().MessageBox("请输入『代码』", "提示", MB_ICONWARNING);
      edtCode->SetFocus();
      return;
    }
    if (Application().MessageBox("确定保存吗？", "提示",
                                 MB_OKCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2) != IDOK)
      return;
    SetModalResult(mrOk);
  }

  TEdit *edtCode, *edtName;
  TBitBtn *BBtnOK, *BBtnCancel;
};

TEST(Modal, ScriptDrivesTheDialogAndOkEndsIt) {
  ScriptedPlatformScope platform;
  platform
      ->ExpectModal("TFrmEntrySet",
                    [](TForm& f) {
                      auto& d = static_cast<TFrmEntrySet&>(f);
                      EXPECT_TRUE(d.edtCode->Focused());
                      d.BBtnOK->Click();  // nothing typed yet
                      EXPECT_TRUE(d.edtCode->Focused());
                      d.edtCode->TypeText("A01\r张三");
                      d.BBtnOK->Click();
                    })
      .ExpectMessage("请输入『代码』", "提示", 0x30)
      .ExpectMessage("确定保存吗？", "提示", 0x121, IDOK);
  TFrmEntrySet dlg;
  EXPECT_EQ(dlg.ShowModal(), mrOk);
  EXPECT_EQ(dlg.edtCode->Text(), "A01");
  EXPECT_EQ(dlg.edtName->Text(), "张三");
  EXPECT_FALSE(dlg.Visible());
  EXPECT_FALSE(dlg.Modal());
}

TEST(Modal, CancellingTheQuestionKeepsTheDialogOpen) {
  ScriptedPlatformScope platform;
  platform
      ->ExpectModal("TFrmEntrySet",
                    [](TForm& f) {
                      auto& d = static_cast<TFrmEntrySet&>(f);
                      d.edtCode->TypeText("X");
                      // The code is filled in, so only the question appears. Its answer is
                      // IDCANCEL, the handler returns early and the result stays mrNone.
                      d.BBtnOK->Click();
                      EXPECT_EQ(d.ModalResult(), mrNone);
                      d.edtName->PressKey(VK_ESCAPE);
                    })
      .ExpectMessage("确定保存吗？", "提示", 0x121, IDCANCEL);
  TFrmEntrySet dlg;
  EXPECT_EQ(dlg.ShowModal(), mrCancel);
}

TEST(Modal, CtrlYAndTheCloseBoxCancel) {
  // Ctrl+Y goes through OnKeyPress and Close, the close box straight through the form; both have
  // to give mrCancel. Every round gets a new platform and dialog, so nothing carries over.
  for (int way = 0; way < 2; ++way) {
    SCOPED_TRACE(way);
    ScriptedPlatformScope platform;
    platform->ExpectModal("TFrmEntrySet", [way](TForm& f) {
      auto& d = static_cast<TFrmEntrySet&>(f);
      if (way == 0) {
        d.edtCode->PressKey('Y', ssCtrl);
      } else {
        d.ClickCloseBox();
      }
    });
    TFrmEntrySet dlg;
    EXPECT_EQ(dlg.ShowModal(), mrCancel);
  }
}

TEST(Modal, OnCloseQueryCanRefuseAndTheLoopGoesOn) {
  ScriptedPlatformScope platform;
  int asked = 0;
  platform->ExpectModal("TFrmEntrySet", [&](TForm& f) {
    auto& d = static_cast<TFrmEntrySet&>(f);
    // Refuses the first time, when asked becomes 1, and agrees the second time. The final count of
    // 2 shows that a click on Cancel only sets the result, and that the question is put when the
    // loop tries to end.
    d.OnCloseQuery = [&](TObject*, bool& can) { can = ++asked > 1; };
    d.BBtnCancel->Click();
    EXPECT_FALSE(d.TryEndModal());  // refused: result reset, still open
    EXPECT_EQ(d.ModalResult(), mrNone);
    // Needed because the refusal reset the result to mrNone. The loop makes its second attempt
    // after the script has returned.
    d.BBtnCancel->Click();
  });
  TFrmEntrySet dlg;
  EXPECT_EQ(dlg.ShowModal(), mrCancel);
  EXPECT_EQ(asked, 2);
}

// A dialog whose button opens a second dialog, as editors open side lists.
class TFrmOuter : public TForm {
 public:
  TFrmOuter() : TForm(nullptr) {
    btnList = new TButton(this);
    btnList->SetParent(this);
    btnList->OnClick = [this](TObject*) {
      // The inner dialog lives only as long as this handler, so its result and code are copied to
      // the outer form before it goes.
      TFrmEntrySet inner;
      innerResult = inner.ShowModal();
      innerCode = inner.edtCode->Text();
    };
    btnOK = new TButton(this);
    btnOK->SetParent(this);
    // A button with a result ends the dialog without any click handler.
    btnOK->SetModalResult(mrOk);
  }
  std::string ClassName() const override { return "TFrmOuter"; }
  TButton *btnList, *btnOK;
  // Starts at a value that differs from mrOk, so finding mrOk here shows that the inner dialog
  // ran.
  TModalResult innerResult = -1;
  std::string innerCode;
};

// The queue follows the order of opening, not of finishing: the outer form comes first, then the
// inner one its script opens, then the question asked inside that. The modal level is 2 in the
// inner script and back at 0 after the end.
TEST(Modal, NestedModalFormsRunInOrder) {
  ScriptedPlatformScope platform;
  platform
      ->ExpectModal("TFrmOuter",
                    [](TForm& f) {
                      auto& outer = static_cast<TFrmOuter&>(f);
                      outer.btnList->Click();
                      EXPECT_EQ(outer.innerResult, mrOk);
                      EXPECT_EQ(Application().ActiveForm(), &outer);
                      outer.btnOK->Click();
                    })
      .ExpectModal("TFrmEntrySet",
                   [](TForm& f) {
                     auto& d = static_cast<TFrmEntrySet&>(f);
                     EXPECT_EQ(Application().ModalLevel(), 2);
                     d.edtCode->TypeText("B02");
                     d.BBtnOK->Click();
                   })
      .ExpectMessage("确定保存吗？", "提示", 0x121, IDOK);
  TFrmOuter outer;
  EXPECT_EQ(outer.ShowModal(), mrOk);
  EXPECT_EQ(outer.innerCode, "B02");
  EXPECT_EQ(Application().ModalLevel(), 0);
}

TEST(Modal, FormsUnderAModalFormTakeNoInput) {
  ScriptedPlatformScope platform;
  TFrmOuter main;
  main.Show();
  int clicks = 0;
  main.btnOK->OnClick = [&](TObject*) { ++clicks; };
  platform->ExpectModal("TFrmEntrySet", [&](TForm& f) {
    // The refused click returns false and runs no handler, so clicks stays 0 until the dialog has
    // closed.
    EXPECT_FALSE(main.btnOK->Click());
    EXPECT_FALSE(main.btnOK->Reachable());
    f.Close();
  });
  TFrmEntrySet dlg;
  dlg.ShowModal();
  EXPECT_EQ(clicks, 0);
  EXPECT_TRUE(main.btnOK->Click());
  EXPECT_EQ(clicks, 1);
}

TEST(Modal, AButtonClickResetsTheResultToItsOwn) {
  // A button without a result sets the form's result to none, so a
  // handler that checks the input sets OK itself once the checks pass.
  TFrmEntrySet dlg;
  dlg.Show();
  dlg.SetModalResult(mrOk);
  // Without a handler, the only thing left that can replace the mrOk set above is the click
  // itself.
  dlg.BBtnOK->OnClick = nullptr;
  dlg.BBtnOK->Click();
  EXPECT_EQ(dlg.ModalResult(), mrNone);
}

TEST(Modal, ShowingAVisibleFormModallyIsAnError) {
  ScriptedPlatformScope platform;
  TFrmEntrySet dlg;
  dlg.Show();
  TButton probe(nullptr);  // a parentless control: its verbs run anywhere
  // Calling ShowModal from a click handler makes the error arrive as a message box, which the
  // script can expect.
  probe.OnClick = [&](TObject*) { dlg.ShowModal(); };
  platform->ExpectMessage("Cannot make a visible window modal", "kxhost", MB_ICONERROR);
  probe.Click();
}

TEST(Modal, HandlerExceptionsBecomeErrorMessages) {
  ScriptedPlatformScope platform;
  TFrmEntrySet dlg;
  dlg.Show();
  bool after = false;
  dlg.BBtnOK->OnClick = [&](TObject*) {
    throw std::runtime_error("获取数据错误");
    after = true;
  };
  platform->ExpectMessage("获取数据错误", "kxhost", 0x10);
  // True although the handler threw: the result says that the click took place, not that its
  // handler finished.
  EXPECT_TRUE(dlg.BBtnOK->Click());
  EXPECT_FALSE(after);
}

TEST(Modal, InnerProgrammaticClickAbortsItsCaller) {
  ScriptedPlatformScope platform;
  TFrmEntrySet dlg;
  dlg.Show();
  std::vector<std::string> steps;
  // The error does not stay inside the inner click. It also stops the handler that made the click,
  // so "after" is never recorded, and the person sees one message box for the whole chain.
  dlg.BBtnCancel->OnClick = [&](TObject*) { throw std::runtime_error("inner"); };
  dlg.BBtnOK->OnClick = [&](TObject*) {
    steps.push_back("before");
    dlg.BBtnCancel->Click();
    steps.push_back("after");
  };
  platform->ExpectMessage("inner", "kxhost", 0x10);
  dlg.BBtnOK->Click();
  EXPECT_EQ(steps, (std::vector<std::string>{"before"}));
}

// No scripted platform is installed here, so ShowModal does not wait for input. It returns the
// result set in OnShow, or mrNone when nothing set one.
TEST(Modal, HeadlessPlatformReturnsWhatTheCodeSet) {
  TFrmEntrySet dlg;
  dlg.OnShow = [&](TObject*) { dlg.SetModalResult(mrYes); };
  EXPECT_EQ(dlg.ShowModal(), mrYes);
  TFrmEntrySet other;
  EXPECT_EQ(other.ShowModal(), mrNone);
}

TEST(Modal, ReleasedFormIsFreedAfterTheUserAction) {
  // On the heap and never deleted here, because caFree hands the freeing to the toolkit. The
  // pointer is dead once the click below returns.
  auto* form = new TFrmEntrySet;
  bool freed = false;
  form->OnDestroy = [&](TObject*) { freed = true; };
  form->OnClose = [](TObject*, TCloseAction& action) { action = caFree; };
  form->Show();
  // Closes the form from a handler stored in one of its own buttons. Freeing it on the spot would
  // destroy the handler while it runs, so the form has to outlive this call.
  form->BBtnOK->OnClick = [form](TObject*) { form->Close(); };
  form->BBtnOK->Click();
  EXPECT_TRUE(freed);
}

// A box nobody expected fails the test but still gets an answer, so the code under test can go on.
// The answer is the refusing button where there is one: No for a yes/no box, Cancel for OK and
// Cancel.
TEST(ScriptedPlatform, ASurpriseFailsWithItsText) {
  ScriptedPlatform platform;
  PlatformGuard guard(platform);
  int answer = 0;
  EXPECT_NONFATAL_FAILURE(
      answer = Application().MessageBox("未找到字段『vc_x』", "错误", MB_ICONERROR),
      "unexpected message box: message «未找到字段『vc_x』» «错误» 0x10");
  EXPECT_EQ(answer, IDOK);  // an OK-only box has no other answer
  EXPECT_NONFATAL_FAILURE(answer = Application().MessageBox("删除吗？", "提示", MB_YESNO),
                          "unexpected message box");
  EXPECT_EQ(answer, IDNO);
  EXPECT_NONFATAL_FAILURE(answer = Application().MessageBox("保存吗？", "提示", MB_OKCANCEL),
                          "unexpected message box");
  EXPECT_EQ(answer, IDCANCEL);
}

TEST(ScriptedPlatform, AWrongTextCaptionOrFlagFails) {
  ScriptedPlatform platform;
  PlatformGuard guard(platform);
  platform.ExpectMessage("请输入『合同编号』", "提示", 0x30);
  // Text and caption agree with the expectation; only the icon differs, 0x40 for information
  // against 0x30 for warning, and that alone is a failure.
  EXPECT_NONFATAL_FAILURE(Application().MessageBox("请输入『合同编号』", "提示", 0x40),
                          "actual:   «请输入『合同编号』» «提示» 0x40");
}

TEST(ScriptedPlatform, AnUnmetExpectationFailsAtTheEnd) {
  // The platform reports what is left in its queue when it is destroyed. The lambda makes that
  // happen inside the checked statement; at the end of the test it would be too late to catch.
  auto unmet = [] {
    ScriptedPlatform platform;
    platform.ExpectModal("TFrmBdzqSet", nullptr);
  };
  EXPECT_NONFATAL_FAILURE(unmet(), "expected modal form TFrmBdzqSet never appeared");
}

TEST(ScriptedPlatform, AnUnexpectedModalFormIsCancelled) {
  ScriptedPlatform platform;
  PlatformGuard guard(platform);
  TFrmEntrySet dlg;
  TModalResult result = -1;
  EXPECT_NONFATAL_FAILURE(result = dlg.ShowModal(), "unexpected modal form: modal TFrmEntrySet");
  EXPECT_EQ(result, mrCancel);
}

// The queued script belongs to another class, so the failure names both the form that opened and
// the one that was due.
TEST(ScriptedPlatform, AModalFormOfAnotherClassFails) {
  ScriptedPlatform platform;
  PlatformGuard guard(platform);
  platform.ExpectModal("TFrmOther", [](TForm& f) { f.Close(); });
  TFrmEntrySet dlg;
  EXPECT_NONFATAL_FAILURE(dlg.ShowModal(), "modal form TFrmEntrySet opened where TFrmOther");
}

TEST(ScriptedPlatform, AFormLeftOpenByItsScriptFails) {
  ScriptedPlatform platform;
  PlatformGuard guard(platform);
  // A script that ends nothing would leave ShowModal waiting forever. The platform reports it and
  // cancels the form.
  platform.ExpectModal("TFrmEntrySet", [](TForm&) {});
  TFrmEntrySet dlg;
  TModalResult result = -1;
  EXPECT_NONFATAL_FAILURE(result = dlg.ShowModal(), "still open after its script");
  EXPECT_EQ(result, mrCancel);
}

TEST(ScriptedPlatform, FileDialogsAnswerInOrderAndKeepTheRequest) {
  ScriptedPlatformScope platform;
  platform->ExpectOpenFile("/data/in/结息.xls").ExpectSaveFile(std::nullopt);
  TOpenDialog open(nullptr);
  open.Title = "选择导入的债券交易数据文件";
  open.Filter = "Excel文件|*.xls";
  open.DefaultExt = "*.xls";
  ASSERT_TRUE(open.Execute());
  EXPECT_EQ(open.FileName, "/data/in/结息.xls");
  EXPECT_EQ(open.InitialDir, "/data/in");
  EXPECT_EQ(platform->LastFileRequest()->DefaultExt, "xls");
  TSaveDialog save(nullptr);
  save.Title = "选择文件存放路径";
  save.FileName = "债券质押回购结息数据导入模板.xls";
  EXPECT_FALSE(save.Execute());
  EXPECT_EQ(platform->LastFileRequest()->FileName, "债券质押回购结息数据导入模板.xls");
  EXPECT_EQ(platform->Log(),
            (std::vector<std::string>{"open 选择导入的债券交易数据文件", "save 选择文件存放路径"}));
}

TEST(ScriptedPlatform, GuardRestoresThePreviousPlatform) {
  Platform* before = &Application().GetPlatform();
  {
    ScriptedPlatformScope platform;
    // Compares addresses, so it proves that this very object is in use, and the check after the
    // block that the earlier one is back.
    EXPECT_EQ(&Application().GetPlatform(), &*platform);
  }
  EXPECT_EQ(&Application().GetPlatform(), before);
}

}  // namespace
}  // namespace tk
