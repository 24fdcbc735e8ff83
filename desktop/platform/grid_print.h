#pragma once
// Printing a grid's report on pages: a heading (the caption, and the title below it when they
// differ), the column titles on every page, the rows as the grid shows them, and "第 n 页 / 共
// m 页" at the foot. Columns keep the grid's widths; the page turns to landscape when they do
// not fit upright, and the table is scaled down when they fit neither way.
//
// The same painting serves the print preview, a printer and a PDF file. The report must stay
// valid while pages are painted.
#include <QFont>
#include <QPageLayout>
#include <QString>
#include <functional>

#include "host/grid_report.h"

class QPagedPaintDevice;
class QPainter;

namespace kx::desktop {

class GridPages {
 public:
  GridPages(const kx::host::GridReport& report, QString title, QString caption, QFont font);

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
  QFont font_;
  int table_width_ = 0;  // grid pixels
};

}  // namespace kx::desktop
