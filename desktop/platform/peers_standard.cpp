// Peers of containers, labels, pictures, bevels, push buttons, speed buttons and check boxes.
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>

#include "desktop/platform/convert.h"
#include "desktop/platform/peers.h"
#include "desktop/platform/qt_platform.h"
#include "toolkit/extctrls.h"
#include "toolkit/forms.h"
#include "toolkit/menus.h"
#include "toolkit/stdctrls.h"

namespace kx::desktop {

namespace {

// ---------------------------------------------------------------- containers

// Draws a panel's bevels and caption over its background.
class PanelWidget : public QWidget {
 public:
  // Set by ContainerPeer and not owned. It stays null for a control that is not a TPanel, and the
  // widget then paints nothing of its own.
  const tk::TPanel* panel = nullptr;

 protected:
  void paintEvent(QPaintEvent*) override {
    if (panel == nullptr) return;
    QPainter p(this);
    QRect r = rect();
    // Draws BevelWidth() nested rings and shrinks r by one pixel on each side per ring, so
    // whatever is drawn next falls inside them. With a width of 2, r ends up 4 pixels narrower and
    // 4 lower. bvNone and bvSpace return before r is touched, so they take no room.
    auto bevel = [&](tk::TPanelBevel kind) {
      if (kind == tk::bvNone || kind == tk::bvSpace) return;
      const QColor light(255, 255, 255), dark = ToQColor(tk::clBtnShadow);
      const bool raised = kind == tk::bvRaised;
      for (int i = 0; i < panel->BevelWidth(); ++i) {
        p.setPen(raised ? light : dark);
        p.drawLine(r.topLeft(), r.topRight());
        p.drawLine(r.topLeft(), r.bottomLeft());
        // The bottom and right lines come second and so own the two corners they share with the
        // top and left lines. Swapping the two pairs would change the colour of those corners.
        p.setPen(raised ? dark : light);
        p.drawLine(r.bottomLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomRight());
        r.adjust(1, 1, -1, -1);
      }
    };
    if (panel->BorderStyle() == tk::bsSingle) {
      p.setPen(ToQColor(tk::clBtnShadow));
      // A one-pixel pen draws a rectangle one pixel wider and higher than its size. In a widget
      // 100 pixels wide the shortened rectangle covers columns 0 to 99; the full one would lose
      // its right and bottom edges.
      p.drawRect(r.adjusted(0, 0, -1, -1));
      r.adjust(1, 1, -1, -1);
    }
    // The order runs from the outside in, and each step works on what the one before left of r.
    // With a single border, BevelWidth 1, a raised outer bevel, BorderWidth 2 and no inner bevel,
    // each side loses 1 + 1 + 2 = 4 pixels, so a panel 100 wide leaves 92 for the caption.
    bevel(panel->BevelOuter());
    r.adjust(panel->BorderWidth(), panel->BorderWidth(), -panel->BorderWidth(),
             -panel->BorderWidth());
    bevel(panel->BevelInner());
    const QString caption = ToQ(tk::StripHotkey(panel->Caption()));
    if (!caption.isEmpty()) {
      p.setPen(ToQColor(panel->Font().Color()));
      p.drawText(r, static_cast<int>(ToQAlignment(panel->Alignment()) | Qt::AlignVCenter), caption);
    }
  }
};

// Panels, frames and every windowed control without a look of its own.
class ContainerPeer : public Peer<> {
 public:
  ContainerPeer(QtPlatform& platform, tk::TControl& control) : Peer(platform, control) {
    auto* widget = new PanelWidget;
    // The cast gives null for anything but a panel, which is how one widget class serves both
    // cases; paintEvent tests for it.
    widget->panel = dynamic_cast<tk::TPanel*>(&control);
    SetWidget(widget);
  }

