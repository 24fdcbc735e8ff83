// The bar chart on the desktop: Qt Charts shows the chart's bars, a person's click on a bar
// reaches the chart's verb, and a chart beside a list goes with it as a picture into the
// exported workbook and onto a page of its own in the printed PDF.
#include "toolkit/chart.h"

#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QFileDialog>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QImage>
#include <QRegularExpression>
#include <string>
#include <vector>

#include "desktop/platform/print_backend.h"
#include "desktop/tests/qt_test_env.h"
#include "host/export.h"
#include "host/export_backend.h"
#include "host/testing/command.h"
#include "host/testing/report_grid.h"
#include "host/testing/temp_folder.h"

namespace kx::desktop::testing {
namespace {

using kx::host::testing::ReportGrid;
using kx::host::testing::TempFolder;

using kx::host::testing::CommandOutput;

class ChartTest : public QtTest {
 protected:
  // The report backend is global and would last into later tests. This body runs before the
  // members are destroyed, so the backend is dropped while its folder still exists.
  ~ChartTest() override { kx::host::SetReportBackend(nullptr); }
  // Two series over three categories, one value per category in order. The tests below count on
  // these positions: series 0 holds 250.5 at category 1, series 1 holds 75 at category 2.
  tk::TBarChart* AddChart(tk::TWinControl* parent) {
    auto* chart = Place<tk::TBarChart>(parent, 0, 400, 600, 240);
    chart->SetTitle("到期分布");
    chart->SetData({"当日", "下一交易日", "2-7天"},
                   {{"融资", {100, 250.5, 0}}, {"融券", {30, 0, 75}}});
    return chart;
  }
  TempFolder folder;
};

TEST_F(ChartTest, TheBarsShowTheChartsValuesAndAClickReachesTheChart) {
  auto form = MakeForm(640, 480);
  tk::TBarChart* chart = AddChart(form.get());
  std::vector<std::string> clicks;
  chart->OnBarClick = [&](tk::TObject*, int series, int category) {
    clicks.push_back(std::to_string(series) + "/" + std::to_string(category));
  };
  form->Show();
  Settle();
  auto* view = As<QChartView>(chart);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->chart()->title().toStdString(), "到期分布");
  ASSERT_EQ(view->chart()->series().size(), 1);
  auto* bars = qobject_cast<QBarSeries*>(view->chart()->series()[0]);
  ASSERT_NE(bars, nullptr);
  ASSERT_EQ(bars->count(), 2);
  EXPECT_EQ(bars->barSets()[0]->label().toStdString(), "融资");
  EXPECT_EQ(bars->barSets()[0]->at(1), 250.5);
  EXPECT_EQ(bars->barSets()[1]->at(2), 75);
  // The signal is raised directly, without a mouse position on the drawn bar. Bar 2 of set 1 must
  // arrive as series 1, category 2, hence "1/2".
  emit bars->barSets()[1]->clicked(2);
  EXPECT_EQ(clicks, (std::vector<std::string>{"1/2"}));

