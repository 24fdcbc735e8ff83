/*
 * Carries text, colours, fonts, alignments, pictures, key codes and character positions between
 * the toolkit's forms and Qt's. The functions keep no state of their own; the one thing they share
 * is Qt's font substitution table, which InstallFontSubstitutes fills. ToQFont passes on the font
 * name as the form gives it and relies on that table to lead to an installed family. ListImage
 * goes through ToQImage and then fits the picture to the size of its list.
 */
#include "desktop/platform/convert.h"

#include <QFontDatabase>
#include <QStringList>
#include <cstdlib>

#include "toolkit/imglist.h"

namespace kx::desktop {

QString ToQ(std::string_view utf8) {
  // The length comes from the view, so the text need not end in a zero byte.
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string FromQ(const QString& text) {
  return text.toUtf8().toStdString();
}

QColor ToQColor(tk::TColor color) {
  // The resolved colour has red in its low byte and blue in the third, the reverse of Qt's usual
  // order: 0xFF8000 gives red 0, green 128, blue 255.
  const auto rgb = static_cast<uint32_t>(tk::ColorToRGB(color));
  return QColor(static_cast<int>(rgb & 0xFF), static_cast<int>((rgb >> 8) & 0xFF),
                static_cast<int>((rgb >> 16) & 0xFF));
}

namespace {

// The font families the forms name, and the installed families that stand in.
const QStringList& CjkFamilies() {
  // In order of preference. The list is built on the first call and shared by both loops of
  // InstallFontSubstitutes.
  static const QStringList families = {"Noto Sans CJK SC", "Noto Serif CJK SC",
                                       "WenQuanYi Micro Hei", "Droid Sans Fallback"};
  return families;
}

}  // namespace

void InstallFontSubstitutes() {
  for (const char* name : {"宋体", "新宋体", "SimSun", "NSimSun", "黑体", "SimHei", "微软雅黑",
                           "Microsoft YaHei", "楷体_GB2312", "仿宋_GB2312"}) {
    // These names include Chinese characters, hence fromUtf8; the loop below has plain ASCII
    // names. Qt turns to a substitute only when the named family is not installed.
    QFont::insertSubstitutions(QString::fromUtf8(name), CjkFamilies());
  }
  for (const char* name : {"MS Sans Serif", "Tahoma", "Arial", "Microsoft Sans Serif"}) {
    QStringList latin = {"DejaVu Sans"};
    // The Latin family stands first so that it draws the letters and digits; the CJK families
    // follow for Chinese text set in a font with a Latin name.
    latin.append(CjkFamilies());
    QFont::insertSubstitutions(QString::fromLatin1(name), latin);
  }
}

QFont ToQFont(const tk::TFont& font) {
  QFont result(ToQ(font.Name()));
  // The sign of the height is dropped, so -12 and 12 both give 12 pixels. A height of 0 also
  // becomes 12, because Qt refuses a pixel size that is not positive.
  const int pixels = std::abs(font.Height());
  result.setPixelSize(pixels > 0 ? pixels : 12);
  result.setBold(font.Bold());
  result.setItalic((font.Style() & tk::fsItalic) != 0);
  result.setUnderline((font.Style() & tk::fsUnderline) != 0);
  result.setStrikeOut((font.Style() & tk::fsStrikeOut) != 0);
  return result;
}

Qt::Alignment ToQAlignment(tk::TAlignment alignment) {
  switch (alignment) {
    case tk::taRightJustify:
      return Qt::AlignRight;
    case tk::taCenter:
      return Qt::AlignHCenter;
    case tk::taLeftJustify:
      break;
  }
  // Left alignment is also the answer for a value outside the enumeration.
  return Qt::AlignLeft;
}

Qt::Alignment ToQVertical(tk::TTextLayout layout) {
  switch (layout) {
    case tk::tlCenter:
      return Qt::AlignVCenter;
    case tk::tlBottom:
      return Qt::AlignBottom;
    case tk::tlTop:
      break;
  }
  return Qt::AlignTop;
}

// Pixels in memory win over the file named by Source. They are used only when there are at least
// Width * Height of them; the product is taken in size_t so that large dimensions do not overflow
// an int.
QImage ToQImage(const tk::TBitmap& bitmap) {
  if (!bitmap.Pixels.empty() && bitmap.Width > 0 && bitmap.Height > 0 &&
      bitmap.Pixels.size() >= static_cast<size_t>(bitmap.Width) * bitmap.Height) {
    QImage image(bitmap.Width, bitmap.Height, QImage::Format_ARGB32);
    for (int y = 0; y < bitmap.Height; ++y) {
      // Each row is addressed through scanLine, since the image lays out its own lines. The values
      // are copied as they are, as 0xAARRGGBB, without the red and blue exchange of ToQColor.
      auto* line = reinterpret_cast<uint32_t*>(image.scanLine(y));
      for (int x = 0; x < bitmap.Width; ++x)
        line[x] = bitmap.Pixels[static_cast<size_t>(y) * bitmap.Width + x];
    }
    return image;
  }
  // A file Qt cannot read gives a null image, which ListImage checks for.
  if (!bitmap.Source.empty()) return QImage(ToQ(bitmap.Source));
  return {};
}

QPixmap ListImage(const tk::TImageList* list, int index) {
  if (list == nullptr || index < 0) return {};
  const tk::TBitmap* bitmap = list->Image(index);
  if (bitmap == nullptr) return {};
  QImage image = ToQImage(*bitmap);
  if (image.isNull()) return {};
  // The proportions are kept, so the result can be smaller than the list's size in one direction:
  // a 32x16 picture in a 16x16 list becomes 16x8. Smaller pictures are enlarged in the same way.
  if (image.width() != list->Width() || image.height() != list->Height())
    image =
        image.scaled(list->Width(), list->Height(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
  return QPixmap::fromImage(image);
}

tk::Word KeyFromQt(int qtKey) {
  // Letters, digits and function keys are consecutive in both sets of codes, so an offset is
  // enough: Key_F5 is VK_F1 + 4.
  if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
    return static_cast<tk::Word>('A' + (qtKey - Qt::Key_A));
  if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
    return static_cast<tk::Word>('0' + (qtKey - Qt::Key_0));
  if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F12)
    return static_cast<tk::Word>(tk::VK_F1 + (qtKey - Qt::Key_F1));
  switch (qtKey) {
    case Qt::Key_Backspace:
      return tk::VK_BACK;
    case Qt::Key_Tab:
    // Qt reports Shift+Tab as a key of its own; here it is Tab again, and ShiftFromQt supplies the
    // Shift.
    case Qt::Key_Backtab:
      return tk::VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return tk::VK_RETURN;
    case Qt::Key_Escape:
      return tk::VK_ESCAPE;
    case Qt::Key_Space:
      return tk::VK_SPACE;
    case Qt::Key_PageUp:
      return tk::VK_PRIOR;
    case Qt::Key_PageDown:
      return tk::VK_NEXT;
    case Qt::Key_End:
      return tk::VK_END;
    case Qt::Key_Home:
      return tk::VK_HOME;
    case Qt::Key_Left:
      return tk::VK_LEFT;
    case Qt::Key_Up:
      return tk::VK_UP;
    case Qt::Key_Right:
      return tk::VK_RIGHT;
    case Qt::Key_Down:
      return tk::VK_DOWN;
    case Qt::Key_Insert:
      return tk::VK_INSERT;
    case Qt::Key_Delete:
      return tk::VK_DELETE;
    default:
      return 0;
  }
}

tk::TShiftState ShiftFromQt(Qt::KeyboardModifiers modifiers) {
  tk::TShiftState shift = 0;
  if (modifiers & Qt::ShiftModifier) shift |= tk::ssShift;
  if (modifiers & Qt::ControlModifier) shift |= tk::ssCtrl;
  if (modifiers & Qt::AltModifier) shift |= tk::ssAlt;
  return shift;
}

int Utf16Index(const QString& text, int codePointIndex) {
  // A character outside the basic plane takes two units: in "a😀b", code point 2 is unit 3. An
  // index past the end stops at the text's length, and a negative one gives 0.
  int units = 0;
  for (int cp = 0; cp < codePointIndex && units < text.size(); ++cp)
    units += (text.at(units).isHighSurrogate() && units + 1 < text.size()) ? 2 : 1;
  return units;
}

int CodePointIndex(const QString& text, int utf16Index) {
  // The same walk with the roles exchanged. An index that falls between the halves of a pair
  // counts the whole pair, so in "a😀b" units 2 and 3 both give 2.
  int cp = 0;
  for (int units = 0; units < utf16Index && units < text.size(); ++cp)
    units += (text.at(units).isHighSurrogate() && units + 1 < text.size()) ? 2 : 1;
  return cp;
}

std::string ShortHint(std::string_view hint) {
  const size_t bar = hint.find('|');
  return std::string(bar == std::string_view::npos ? hint : hint.substr(0, bar));
}

}  // namespace kx::desktop