 protected:
  void Apply(tk::Aspect aspect) override {
    // The widget keeps no copy of these values. paintEvent reads them from the panel, so a repaint
    // is enough to show a change.
    if (aspect == tk::Aspect::Text || aspect == tk::Aspect::Style ||
        aspect == tk::Aspect::Alignment)
      Widget()->update();
    else
      WidgetPeer::Apply(aspect);
  }
};

class GroupBoxPeer : public Peer<> {
 public:
  GroupBoxPeer(QtPlatform& platform, tk::TGroupBox& box) : Peer(platform, box) {
    SetWidget(new QGroupBox);
  }

 protected:
  // Goes through Apply so that a full pull and a change of the one aspect set the title in the
  // same way.
  void PullOwn() override { Apply(tk::Aspect::Text); }
  void Apply(tk::Aspect aspect) override {
    // The caption is passed on whole, without the StripHotkey call that panels and labels make,
    // because QGroupBox handles mnemonics in its title itself.
    if (aspect == tk::Aspect::Text || aspect == tk::Aspect::Caption)
      static_cast<QGroupBox*>(Widget())->setTitle(ToQ(Control().Caption()));
    else
      WidgetPeer::Apply(aspect);
  }
};

// ---------------------------------------------------------------- labels

class LabelPeer : public Peer<> {
 public:
  LabelPeer(QtPlatform& platform, tk::TLabel& label) : Peer(platform, label) {
    auto* widget = new QLabel;
    // Without this QLabel guesses the format, and a caption that looks like markup would be
    // rendered instead of shown as typed.
    widget->setTextFormat(Qt::PlainText);
    // The label has to stay a target for the mouse, so that presses on it arrive as events of this
    // widget and can be routed to this peer.
    widget->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    SetWidget(widget);
  }

 protected:
  // The unchecked cast holds because the constructor accepts nothing but a TLabel. The typed
  // accessors of the other peers rest on the same rule.
  tk::TLabel& Label() const { return static_cast<tk::TLabel&>(Control()); }
  QLabel& View() const { return *static_cast<QLabel*>(Widget()); }

  void PullOwn() override {
    Apply(tk::Aspect::Text);
    Apply(tk::Aspect::Alignment);
  }
  void Apply(tk::Aspect aspect) override {
    switch (aspect) {
      case tk::Aspect::Text:
      case tk::Aspect::Caption:
        View().setText(ToQ(tk::StripHotkey(Label().Caption())));
        // ApplyBounds measures the text held by the view, not the model's caption, so it has to
        // run after setText.
        ApplyBounds();
        break;
      case tk::Aspect::Alignment:
        View().setAlignment(ToQAlignment(Label().Alignment()) | ToQVertical(Label().Layout()));
        View().setWordWrap(Label().WordWrap());
        // The alignment decides to which side a label grows and WordWrap whether it grows in width
        // at all, so a change of either needs new bounds.
        ApplyBounds();
        break;
      case tk::Aspect::Style:
        // Transparency is one of the conditions ApplyColor tests, so a change of style has to
        // evaluate the colours again.
        ApplyColor();
        break;
      default:
        WidgetPeer::Apply(aspect);
        break;
    }
  }
  void ApplyColor() override {
    // The last argument is true only for a label that is not transparent and does not take its
    // colour from its parent; either condition alone turns it off.
    Paint(View(), QPalette::Window, QPalette::WindowText,
          !Label().Transparent() && !Label().ParentColor());
  }
  void ApplyFont() override {
    // The base goes first because ApplyBounds measures with the font the view has at that moment.
    WidgetPeer::ApplyFont();
    ApplyBounds();
  }
  // The screen font is not the one the model measures with: a caption that needs more room
  // than its label gets it, around the same place, rather than being cut off.
  void ApplyBounds() override {
    QRect r(Label().Left(), Label().Top(), Label().Width(), Label().Height());
    const QFontMetrics fm(View().font());
    // A label without a caption is a line or a coloured block: it keeps its exact size.
    if (View().text().isEmpty()) {
      Widget()->setGeometry(r);
      return;
    }
    // A wrapped label keeps the width of the model, since its text breaks into lines to fit; only
    // its height can still grow below.
    if (!Label().WordWrap()) {
      // One spare pixel is added to the measured advance. A text of 84 pixels in a label 80 wide
      // needs 85, so extra is 5.
      const int need = fm.horizontalAdvance(View().text()) + 1;
      if (need > r.width()) {
        const int extra = need - r.width();
        switch (Label().Alignment()) {
          case tk::taRightJustify:
            r.adjust(-extra, 0, 0, 0);
            break;
          case tk::taCenter:
            // Splitting extra this way loses no pixel to integer division: with 5, the left edge
            // moves out by 2 and the right edge by 3. The right-justified case keeps its right
            // edge in place and the left-justified case its left one.
            r.adjust(-extra / 2, 0, extra - extra / 2, 0);
            break;
          case tk::taLeftJustify:
            r.adjust(0, 0, extra, 0);
            break;
        }
      }
    }
    // The label is compared with the height of a single line, wrapped or not. With a font 17 high
    // in a label 14 high, extra is 3: the top moves up by 1 and the bottom down by 2.
    if (fm.height() > r.height()) {
      const int extra = fm.height() - r.height();
      r.adjust(0, -extra / 2, 0, extra - extra / 2);
    }
    Widget()->setGeometry(r);
  }
};

// ---------------------------------------------------------------- pictures and bevels

class ImagePeer : public Peer<> {
 public:
  ImagePeer(QtPlatform& platform, tk::TImage& image) : Peer(platform, image) {
    SetWidget(new QLabel);
  }

