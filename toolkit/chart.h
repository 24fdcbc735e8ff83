#pragma once
// TBarChart: a bar chart control. Categories run along one axis; each series has one value
// per category and a bar of its own in every category. A person clicks a bar (ClickBar),
// which raises OnBarClick with the series and the category. The values are for drawing: the
// figures a screen shows in its tables stay exact decimals there.
//
// Ownership: as every control, owned by its owner; its peer (chart_peer.h) draws it. Without
// a peer everything still works, and RenderPng gives an empty picture.
#include <functional>
#include <string>
#include <vector>

#include "toolkit/control.h"

namespace tk {

class BarChartPeer;

class TBarChart : public TCustomControl {
 public:
  struct Series {
    std::string name;
    std::vector<double> values;  // one per category; missing ones count as 0
  };

  explicit TBarChart(TComponent* AOwner);
  std::string ClassName() const override { return "TBarChart"; }

  const std::string& Title() const { return title_; }
  void SetTitle(std::string title);
  const std::vector<std::string>& Categories() const { return categories_; }
  const std::vector<Series>& SeriesList() const { return series_; }
  // Replaces the categories and every series at once.
  void SetData(std::vector<std::string> categories, std::vector<Series> series);
  // The value of a bar, 0 outside the data.
  double Value(int series, int category) const;

  // A person clicks the bar of `series` in `category`. False (and no event) for a bar the
  // chart does not have.
  bool ClickBar(int series, int category);
  std::function<void(TObject* Sender, int series, int category)> OnBarClick;

  // The chart drawn by its peer as a PNG picture; empty without a peer.
  std::string RenderPng(int width, int height) const;

 private:
  BarChartPeer* ChartPeer() const;
  void Tell() const;

  std::string title_;
  std::vector<std::string> categories_;
  std::vector<Series> series_;
};

}  // namespace tk
