#include "desktop/platform/grid_print.h"

#include <QFontMetrics>
#include <QPagedPaintDevice>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "desktop/platform/convert.h"

namespace kx::desktop {

namespace {

// Grid widths are screen pixels at 96 per inch.
constexpr double kGridDpi = 96.0;
constexpr int kCellPadding = 3;

double PrintableWidthPx(const QPageLayout& layout, QPageLayout::Orientation orientation) {
  QPageLayout turned = layout;
  turned.setOrientation(orientation);
  return turned.paintRect(QPageLayout::Inch).width() * kGridDpi;
}

}  // namespace

// Everything is laid out in grid pixels; the painter scales them to the device.
struct GridPages::Metrics {
  double scale = 1;  // device pixels per layout unit
  double width = 0;  // printable area in layout units
  double height = 0;
  int row_height = 0;
  int heading_height = 0;
  int footer_height = 0;
  int rows_per_page = 1;
  int pages = 1;
  QFont body, bold, heading;
};

GridPages::GridPages(const kx::host::GridReport& report, QString title, QString caption, QFont font)
    : report_(report),
      title_(std::move(title)),
      caption_(std::move(caption)),
      font_(std::move(font)) {
  for (const kx::host::ReportColumn& c : report_.Columns()) table_width_ += c.width;
  // Fonts whose characters a PDF reader maps back to text: the screen's CJK family draws
  // some ideographs with the glyphs of look-alike radicals, and letters and digits through
  // substitutions, and a PDF made with it reads back as other characters.
  font_.setFamilies(
      {QStringLiteral("DejaVu Sans"), QStringLiteral("WenQuanYi Micro Hei"), font_.family()});
}

QPageLayout::Orientation GridPages::NeededOrientation(const QPageLayout& layout) const {
  return table_width_ > PrintableWidthPx(layout, QPageLayout::Portrait) ? QPageLayout::Landscape
                                                                        : QPageLayout::Portrait;
}

GridPages::Metrics GridPages::Measure(QPagedPaintDevice& device) const {
  Metrics m;
  const QRectF area = device.pageLayout().paintRectPixels(device.logicalDpiX());
  const double device_per_px = device.logicalDpiX() / kGridDpi;
  const double page_width_px = area.width() / device_per_px;
  // A table wider than the page is shrunk to its width.
  const double fit = table_width_ > page_width_px ? page_width_px / table_width_ : 1.0;
  m.scale = device_per_px * fit;
  m.width = area.width() / m.scale;
  m.height = area.height() / m.scale;
  m.body = font_;
  if (m.body.pixelSize() <= 0) m.body.setPixelSize(12);
  m.bold = m.body;
  m.bold.setBold(true);
  m.heading = m.bold;
  m.heading.setPixelSize(m.body.pixelSize() * 3 / 2);
  m.row_height = QFontMetrics(m.body).height() + 2 * kCellPadding;
  m.heading_height = QFontMetrics(m.heading).height() + 2 * kCellPadding;
  if (!title_.isEmpty() && title_ != caption_) m.heading_height += m.row_height;
  m.footer_height = m.row_height;
  const double body = m.height - m.heading_height - m.footer_height - m.row_height;  // titles
  m.rows_per_page = std::max(1, static_cast<int>(body / m.row_height));
  const int rows = report_.RowCount();
  m.pages = std::max(1, (rows + m.rows_per_page - 1) / m.rows_per_page);
  return m;
}

int GridPages::PageCount(QPagedPaintDevice& device) const {
  return Measure(device).pages;
}

void GridPages::PaintPage(QPainter& painter, const Metrics& m, int page, int pages) const {
  const auto& columns = report_.Columns();
  double y = 0;
  painter.setFont(m.heading);
  painter.drawText(QRectF(0, y, m.width, QFontMetrics(m.heading).height() + 2 * kCellPadding),
                   Qt::AlignCenter, caption_);
  y += QFontMetrics(m.heading).height() + 2 * kCellPadding;
  painter.setFont(m.body);
  if (!title_.isEmpty() && title_ != caption_) {
    painter.drawText(QRectF(0, y, m.width, m.row_height), Qt::AlignCenter, title_);
    y += m.row_height;
  }

  // Column titles, on every page.
  painter.setFont(m.bold);
  const QFontMetrics bold(m.bold);
  double x = 0;
  for (const kx::host::ReportColumn& c : columns) {
    const QRectF cell(x, y, c.width, m.row_height);
    painter.fillRect(cell, QColor(230, 230, 230));
    painter.drawRect(cell);
    painter.drawText(cell.adjusted(kCellPadding, 0, -kCellPadding, 0), Qt::AlignCenter,
                     bold.elidedText(ToQ(c.title), Qt::ElideRight, c.width - 2 * kCellPadding));
    x += c.width;
  }
  y += m.row_height;

  painter.setFont(m.body);
  const QFontMetricsF body(m.body);
  const double baseline = (m.row_height - body.height()) / 2 + body.ascent();
  const int first = page * m.rows_per_page;
  const int last = std::min(report_.RowCount(), first + m.rows_per_page);
  const double top = y;
  for (int r = first; r < last; ++r, y += m.row_height) {
    x = 0;
    for (size_t c = 0; c < columns.size(); ++c) {
      const kx::host::ReportColumn& column = columns[c];
      QString text = ToQ(report_.Cell(r, static_cast<int>(c)).text);
      if (!text.isEmpty()) {
        // Placed at a point rather than laid out in a box, and the grid's lines drawn
        // once a page: a page holds hundreds of cells and a list thousands of pages.
        const double room = column.width - 2 * kCellPadding;
        double advance = body.horizontalAdvance(text);
        if (advance > room) {
          text = body.elidedText(text, Qt::ElideRight, room);
          advance = body.horizontalAdvance(text);
        }
        double left = x + kCellPadding;
        if (column.alignment == tk::taRightJustify)
          left = x + column.width - kCellPadding - advance;
        else if (column.alignment == tk::taCenter)
          left = x + (column.width - advance) / 2;
        painter.drawText(QPointF(left, y + baseline), text);
      }
      x += column.width;
    }
  }
  for (double line = top; line <= y + 0.5; line += m.row_height)
    painter.drawLine(QPointF(0, line), QPointF(table_width_, line));
  x = 0;
  painter.drawLine(QPointF(0, top), QPointF(0, y));
  for (const kx::host::ReportColumn& column : columns) {
    x += column.width;
    painter.drawLine(QPointF(x, top), QPointF(x, y));
  }

  painter.drawText(QRectF(0, m.height - m.footer_height, m.width, m.footer_height), Qt::AlignCenter,
                   QStringLiteral("第 %1 页 / 共 %2 页").arg(page + 1).arg(pages));
}

bool GridPages::Paint(QPagedPaintDevice& device,
                      const std::function<void(int, int)>& progress) const {
  const Metrics m = Measure(device);
  QPainter painter;
  if (!painter.begin(&device)) return false;
  painter.scale(m.scale, m.scale);
  painter.setPen(QPen(Qt::black, 0));
  for (int page = 0; page < m.pages; ++page) {
    if (page > 0 && !device.newPage()) return false;
    PaintPage(painter, m, page, m.pages);
    if (progress) progress(page + 1, m.pages);
  }
  return painter.end();
}

}  // namespace kx::desktop