 protected:
  tk::TImage& Image() const { return static_cast<tk::TImage&>(Control()); }
  void PullOwn() override { Apply(tk::Aspect::Picture); }
  void Apply(tk::Aspect aspect) override {
    // Bounds belongs here because a stretched picture depends on the size of the control and has
    // to be scaled again after a resize.
    if (aspect == tk::Aspect::Picture || aspect == tk::Aspect::Style ||
        aspect == tk::Aspect::Bounds) {
      // This branch returns before the call of the base at the end, so it has to move the widget
      // itself.
      if (aspect == tk::Aspect::Bounds) ApplyBounds();
      auto& view = *static_cast<QLabel*>(Widget());
      QImage image = ToQImage(Image().Picture().Bitmap());
      if (image.isNull()) {
        // Without this the label would go on showing the picture it had before the bitmap became
        // empty.
        view.clear();
        return;
      }
      const QSize size(Image().Width(), Image().Height());
      // Scaling starts from the model's bitmap each time, so repeated resizing does not add up
      // losses. A 200 x 100 picture in a 100 x 100 control becomes 100 x 50 when Proportional is
      // set and 100 x 100 when it is not.
      if (Image().Stretch())
        image =
            image.scaled(size, Image().Proportional() ? Qt::KeepAspectRatio : Qt::IgnoreAspectRatio,
                         Qt::SmoothTransformation);
      view.setPixmap(QPixmap::fromImage(image));
      // Proportional centres the picture even without Center, because keeping the ratio can leave
      // free strips: 25 rows above and below in the case of 100 x 50 in 100 x 100.
      view.setAlignment(Image().Center() || Image().Proportional() ? Qt::AlignCenter
                                                                   : Qt::AlignLeft | Qt::AlignTop);
      return;
    }
    WidgetPeer::Apply(aspect);
  }
  void ApplyColor() override { Paint(*Widget(), QPalette::Window, QPalette::WindowText, false); }
};

// Paints a bevel as pairs of adjoining dark and light lines, reading shape and style from the
// model at each paint. The pointer is not owned, and while it is null nothing is drawn.
class BevelWidget : public QWidget {
 public:
  const tk::TBevel* bevel = nullptr;

