#pragma once
// Printing a grid's report on pages: a heading (the caption, and the title below it when they
// differ), the column titles on every page, the rows as the grid shows them, and "第 n 页 / 共
// m 页" at the foot. A printed value is never cut: each column is as wide as its widest value or
// title. When the columns do not fit upright the page turns to landscape; when they do not fit
// that way either the table is scaled down, to no less than kMinScale where print stays
// readable; beyond that the columns are wrapped onto further pages, each page of rows followed
// by the pages of its further columns.
//
// The same painting serves the print preview, a printer and a PDF file. The report must stay
// valid while pages are painted.
#include <QFont>
#include <QImage>
#include <QPageLayout>
#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "host/grid_report.h"

class QPagedPaintDevice;
class QPainter;

namespace kx::desktop {

class GridPages {
 public:
  static constexpr double kMinScale = 0.6;

  GridPages(const kx::host::GridReport& report, QString title, QString caption, QFont font);

  // A picture (PNG: the chart shown beside the grid) printed on a page of its own after the
  // table, scaled to the page's width; an empty or unreadable one prints nothing.
  void SetPicture(const std::string& png);

  // The orientation the columns need on a page of this size and margins.
  QPageLayout::Orientation NeededOrientation(const QPageLayout& layout) const;
  // The pages the rows take on `device` as it is set up now.
  int PageCount(QPagedPaintDevice& device) const;
  // Paints every page on `device` (already set up), calling `progress` with the pages done.
  // False when the device could not be painted on.
  bool Paint(QPagedPaintDevice& device, const std::function<void(int, int)>& progress) const;

 private:
  struct Metrics;
  Metrics Measure(QPagedPaintDevice& device) const;
  void PaintPage(QPainter& painter, const Metrics& m, int page, int pages) const;

  const kx::host::GridReport& report_;
  QString title_;
  QString caption_;
  QFont body_, bold_, heading_;
  std::vector<double> widths_;  // printed width of each column, in grid pixels
  double table_width_ = 0;
  QImage picture_;
};

}  // namespace kx::desktop
