/*
 * Checks what controls tell their peers, how posted messages are delivered, and the platform's
 * message box answers and bitmap resources. The peers here append a line to a string log for what
 * they hear, and most tests compare the complete log, which catches a wrong order as well as a
 * missing or extra notice. A peer arrives either through SetPeer or from the platform's CreatePeer
 * once the form is shown.
 */
#include "toolkit/peer.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "toolkit/controls.h"

namespace tk {
namespace {

// A renderer stand-in: writes down what it hears and what it reads back.
struct RecordingPeer : ControlPeer {
  // Both references are kept for the peer's lifetime, so the control and the log have to outlive
  // it.
  RecordingPeer(TControl& control, std::vector<std::string>& log) : control(control), log(log) {}
  void PullState() override { log.push_back("pull " + control.Text()); }
  void Changed(Aspect aspect) override {
    if (aspect == Aspect::Text) log.push_back("text " + control.Text());
    if (aspect == Aspect::Enabled) log.push_back(control.Enabled() ? "enabled" : "disabled");
    if (aspect == Aspect::Focus) log.push_back("focus " + control.Name());
  }
  TControl& control;
  std::vector<std::string>& log;
};

TEST(Peer, ANewPeerPullsTheWholeStateAndThenHearsChangesFirst) {
  // Declared before the form, so it is destroyed after it and after the peer that writes to it.
  std::vector<std::string> log;
  TForm form(nullptr);
  auto* edit = new TEdit(&form);
  edit->SetParent(&form);
  edit->SetText("before");
  edit->OnChange = [&](TObject*) { log.push_back("OnChange"); };
  edit->SetPeer(std::make_unique<RecordingPeer>(*edit, log));
  edit->SetText("after");
  edit->SetEnabled(false);
  // The text set before the peer came shows up only in the pull. Afterwards the peer hears of a
  // change before OnChange runs, so a handler finds the peer already up to date.
  EXPECT_EQ(log, (std::vector<std::string>{"pull before", "text after", "OnChange", "disabled"}));
}

// A platform that gives every control a peer when its form shows.
struct PeerPlatform : HeadlessPlatform {
  std::unique_ptr<ControlPeer> CreatePeer(TControl& control) override {
    created.push_back(control.ClassName());
    return std::make_unique<RecordingPeer>(control, log);
  }
  std::vector<std::string> created;
  std::vector<std::string> log;
};

TEST(Peer, ThePlatformGivesPeersWhenTheFormShowsAndToLaterControls) {
  // The platform comes first because the guard and the form's peers refer to it, and locals are
  // destroyed in reverse order.
  PeerPlatform platform;
  PlatformGuard guard(platform);
  TForm form(nullptr);
  auto* panel = new TPanel(&form);
  panel->SetParent(&form);
  auto* edit = new TEdit(&form);
  edit->SetName("edt");
  edit->SetParent(panel);
  EXPECT_TRUE(platform.created.empty());
  form.Show();
  // Parents get their peer before their children, so a child's peer can rely on the parent's being
  // there.
  EXPECT_EQ(platform.created, (std::vector<std::string>{"TForm", "TPanel", "TEdit"}));
  auto* later = new TLabel(&form);
  // The panel is already showing, so joining it is enough to give the label a peer.
  later->SetParent(panel);
  EXPECT_EQ(platform.created.back(), "TLabel");
  EXPECT_NE(edit->Peer(), nullptr);
  // Nothing here calls SetFocus; showing the form moves the focus to the edit. The log also holds
  // pulls, hence a search and not a full comparison.
  EXPECT_NE(std::find(platform.log.begin(), platform.log.end(), "focus edt"), platform.log.end());
}

struct TreeRecorder : TreeViewPeer {
  void PullState() override {}
  void Changed(Aspect aspect) override {
    if (aspect == Aspect::Nodes) log.push_back("nodes");
  }
  void NodeInserted(TTreeNode& n) override { log.push_back("+" + n.Text()); }
  void NodeDeleting(TTreeNode& n) override { log.push_back("-" + n.Text()); }
  void NodeChanged(TTreeNode& n, Aspect) override { log.push_back("~" + n.Text()); }
  std::vector<std::string> log;
};

TEST(Peer, TreePeersHearOfSingleNodesOrOneBatchedUpdate) {
  TForm form(nullptr);
  auto* tv = new TTreeView(&form);
  auto peer = std::make_unique<TreeRecorder>();
  // The tree view takes ownership below, and this plain pointer stays usable as long as the view
  // keeps the peer.
  TreeRecorder* rec = peer.get();
  tv->SetPeer(std::move(peer));
  TTreeNode* a = tv->Items().Add(nullptr, "a");
  tv->Items().AddChild(a, "a1");
  a->SetText("A");
  // Deleting a node reports its children first, so -a1 comes before -A.
  a->Delete();
  // Between BeginUpdate and EndUpdate the two additions are not reported singly; one nodes notice
  // stands for both.
  tv->Items().BeginUpdate();
  tv->Items().Add(nullptr, "x");
  tv->Items().Add(nullptr, "y");
  tv->Items().EndUpdate();
  EXPECT_EQ(rec->log, (std::vector<std::string>{"+a", "+a1", "~A", "-a1", "-A", "nodes"}));
}

struct MessageForm : TForm {
  MessageForm() : TForm(nullptr) {
    btn = new TButton(this);
    btn->SetParent(this);
    btn->OnClick = [this](TObject*) {
      // Posted before the log line is written, yet logged after it: the message waits until the
      // click handler has returned.
      PostMessage(1123);
      log.push_back("click");
    };
  }
  void WndProc(TMessage& m) override {
    if (m.Msg == 1123) {
      log.push_back("1123");
      // Perform hands this result back, so 1123 yields 1, while the unhandled 9999 yields 0.
      m.Result = 1;
      return;
    }
    TForm::WndProc(m);
  }
  TButton* btn;
  std::vector<std::string> log;
};

TEST(Messages, PostedMessagesArriveAfterTheUserAction) {
  MessageForm form;
  form.Show();
  form.btn->Click();
  EXPECT_EQ(form.log, (std::vector<std::string>{"click", "1123"}));
  EXPECT_EQ(form.Perform(1123), 1);
  EXPECT_EQ(form.Perform(9999), 0);
}

TEST(Messages, AControlFreedBeforeDeliveryGetsNothing) {
  // Created on the heap so that it can be freed between posting and delivery.
  auto* gone = new MessageForm;
  MessageForm kept;
  gone->PostMessage(1123);
  kept.PostMessage(1123);
  delete gone;
  Application().ProcessMessages();  // the sanitizer build catches a touch of the freed form
  EXPECT_EQ(kept.log, (std::vector<std::string>{"1123"}));
}

struct AnswerCase {
  unsigned flags;
  int defaultAnswer;
  int dismissAnswer;
};

// MB_DEFBUTTON2 and MB_DEFBUTTON3 pick the default by button position, so MB_YESNO with the second
// gives IDNO. Dismissing ignores the default: plain MB_YESNO answers IDYES by default but IDNO
// when dismissed.
TEST(Platform, MessageBoxAnswersFollowTheFlags) {
  const AnswerCase cases[] = {
      {MB_OK | MB_ICONWARNING, IDOK, IDOK},
      {MB_OKCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2, IDCANCEL, IDCANCEL},
      {MB_YESNO, IDYES, IDNO},
      {MB_YESNO | MB_DEFBUTTON2, IDNO, IDNO},
      {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL, IDCANCEL},
      {MB_RETRYCANCEL, IDRETRY, IDCANCEL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags);
    EXPECT_EQ(MessageBoxDefaultAnswer(c.flags), c.defaultAnswer);
    EXPECT_EQ(MessageBoxDismissAnswer(c.flags), c.dismissAnswer);
  }
  EXPECT_EQ(Application().MessageBox("x", "y", MB_YESNO | MB_DEFBUTTON2), IDNO);  // headless
}

TEST(Platform, BitmapResourcesLoadIntoPictures) {
  TBitmap bmp;
  bmp.Width = 48;
  bmp.Height = 47;
  bmp.Pixels.assign(48 * 47, 0xFF336699u);
  Application().RegisterBitmapResource("MAP_TOOLS", bmp);
  TImage image(nullptr);
  EXPECT_TRUE(image.Picture().Empty());
  EXPECT_FALSE(image.Picture().LoadFromResourceName("NO_SUCH"));
  // An assertion that ends the test, since the size checks below mean nothing without a loaded
  // picture.
  ASSERT_TRUE(image.Picture().LoadFromResourceName("MAP_TOOLS"));
  EXPECT_EQ(image.Picture().Width(), 48);
  EXPECT_FALSE(image.Picture().Empty());
}

}  // namespace
}  // namespace tk