 protected:
  void paintEvent(QPaintEvent*) override {
    if (bevel == nullptr) return;
    QPainter p(this);
    const QColor dark = ToQColor(tk::clBtnShadow), light(255, 255, 255);
    const bool lowered = bevel->Style() == tk::bsLowered;
    // The first colour goes to the upper or left line of a pair. Dark first looks like a groove
    // cut into the form, light first like a ridge.
    const QColor first = lowered ? dark : light, second = lowered ? light : dark;
    const QRect r = rect().adjusted(0, 0, -1, -1);
    auto line = [&](QPoint a, QPoint b, QPoint step) {
      p.setPen(first);
      p.drawLine(a, b);
      p.setPen(second);
      p.drawLine(a + step, b + step);
    };
    switch (bevel->Shape()) {
      case tk::bsTopLine:
        line(r.topLeft(), r.topRight(), {0, 1});
        break;
      case tk::bsBottomLine:
        // The first line starts one pixel further in because the second is drawn one step beyond
        // it, which puts the second on the edge of r. The right-hand shape does the same sideways.
        line(r.bottomLeft() - QPoint(0, 1), r.bottomRight() - QPoint(0, 1), {0, 1});
        break;
      case tk::bsLeftLine:
        line(r.topLeft(), r.bottomLeft(), {1, 0});
        break;
      case tk::bsRightLine:
        line(r.topRight() - QPoint(1, 0), r.bottomRight() - QPoint(1, 0), {1, 0});
        break;
      case tk::bsBox:
      case tk::bsFrame:
        p.setPen(first);
        // The two rectangles have the same size and are offset by one pixel diagonally. In a
        // widget 100 wide the first covers columns 0 to 98 and the second 1 to 99, so both stay
        // inside.
        p.drawRect(r.adjusted(0, 0, -1, -1));
        p.setPen(second);
        p.drawRect(r.adjusted(1, 1, 0, 0));
        break;
      case tk::bsSpacer:
        break;
    }
  }
};

class BevelPeer : public Peer<> {
 public:
  BevelPeer(QtPlatform& platform, tk::TBevel& bevel) : Peer(platform, bevel) {
    auto* widget = new BevelWidget;
    widget->bevel = &bevel;
    // The mouse passes through to what lies beneath, so a bevel drawn around other controls does
    // not swallow their clicks.
    widget->setAttribute(Qt::WA_TransparentForMouseEvents);
    SetWidget(widget);
  }

 protected:
  void Apply(tk::Aspect aspect) override {
    if (aspect == tk::Aspect::Style)
      Widget()->update();
    else
      WidgetPeer::Apply(aspect);
  }
  // Left empty because paintEvent chooses the bevel's two colours itself and does not use the
  // widget's palette.
  void ApplyColor() override {}
};

// ---------------------------------------------------------------- buttons

QIcon KindIcon(const QWidget& widget, tk::TBitBtnKind kind) {
  // Has no value until a case assigns one. The default case returns before it is read, and a new
  // case must assign it or return as well.
  QStyle::StandardPixmap pixmap;
  switch (kind) {
    case tk::bkOK:
      pixmap = QStyle::SP_DialogOkButton;
      break;
    case tk::bkCancel:
      pixmap = QStyle::SP_DialogCancelButton;
      break;
    case tk::bkClose:
      pixmap = QStyle::SP_DialogCloseButton;
      break;
    case tk::bkYes:
      pixmap = QStyle::SP_DialogYesButton;
      break;
    case tk::bkNo:
      pixmap = QStyle::SP_DialogNoButton;
      break;
    case tk::bkHelp:
      pixmap = QStyle::SP_DialogHelpButton;
      break;
    case tk::bkRetry:
      pixmap = QStyle::SP_BrowserReload;
      break;
    case tk::bkAbort:
      pixmap = QStyle::SP_BrowserStop;
      break;
    default:
      return {};
  }
  return widget.style()->standardIcon(pixmap);
}

// The first of the glyphs a bitmap holds side by side.
QIcon GlyphIcon(const tk::TBitmap& glyph, int count) {
  QImage image = ToQImage(glyph);
  // An empty icon tells the caller that there is no glyph; ButtonPeer then falls back on the icon
  // of the button's kind.
  if (image.isNull()) return {};
  // A 32 x 16 bitmap with a count of 2 yields its left 16 x 16 pixels. Counts of 0 and 1 leave the
  // image whole, which also keeps 0 out of the division.
  if (count > 1) image = image.copy(0, 0, image.width() / count, image.height());
  return QIcon(QPixmap::fromImage(image));
}

// Serves plain and bit buttons alike: only the icon differs, and Apply finds out by a cast whether
// there is one.
class ButtonPeer : public Peer<> {
 public:
  ButtonPeer(QtPlatform& platform, tk::TButton& button) : Peer(platform, button) {
    auto* widget = new QPushButton;
    // Qt would otherwise let a focused button in a dialog become the default by itself; here the
    // model's Default decides.
    widget->setAutoDefault(false);
    SetWidget(widget);
    // The lambda holds this, so the connection is tied to Context(): Qt drops it when that object
    // is destroyed. Clicks signalled while applying_ is set do not reach the model.
    QObject::connect(widget, &QPushButton::clicked, Context(), [this] {
      if (!applying_) Control().Click();
    });
  }

