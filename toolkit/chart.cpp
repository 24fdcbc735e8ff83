#include "toolkit/chart.h"

#include "toolkit/chart_peer.h"

namespace tk {

TBarChart::TBarChart(TComponent* AOwner) : TCustomControl(AOwner) {}

BarChartPeer* TBarChart::ChartPeer() const {
  return dynamic_cast<BarChartPeer*>(Peer());
}

void TBarChart::Tell() const {
  if (BarChartPeer* peer = ChartPeer()) peer->Changed(Aspect::Items);
}

void TBarChart::SetTitle(std::string title) {
  if (title == title_) return;
  title_ = std::move(title);
  Tell();
}

void TBarChart::SetData(std::vector<std::string> categories, std::vector<Series> series) {
  categories_ = std::move(categories);
  series_ = std::move(series);
  Tell();
}

double TBarChart::Value(int series, int category) const {
  if (series < 0 || series >= static_cast<int>(series_.size()) || category < 0) return 0;
  const std::vector<double>& values = series_[static_cast<std::size_t>(series)].values;
  return category < static_cast<int>(values.size()) ? values[static_cast<std::size_t>(category)]
                                                    : 0;
}

bool TBarChart::ClickBar(int series, int category) {
  if (series < 0 || series >= static_cast<int>(series_.size()) || category < 0 ||
      category >= static_cast<int>(categories_.size()) || !Enabled() || !Visible())
    return false;
  if (OnBarClick) OnBarClick(this, series, category);
  return true;
}

std::string TBarChart::RenderPng(int width, int height) const {
  BarChartPeer* peer = ChartPeer();
  return peer != nullptr ? peer->RenderPng(width, height) : std::string();
}

}  // namespace tk
