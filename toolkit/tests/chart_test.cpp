// The bar chart's model: a person's click on a bar reaches the screen only for a bar the
// chart has, while it can be used; the peer hears every change and draws the picture.
#include "toolkit/chart.h"

#include <gtest/gtest.h>

#include "toolkit/chart_peer.h"
#include "toolkit/forms.h"

namespace tk {
namespace {

class RecordingPeer : public BarChartPeer {
 public:
  explicit RecordingPeer(int& changes) : changes_(changes) {}
  void PullState() override { ++pulls; }
  void Changed(Aspect aspect) override {
    if (aspect == Aspect::Items) ++changes_;
  }
  std::string RenderPng(int width, int height) override {
    return "png " + std::to_string(width) + "x" + std::to_string(height);
  }
  int pulls = 0;

 private:
  int& changes_;
};

class ChartTest : public ::testing::Test {
 protected:
  ChartTest() : form(nullptr) {
    chart = new TBarChart(&form);
    chart->SetParent(&form);
    chart->SetData({"当日", "下一交易日", "2-7天"}, {{"融资", {1, 2, 3}}, {"融券", {4}}});
    chart->OnBarClick = [this](TObject* sender, int series, int category) {
      EXPECT_EQ(sender, chart);
      clicks.push_back(std::to_string(series) + "/" + std::to_string(category));
    };
  }
  TForm form;
  TBarChart* chart;
  std::vector<std::string> clicks;
};

TEST_F(ChartTest, OnlyABarTheChartHasCanBeClicked) {
  struct Case {
    int series, category;
    bool clicked;
  } cases[] = {{0, 0, true},  {1, 2, true},   {2, 0, false},
               {0, 3, false}, {-1, 0, false}, {0, -1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.series) + "/" + std::to_string(c.category));
    EXPECT_EQ(chart->ClickBar(c.series, c.category), c.clicked);
  }
  EXPECT_EQ(clicks, (std::vector<std::string>{"0/0", "1/2"}));
  // A series shorter than the categories draws its missing bars at 0.
  EXPECT_EQ(chart->Value(1, 0), 4);
  EXPECT_EQ(chart->Value(1, 2), 0);
  EXPECT_EQ(chart->Value(0, 2), 3);
}

TEST_F(ChartTest, ADisabledOrHiddenChartTakesNoClick) {
  chart->SetEnabled(false);
  EXPECT_FALSE(chart->ClickBar(0, 0));
  chart->SetEnabled(true);
  chart->SetVisible(false);
  EXPECT_FALSE(chart->ClickBar(0, 0));
  EXPECT_TRUE(clicks.empty());
}

TEST_F(ChartTest, ThePeerPullsOnceHearsEachChangeAndDrawsThePicture) {
  EXPECT_EQ(chart->RenderPng(400, 300), "");  // nothing draws without a peer
  int changes = 0;
  auto peer = std::make_unique<RecordingPeer>(changes);
  RecordingPeer* seen = peer.get();
  chart->SetPeer(std::move(peer));
  EXPECT_EQ(seen->pulls, 1);
  chart->SetTitle("到期分布");
  chart->SetTitle("到期分布");  // unchanged: nothing to tell
  chart->SetData({"当日"}, {{"融资", {5}}});
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(chart->RenderPng(400, 300), "png 400x300");
}

}  // namespace
}  // namespace tk