 protected:
  tk::TButton& Button() const { return static_cast<tk::TButton&>(Control()); }
  QPushButton& View() const { return *static_cast<QPushButton*>(Widget()); }
  void PullOwn() override {
    Apply(tk::Aspect::Text);
    Apply(tk::Aspect::Default);
    Apply(tk::Aspect::Picture);
  }
  void Apply(tk::Aspect aspect) override {
    switch (aspect) {
      case tk::Aspect::Text:
      case tk::Aspect::Caption:
        View().setText(ToQ(Button().Caption()));
        break;
      case tk::Aspect::Default:
        View().setDefault(Button().Default());
        break;
      case tk::Aspect::Picture:
      case tk::Aspect::Style:
        if (auto* bit = dynamic_cast<tk::TBitBtn*>(&Button())) {
          QIcon icon = GlyphIcon(bit->Glyph(), bit->NumGlyphs());
          // The button's own glyph wins over its kind. If the kind has no icon either, the empty
          // icon set below removes an earlier one.
          if (icon.isNull()) icon = KindIcon(View(), bit->Kind());
          View().setIcon(icon);
        }
        break;
      default:
        WidgetPeer::Apply(aspect);
        break;
    }
  }
  void ApplyColor() override { Paint(View(), QPalette::Button, QPalette::ButtonText, false); }
};

class SpeedButtonPeer : public Peer<> {
 public:
  SpeedButtonPeer(QtPlatform& platform, tk::TSpeedButton& button) : Peer(platform, button) {
    auto* widget = new QToolButton;
    widget->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    SetWidget(widget);
    QObject::connect(widget, &QToolButton::clicked, Context(), [this] {
      if (applying_) return;
      Control().Click();
      // Qt has toggled a checkable button before it emits clicked, while the model settles Down in
      // Click. Applying the aspect afterwards brings the two together again.
      ChangedAspect(tk::Aspect::Checked);
    });
  }

 protected:
  tk::TSpeedButton& Button() const { return static_cast<tk::TSpeedButton&>(Control()); }
  QToolButton& View() const { return *static_cast<QToolButton*>(Widget()); }
  void PullOwn() override {
    Apply(tk::Aspect::Text);
    Apply(tk::Aspect::Picture);
    Apply(tk::Aspect::Checked);
  }
  void Apply(tk::Aspect aspect) override {
    switch (aspect) {
      case tk::Aspect::Text:
      case tk::Aspect::Caption: {
        View().setText(ToQ(Button().Caption()));
        // Without a caption the button shows its icon alone, so no room is kept for text beside
        // it.
        View().setToolButtonStyle(Button().Caption().empty() ? Qt::ToolButtonIconOnly
                                                             : Qt::ToolButtonTextBesideIcon);
        break;
      }
      case tk::Aspect::Picture:
      case tk::Aspect::Style:
        View().setIcon(GlyphIcon(Button().Glyph(), Button().NumGlyphs()));
        View().setAutoRaise(Button().Flat());
        break;
      case tk::Aspect::Checked:
        // Must come before setChecked, which Qt ignores on a button that is not checkable. A
        // button with GroupIndex 0 is therefore still made checkable while Down is true, or it
        // could not be shown pressed.
        View().setCheckable(Button().GroupIndex() != 0 || Button().Down());
        View().setChecked(Button().Down());
        break;
      default:
        WidgetPeer::Apply(aspect);
        break;
    }
  }
  void ApplyColor() override { Paint(View(), QPalette::Button, QPalette::ButtonText, false); }
};

// The whole control reacts to a click, not only its box and caption, so that a click
// anywhere within the bounds the form gives the check box ticks it.
class CheckBoxWidget : public QCheckBox {
 protected:
  bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

class CheckBoxPeer : public Peer<> {
 public:
  CheckBoxPeer(QtPlatform& platform, tk::TCheckBox& box) : Peer(platform, box) {
    auto* widget = new CheckBoxWidget;
    SetWidget(widget);
    QObject::connect(widget, &QCheckBox::clicked, Context(), [this] {
      if (applying_) return;
      Control().Click();
      // The box shows what the model decided, whatever Qt toggled.
      ChangedAspect(tk::Aspect::Checked);
    });
  }

