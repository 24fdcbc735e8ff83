#include "toolkit/graphics.h"

#include <cmath>

#include "toolkit/textbuffer.h"

namespace tk {

TColor ColorToRGB(TColor color) {
  if ((static_cast<uint32_t>(color) & 0x80000000u) == 0) return color;
  switch (static_cast<uint32_t>(color) & 0xFF) {
    case 0x00:
      return RGB(200, 200, 200);  // scroll bar
    case 0x01:
      return RGB(0, 0, 0);  // desktop
    case 0x02:
      return RGB(153, 180, 209);  // active caption
    case 0x05:
      return RGB(255, 255, 255);  // window
    case 0x08:
      return RGB(0, 0, 0);  // window text
    case 0x0D:
      return RGB(0, 120, 215);  // highlight
    case 0x0E:
      return RGB(255, 255, 255);  // highlight text
    case 0x0F:
      return RGB(240, 240, 240);  // button face
    case 0x10:
      return RGB(160, 160, 160);  // button shadow
    case 0x11:
      return RGB(109, 109, 109);  // grey text
    case 0x12:
      return RGB(0, 0, 0);  // button text
    case 0x18:
      return RGB(255, 255, 225);  // tooltip background
    default:
      return RGB(0, 0, 0);
  }
}

void TFont::Assign(const TFont& other) {
  // Comparing first lets OnChange run once for the whole copy, not once per field. The hook itself
  // stays with its own font.
  if (*this == other) return;
  name_ = other.name_;
  height_ = other.height_;
  charset_ = other.charset_;
  style_ = other.style_;
  color_ = other.color_;
  Changed();
}

bool TFont::operator==(const TFont& other) const {
  return name_ == other.name_ && height_ == other.height_ && charset_ == other.charset_ &&
         style_ == other.style_ && color_ == other.color_;
}

void TFont::SetName(std::string_view name) {
  if (name_ == name) return;
  name_ = name;
  Changed();
}

void TFont::SetHeight(int height) {
  if (height_ == height) return;
  height_ = height;
  Changed();
}

// Points at 96 pixels per inch: height -12 is 9 points.
int TFont::Size() const {
  return static_cast<int>(std::lround(-height_ * 72.0 / 96.0));
}

void TFont::SetSize(int points) {
  // 10 points is 13.33 pixels, stored as -13; Size turns that into 9.75 and rounds back to 10.
  SetHeight(-static_cast<int>(std::lround(points * 96.0 / 72.0)));
}

void TFont::SetCharset(TFontCharset charset) {
  if (charset_ == charset) return;
  charset_ = charset;
  Changed();
}

void TFont::SetStyle(TFontStyles style) {
  if (style_ == style) return;
  style_ = style;
  Changed();
}

void TFont::SetBold(bool bold) {
  SetStyle(bold ? (style_ | fsBold) : (style_ & ~static_cast<unsigned>(fsBold)));
}

void TFont::SetColor(TColor color) {
  if (color_ == color) return;
  color_ = color;
  Changed();
}

void TFont::Changed() {
  if (OnChange) OnChange();
}

TPoint TextExtent(const TFont& font, std::string_view text) {
  int pixels = std::abs(font.Height());
  if (pixels == 0) pixels = 12;
  int width = 0;
  // Half widths round up: at height 13 an ASCII character counts 7 pixels and a CJK one 13.
  for (char32_t ch : Utf8ToUtf32(text)) width += ch < 0x80 ? (pixels + 1) / 2 : pixels;
  return {width, pixels};
}

}  // namespace tk
