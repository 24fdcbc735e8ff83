#pragma once
// Conversions between the toolkit's values and Qt's: text, colours, fonts, alignment,
// pictures and keys. Toolkit text is UTF-8; Qt's is UTF-16.
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <string>
#include <string_view>

#include "toolkit/control.h"
#include "toolkit/graphics.h"
#include "toolkit/keys.h"

namespace tk {
class TImageList;
}

namespace kx::desktop {

QString ToQ(std::string_view utf8);
std::string FromQ(const QString& text);

// System colours resolve to the toolkit's default scheme, so the read-only grey
// (15790320) and the button face are the same colour on screen.
QColor ToQColor(tk::TColor color);
// "宋体" of height -12 becomes a 12-pixel font of a CJK family that is installed.
QFont ToQFont(const tk::TFont& font);
// Registers the installed families that stand in for the font names the forms give
// ("宋体"). Called once by the
// platform before any widget is made.
void InstallFontSubstitutes();

Qt::Alignment ToQAlignment(tk::TAlignment alignment);
Qt::Alignment ToQVertical(tk::TTextLayout layout);

// The picture of a bitmap: its pixels, or the image file it names; null when empty.
QImage ToQImage(const tk::TBitmap& bitmap);
// Image `index` of a list; null when there is no list or no such image.
QPixmap ListImage(const tk::TImageList* list, int index);

// Key codes: 0 for a key the toolkit has no code for.
tk::Word KeyFromQt(int qtKey);
tk::TShiftState ShiftFromQt(Qt::KeyboardModifiers modifiers);

// Character positions: the toolkit counts code points, Qt UTF-16 units.
int Utf16Index(const QString& text, int codePointIndex);
int CodePointIndex(const QString& text, int utf16Index);

// The short part of a hint ("导出|导出到Excel文件" gives "导出").
std::string ShortHint(std::string_view hint);

}  // namespace kx::desktop
