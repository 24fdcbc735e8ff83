// The bar chart on screen: a Qt Charts view with one bar set per series over the chart's
// categories, its title and a legend. A person's click on a bar goes to the chart's ClickBar
// verb; the picture for a workbook or a print is the view drawn offscreen at the size asked.
// The value axis groups thousands as the amounts of the report tables do.
#include "toolkit/chart_peer.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QBuffer>
#include <QChart>
#include <QChartView>
#include <QLocale>
#include <QPixmap>
#include <QValueAxis>

#include "desktop/platform/convert.h"
#include "desktop/platform/peers.h"
#include "toolkit/chart.h"

namespace kx::desktop {

namespace {

class ChartPeer : public Peer<tk::BarChartPeer> {
 public:
  ChartPeer(QtPlatform& platform, tk::TBarChart& chart) : Peer(platform, chart), chart_(chart) {
    view_ = new QChartView;
    view_->setRenderHint(QPainter::Antialiasing);
    SetWidget(view_);
  }

  std::string RenderPng(int width, int height) override {
    Rebuild();
    // Drawn into a picture of its own, whatever the size the view has on screen.
    QChartView offscreen;
    offscreen.setRenderHint(QPainter::Antialiasing);
    offscreen.resize(width, height);
    offscreen.setChart(MakeChart(false).release());
    QPixmap picture = offscreen.grab();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!picture.save(&buffer, "PNG")) return {};
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  }

 protected:
  void Apply(tk::Aspect aspect) override {
    if (aspect == tk::Aspect::Items) return Rebuild();
    WidgetPeer::Apply(aspect);
  }
  void PullOwn() override { Rebuild(); }

 private:
  // A chart of the control's data; `clickable` joins its bars to the control's verb.
  std::unique_ptr<QChart> MakeChart(bool clickable) {
    auto chart = std::make_unique<QChart>();
    chart->setTitle(ToQ(chart_.Title()));
    chart->setAnimationOptions(QChart::NoAnimation);
    auto* series = new QBarSeries;
    const auto& list = chart_.SeriesList();
    for (std::size_t s = 0; s < list.size(); ++s) {
      auto* set = new QBarSet(ToQ(list[s].name));
      for (std::size_t c = 0; c < chart_.Categories().size(); ++c)
        *set << chart_.Value(static_cast<int>(s), static_cast<int>(c));
      if (clickable) {
        QObject::connect(set, &QBarSet::clicked, Context(), [this, s](int index) {
          if (!applying_) chart_.ClickBar(static_cast<int>(s), index);
        });
      }
      series->append(set);
    }
    chart->addSeries(series);
    auto* categories = new QBarCategoryAxis;
    for (const std::string& c : chart_.Categories()) categories->append(ToQ(c));
    chart->addAxis(categories, Qt::AlignBottom);
    series->attachAxis(categories);
    // The bars are the report's amounts, whose tables group thousands by commas: so do the
    // axis labels, in a locale that groups by three with a comma whatever the system's is.
    chart->setLocale(QLocale(QLocale::Chinese, QLocale::China));
    chart->setLocalizeNumbers(true);
    auto* values = new QValueAxis;
    values->setLabelFormat("%.0f");
    chart->addAxis(values, Qt::AlignLeft);
    series->attachAxis(values);
    chart->legend()->setAlignment(Qt::AlignBottom);
    return chart;
  }

  void Rebuild() {
    if (view_ == nullptr) return;
    applying_ = true;
    QChart* old = view_->chart();
    view_->setChart(MakeChart(true).release());
    delete old;
    applying_ = false;
  }

  tk::TBarChart& chart_;
  QChartView* view_ = nullptr;
};

}  // namespace

std::unique_ptr<tk::ControlPeer> MakeChartPeer(QtPlatform& platform, tk::TControl& control) {
  if (auto* chart = dynamic_cast<tk::TBarChart*>(&control))
    return std::make_unique<ChartPeer>(platform, *chart);
  return nullptr;
}

}  // namespace kx::desktop