  // New data redraws the bars from the model.
  chart->SetData({"当日"}, {{"融资", {5}}});
  // The series is fetched again because the redraw may have replaced the object the old pointer
  // referred to.
  bars = qobject_cast<QBarSeries*>(view->chart()->series()[0]);
  ASSERT_NE(bars, nullptr);
  EXPECT_EQ(bars->count(), 1);
  EXPECT_EQ(bars->barSets()[0]->at(0), 5);
}

// The texts of the chart's value axis as drawn: those of the view's text items that are numbers.
std::vector<std::string> ValueAxisLabels(QChartView& view) {
  std::vector<std::string> labels;
  for (QGraphicsItem* item : view.scene()->items()) {
    const auto* text = qgraphicsitem_cast<QGraphicsTextItem*>(item);
    if (text == nullptr || !text->isVisible()) continue;
    const std::string label = text->toPlainText().toStdString();
    // Keeps a text made up only of digits, commas, points and minus signs. "1,250,000" stays,
    // while "8-30天" and the series names drop out because of their other characters.
    if (!label.empty() && label.find_first_not_of("0123456789,.-") == std::string::npos)
      labels.push_back(label);
  }
  return labels;
}

// The value axis reads as the report's amounts do: thousands grouped by commas.
TEST_F(ChartTest, TheValueAxisGroupsThousandsAsTheAmountsDo) {
  auto form = MakeForm(640, 480);
  auto* chart = Place<tk::TBarChart>(form.get(), 0, 0, 640, 480);
  // The largest value, 1250000, forces the axis far past a thousand, so grouped labels must
  // appear.
  chart->SetData({"当日", "8-30天"}, {{"融资", {1250000, 300000}}, {"融券", {0, 64000.5}}});
  form->Show();
  Settle();
  auto* view = As<QChartView>(chart);
  ASSERT_NE(view, nullptr);
  const std::vector<std::string> labels = ValueAxisLabels(*view);
  ASSERT_GE(labels.size(), 3u);
  // Accepts "0", "300,000" and "1,250,000" but neither "1250000" nor a label with decimals.
  const QRegularExpression grouped("^-?[0-9]{1,3}(,[0-9]{3})*$");
  bool thousands = false;
  for (const std::string& label : labels) {
    EXPECT_TRUE(grouped.match(QString::fromStdString(label)).hasMatch()) << label;
    // Small labels such as "0" match the pattern without a comma, so at least one comma must be
    // seen for the test to prove any grouping.
    thousands = thousands || label.find(',') != std::string::npos;
  }
  EXPECT_TRUE(thousands) << "no label reaches a thousand";
}

TEST_F(ChartTest, TheChartIsAPictureOfTheAskedSize) {
  auto form = MakeForm(640, 480);
  tk::TBarChart* chart = AddChart(form.get());
  form->Show();
  const std::string png =
      chart->RenderPng(kx::host::kChartPictureWidth, kx::host::kChartPictureHeight);
  QImage image;
  // The size is read from the decoded PNG. The control itself measures 600 by 240, so the picture
  // has to follow the arguments and not the widget.
  ASSERT_TRUE(image.loadFromData(reinterpret_cast<const uchar*>(png.data()),
                                 static_cast<int>(png.size()), "PNG"));
  EXPECT_EQ(image.width(), kx::host::kChartPictureWidth);
  EXPECT_EQ(image.height(), kx::host::kChartPictureHeight);
}

TEST_F(ChartTest, AChartBesideAListGoesIntoTheWorkbookAndThePdf) {
  ReportGrid list;
  tk::TBarChart* chart = AddChart(&list.form);
  list.form.Show();
  Settle();

  kx::host::SetReportBackend(
      std::make_shared<kx::host::WorkbookReportBackend>(folder.Path().string()));
  kx::host::TRepExportAction exporter(nullptr);
  exporter.SetTarget(&list.form);
  exporter.SetOptions(kx::host::eoWriteTitle);
  exporter.SetTitle("到期分布");
  ASSERT_TRUE(exporter.Execute());
  // A workbook in this format is a zip archive with its pictures under xl/media, so the archive's
  // listing shows whether the chart went in. The file carries the title set above.
  EXPECT_NE(
      CommandOutput("unzip -l '" + folder.File("到期分布.xlsx") + "'").find("xl/media/image1.png"),
      std::string::npos);

  // Takes the place of the workbook backend; the print action below goes through this one.
  kx::host::SetReportBackend(std::make_shared<QtReportBackend>(Platform(), folder.Path().string(),
                                                               QtReportBackend::PrintMode::Pdf));
  auto print = [&](const std::string& pdf) {
    // The hook must be in place before Execute, which does not return until its file dialog
    // closes. The hook runs inside the dialog's loop, picks the file and closes it.
    Platform().SetWindowHook([&](QWidget& window) {
      auto& dialog = static_cast<QFileDialog&>(window);
      dialog.selectFile(QString::fromStdString(pdf));
      // QFileDialog keeps accept protected, so the slot is called by name.
      QMetaObject::invokeMethod(&dialog, "accept");
    });
    kx::host::TRepPrintAction action(nullptr);
    action.SetTarget(&list.form);
    action.SetTitle("到期分布");
    return action.Execute();
  };
  const std::string with = folder.File("with.pdf"), without = folder.File("without.pdf");
  ASSERT_TRUE(print(with));
  chart->SetVisible(false);  // a hidden chart stays out
  ASSERT_TRUE(print(without));
  const std::optional<std::string> info_with = Poppler("pdfinfo", with);
  const std::optional<std::string> info_without = Poppler("pdfinfo", without);
  // Both prints were asserted above, so a machine without the tools still checks that printing
  // succeeds.
  if (!info_with || !info_without) GTEST_SKIP() << "poppler-utils are not installed";
  auto pages = [](const std::string& info) {
    // The label "Pages:" is 6 characters long, and stoi skips the blanks between it and the
    // number.
    return std::stoi(info.substr(info.find("Pages:") + 6));
  };
  // Only the difference counts, so the length of the list does not matter: if it fills one page,
  // the chart makes two.
  EXPECT_EQ(pages(*info_with), pages(*info_without) + 1);
  // pdfimages lists a title line, a rule and one line per picture.
  auto images = [](const std::string& pdf) {
    const std::string listed = CommandOutput("pdfimages -list '" + pdf + "'");
    // Three lines of output mean one picture, two lines mean none.
    return std::count(listed.begin(), listed.end(), '\n') - 2;
  };
  EXPECT_EQ(images(with), 1);
  EXPECT_EQ(images(without), 0);
}

}  // namespace
}  // namespace kx::desktop::testing
