/*
 * Follows one wait window through showing, a change of text and closing, while a hook records each
 * change as a sign and a text.
 */
#include "host/waitform.h"

#include <gtest/gtest.h>

#include "toolkit/forms.h"

namespace kx::host {
namespace {

TEST(WaitForm, ShowChangeAndClose) {
  std::vector<std::string> seen;
  SetWaitFormHook(
      [&](const std::string& text, bool showing) { seen.push_back((showing ? "+" : "-") + text); });
  ShowWaitForm("读取EXCEL数据开始，请稍候...");
  ASSERT_TRUE(WaitFormShowing());
  tk::TForm* form = WaitForm();
  ASSERT_NE(form, nullptr);
  EXPECT_TRUE(form->Visible());
  ShowWaitForm("正在导入债券质押回购结息数据，请稍候...");
  EXPECT_EQ(WaitForm(), form);  // one window, new text
  EXPECT_EQ(WaitFormText(), "正在导入债券质押回购结息数据，请稍候...");
  CloseWaitForm();
  CloseWaitForm();  // closing twice is harmless
  EXPECT_FALSE(WaitFormShowing());
  EXPECT_EQ(WaitFormText(), "");
  // Four calls give three entries, as the second close reports nothing.
  EXPECT_EQ(seen, (std::vector<std::string>{"+读取EXCEL数据开始，请稍候...",
                                            "+正在导入债券质押回购结息数据，请稍候...", "-"}));
  // The hook refers to the local list, so it is removed before that list goes away.
  SetWaitFormHook(nullptr);
}

}  // namespace
}  // namespace kx::host