 protected:
  tk::TCheckBox& Box() const { return static_cast<tk::TCheckBox&>(Control()); }
  QCheckBox& View() const { return *static_cast<QCheckBox*>(Widget()); }
  void PullOwn() override {
    Apply(tk::Aspect::Text);
    Apply(tk::Aspect::Checked);
    Apply(tk::Aspect::Alignment);
  }
  void Apply(tk::Aspect aspect) override {
    switch (aspect) {
      case tk::Aspect::Text:
      case tk::Aspect::Caption:
        View().setText(ToQ(Box().Caption()));
        break;
      case tk::Aspect::Checked:
        // A grayed state has to be shown even when AllowGrayed is false. In that case the third
        // state is switched off again once State is no longer cbGrayed.
        View().setTristate(Box().AllowGrayed() || Box().State() == tk::cbGrayed);
        View().setCheckState(Box().State() == tk::cbChecked  ? Qt::Checked
                             : Box().State() == tk::cbGrayed ? Qt::PartiallyChecked
                                                             : Qt::Unchecked);
        break;
      case tk::Aspect::Alignment:
        // taLeftJustify means the caption stands to the left of the box, which Qt produces by
        // laying the widget out from right to left.
        View().setLayoutDirection(Box().Alignment() == tk::taLeftJustify ? Qt::RightToLeft
                                                                         : Qt::LeftToRight);
        break;
      default:
        WidgetPeer::Apply(aspect);
        break;
    }
  }
  void ApplyColor() override {
    Paint(View(), QPalette::Window, QPalette::WindowText, !Box().ParentColor());
  }
};

}  // namespace

// The first cast that succeeds decides, so a class derived from one of those tested needs its own
// test ahead of its base. Bit buttons are caught by the TButton test and told apart inside
// ButtonPeer. Panels match no test and reach ContainerPeer, the fallback, so the result is never
// null.
std::unique_ptr<tk::ControlPeer> MakeStandardPeer(QtPlatform& platform, tk::TControl& control) {
  if (auto* c = dynamic_cast<tk::TButton*>(&control))
    return std::make_unique<ButtonPeer>(platform, *c);
  if (auto* c = dynamic_cast<tk::TCheckBox*>(&control))
    return std::make_unique<CheckBoxPeer>(platform, *c);
  if (auto* c = dynamic_cast<tk::TGroupBox*>(&control))
    return std::make_unique<GroupBoxPeer>(platform, *c);
  if (auto* c = dynamic_cast<tk::TLabel*>(&control))
    return std::make_unique<LabelPeer>(platform, *c);
  if (auto* c = dynamic_cast<tk::TImage*>(&control))
    return std::make_unique<ImagePeer>(platform, *c);
  if (auto* c = dynamic_cast<tk::TBevel*>(&control))
    return std::make_unique<BevelPeer>(platform, *c);
  if (auto* c = dynamic_cast<tk::TSpeedButton*>(&control))
    return std::make_unique<SpeedButtonPeer>(platform, *c);
  return std::make_unique<ContainerPeer>(platform, control);
}

}  // namespace kx::desktop
