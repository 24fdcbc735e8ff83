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
  // The columns of each page across, [first, last), and how many pages the rows take down.
  std::vector<std::pair<size_t, size_t>> across;
  int down = 1;
  int pages = 1;
};

GridPages::GridPages(const kx::host::GridReport& report, QString title, QString caption, QFont font)
    : report_(report), title_(std::move(title)), caption_(std::move(caption)) {
  // Fonts whose characters a PDF reader maps back to text: the screen's CJK family draws
  // some ideographs with the glyphs of look-alike radicals, and letters and digits through
  // substitutions, and a PDF made with it reads back as other characters.
  font.setFamilies(
      {QStringLiteral("DejaVu Sans"), QStringLiteral("WenQuanYi Micro Hei"), font.family()});
  body_ = font;
  if (body_.pixelSize() <= 0) body_.setPixelSize(12);
  bold_ = body_;
  bold_.setBold(true);
  heading_ = bold_;
  heading_.setPixelSize(body_.pixelSize() * 3 / 2);

  // Each column as wide as its widest value or its title, with the cell's padding and a pixel
  // for the rounding of glyph advances on the printer.
  const QFontMetricsF body(body_), titles(bold_);
  const auto& columns = report_.Columns();
  widths_.resize(columns.size());
  for (size_t c = 0; c < columns.size(); ++c) {
    double widest = titles.horizontalAdvance(ToQ(columns[c].title));
    for (int r = 0; r < report_.RowCount(); ++r) {
      const std::string text = report_.Cell(r, static_cast<int>(c)).text;
      if (!text.empty()) widest = std::max(widest, body.horizontalAdvance(ToQ(text)));
    }
    widths_[c] = std::ceil(widest) + 2 * kCellPadding + 1;
    table_width_ += widths_[c];
  }
}

void GridPages::SetPicture(const std::string& png) {
  picture_ = QImage();
  if (!png.empty())
    picture_.loadFromData(reinterpret_cast<const uchar*>(png.data()), static_cast<int>(png.size()),
                          "PNG");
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
  // A table wider than the page is shrunk to its width, down to the smallest readable scale;
  // a single column wider than the page even then is shrunk to fit by itself.
  double fit = 1.0;
  if (table_width_ > page_width_px) fit = std::max(kMinScale, page_width_px / table_width_);
  const double widest = widths_.empty() ? 0 : *std::max_element(widths_.begin(), widths_.end());
  if (widest * fit > page_width_px) fit = page_width_px / widest;
  m.scale = device_per_px * fit;
  m.width = area.width() / m.scale;
  m.height = area.height() / m.scale;

  // The columns that fit across one page, in order.
  size_t first = 0;
  double used = 0;
  for (size_t c = 0; c < widths_.size(); ++c) {
    if (c > first && used + widths_[c] > m.width) {
      m.across.emplace_back(first, c);
      first = c;
      used = 0;
    }
    used += widths_[c];
  }
  m.across.emplace_back(first, widths_.size());

  m.row_height = QFontMetrics(body_).height() + 2 * kCellPadding;
  m.heading_height = QFontMetrics(heading_).height() + 2 * kCellPadding;
  if (!title_.isEmpty() && title_ != caption_) m.heading_height += m.row_height;
  m.footer_height = m.row_height;
  const double body = m.height - m.heading_height - m.footer_height - m.row_height;  // titles
  m.rows_per_page = std::max(1, static_cast<int>(body / m.row_height));
  const int rows = report_.RowCount();
  m.down = std::max(1, (rows + m.rows_per_page - 1) / m.rows_per_page);
  m.pages = m.down * static_cast<int>(m.across.size());
  if (!picture_.isNull()) ++m.pages;
  return m;
}

int GridPages::PageCount(QPagedPaintDevice& device) const {
  return Measure(device).pages;
}

void GridPages::PaintPage(QPainter& painter, const Metrics& m, int page, int pages) const {
  const auto& columns = report_.Columns();
  const auto [from, to] = m.across[static_cast<size_t>(page) % m.across.size()];
  const int band = page / static_cast<int>(m.across.size());
  double y = 0;
  painter.setFont(heading_);
  painter.drawText(QRectF(0, y, m.width, QFontMetrics(heading_).height() + 2 * kCellPadding),
                   Qt::AlignCenter, caption_);
  y += QFontMetrics(heading_).height() + 2 * kCellPadding;
  if (!picture_.isNull() && page == pages - 1) {
    // The picture's own page: under the heading, as wide as the page allows.
    const double room = m.height - y - m.footer_height;
    double w = std::min<double>(m.width, picture_.width());
    double h = w * picture_.height() / std::max(1, picture_.width());
    if (h > room) {
      w *= room / h;
      h = room;
    }
    painter.drawImage(QRectF((m.width - w) / 2, y, w, h), picture_);
    painter.setFont(body_);
    painter.drawText(QRectF(0, m.height - m.footer_height, m.width, m.footer_height),
                     Qt::AlignCenter,
                     QStringLiteral("第 %1 页 / 共 %2 页").arg(page + 1).arg(pages));
    return;
  }
  painter.setFont(body_);
  if (!title_.isEmpty() && title_ != caption_) {
    painter.drawText(QRectF(0, y, m.width, m.row_height), Qt::AlignCenter, title_);
    y += m.row_height;
  }

  // Column titles, on every page.
  painter.setFont(bold_);
  double x = 0;
  for (size_t c = from; c < to; ++c) {
    const QRectF cell(x, y, widths_[c], m.row_height);
    painter.fillRect(cell, QColor(230, 230, 230));
    painter.drawRect(cell);
    painter.drawText(cell, Qt::AlignCenter | Qt::TextDontClip, ToQ(columns[c].title));
    x += widths_[c];
  }
  const double table_width = x;
  y += m.row_height;

  painter.setFont(body_);
  const QFontMetricsF body(body_), heavy(bold_);
  const double baseline = (m.row_height - body.height()) / 2 + body.ascent();
  const int first = band * m.rows_per_page;
  const int last = std::min(report_.RowCount(), first + m.rows_per_page);
  const double top = y;
  for (int r = first; r < last; ++r, y += m.row_height) {
    x = 0;
    for (size_t c = from; c < to; ++c) {
      const kx::host::ReportColumn& column = columns[c];
      const kx::host::ReportCell cell = report_.Cell(r, static_cast<int>(c));
      const QString text = ToQ(cell.text);
      if (!text.isEmpty()) {
        // A totals row prints in bold, as the list shows it.
        if (cell.bold) painter.setFont(bold_);
        // Placed at a point rather than laid out in a box, and the grid's lines drawn
        // once a page: a page holds hundreds of cells and a list thousands of pages.
        const double advance = (cell.bold ? heavy : body).horizontalAdvance(text);
        double left = x + kCellPadding;
        if (column.alignment == tk::taRightJustify)
          left = x + widths_[c] - kCellPadding - advance;
        else if (column.alignment == tk::taCenter)
          left = x + (widths_[c] - advance) / 2;
        painter.drawText(QPointF(left, y + baseline), text);
        if (cell.bold) painter.setFont(body_);
      }
      x += widths_[c];
    }
  }
  for (double line = top; line <= y + 0.5; line += m.row_height)
    painter.drawLine(QPointF(0, line), QPointF(table_width, line));
  x = 0;
  painter.drawLine(QPointF(0, top), QPointF(0, y));
  for (size_t c = from; c < to; ++c) {
    x += widths_[c];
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
