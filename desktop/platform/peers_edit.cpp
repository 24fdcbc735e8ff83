// Peers of text fields: edits, amount edits, edits with a button, memos and combo boxes
// (the host's account-set chooser included). The model keeps the text, the caret and the
// selection; a widget shows them and hands keys, clicks and caret moves back.
#include <QAbstractItemView>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStandardItemModel>
#include <QStylePainter>
#include <QTextBlock>
#include <QTimer>
#include <QToolButton>
#include <functional>

#include "desktop/platform/convert.h"
#include "desktop/platform/peers.h"
#include "desktop/platform/qt_platform.h"
#include "host/combobook.h"
#include "host/kxcontrols.h"
#include "toolkit/numedit.h"
#include "toolkit/stdctrls.h"

namespace kx::desktop {

namespace {

// ---------------------------------------------------------------- single-line edits

class EditPeer : public Peer<> {
 public:
  // An edit with a button gets a box holding field and button; any other edit is the bare field.
  // Either way line_ is the text field, so the rest of the class need not tell them apart.
  EditPeer(QtPlatform& platform, tk::TCustomEdit& edit) : Peer(platform, edit) {
    line_ = new QLineEdit;
    if (auto* combo = dynamic_cast<tk::TComboEdit*>(&edit)) {
      auto* box = new QWidget;
      auto* layout = new QHBoxLayout(box);
      layout->setContentsMargins(0, 0, 0, 0);
      layout->setSpacing(0);
      layout->addWidget(line_);
      button_ = new QToolButton;
      button_->setText(QStringLiteral("…"));
      layout->addWidget(button_);
      // Focus given to the box lands in the text field.
      box->setFocusProxy(line_);
      SetWidget(box);
      QObject::connect(button_, &QToolButton::clicked, Context(),
                       [combo] { combo->ClickButton(); });
    } else {
      SetWidget(line_);
    }
    // Qt reports caret moves and selection changes through separate signals; one handler reads
    // both from the field, so it does not matter which arrives first.
    auto sync = [this] { SelectionMoved(); };
    QObject::connect(line_, &QLineEdit::cursorPositionChanged, Context(), sync);
    QObject::connect(line_, &QLineEdit::selectionChanged, Context(), sync);
  }

 protected:
  tk::TCustomEdit& Edit() const { return static_cast<tk::TCustomEdit&>(Control()); }
  bool FocusOnClick() const override { return true; }

  // The caret and selection positions in ApplyText are counted in this string, not in the raw
  // text.
  QString Shown() const {
    if (auto* amount = dynamic_cast<const tk::TCurrencyEdit*>(&Edit()))
      return ToQ(amount->DisplayText());
    return ToQ(Edit().Text());
  }

  void PullOwn() override {
    ApplyText();
    Apply(tk::Aspect::ReadOnly);
    Apply(tk::Aspect::Alignment);
    Apply(tk::Aspect::Style);
  }

  void Apply(tk::Aspect aspect) override {
    switch (aspect) {
      case tk::Aspect::Text:
      case tk::Aspect::Format:
      case tk::Aspect::Selection:
        ApplyText();
        break;
      case tk::Aspect::Focus:
        // An amount edit shows its plain number while it has the focus.
        ApplyText();
        WidgetPeer::Apply(aspect);
        break;
      case tk::Aspect::ReadOnly:
        line_->setReadOnly(Edit().ReadOnly());
        break;
      case tk::Aspect::Alignment:
        if (auto* amount = dynamic_cast<tk::TCurrencyEdit*>(&Edit()))
          line_->setAlignment(ToQAlignment(amount->Alignment()) | Qt::AlignVCenter);
        break;
      case tk::Aspect::Style:
        line_->setFrame(Edit().BorderStyle() != tk::bsNone);
        // The model's character only switches masking on; Qt draws the mask character of its own
        // style.
        line_->setEchoMode(Edit().PasswordChar() != 0 ? QLineEdit::Password : QLineEdit::Normal);
        if (button_) {
          if (auto* combo = dynamic_cast<tk::TComboEdit*>(&Edit())) {
            button_->setFixedWidth(combo->ButtonWidth());
            button_->setEnabled(combo->ButtonEnabled());
            button_->setToolTip(ToQ(combo->ButtonHint()));
          }
        }
        break;
      case tk::Aspect::Enabled:
        // The base goes first, and the button then gets its own state, since ButtonEnabled may
        // differ from that of the field.
        WidgetPeer::Apply(aspect);
        if (auto* combo = dynamic_cast<tk::TComboEdit*>(&Edit()); combo && button_)
          button_->setEnabled(combo->ButtonEnabled());
        break;
      default:
        WidgetPeer::Apply(aspect);
        break;
    }
  }

  void ApplyColor() override { Paint(*line_, QPalette::Base, QPalette::Text, false); }

  // Writes text, caret and selection from the model into the field. The flag is needed because
  // setText and the caret calls raise the signals that lead to SelectionMoved, which would write
  // half-finished positions back to the model.
  void ApplyText() {
    const bool was = applying_;
    applying_ = true;
    const QString text = Shown();
    // setText moves the caret to the end and drops the undo history, so it runs only for a real
    // change.
    if (line_->text() != text) line_->setText(text);
    // The model counts code points, QString counts UTF-16 units. If the second character of three
    // needs a surrogate pair, model position 2 is index 3 in the field.
    const int start = Utf16Index(text, Edit().SelStart());
    const int end = Utf16Index(text, Edit().SelStart() + Edit().SelLength());
    if (end > start)
      line_->setSelection(start, end - start);
    else
      line_->setCursorPosition(start);
    applying_ = was;
  }

  // A person moved the caret or selected with the mouse in the focused field.
  void SelectionMoved() {
    if (applying_) return;
    auto* win = static_cast<tk::TWinControl*>(&Edit());
    // Caret changes in a field that is not focused in the model are not a person's doing and stay
    // out of it.
    if (!win->Focused()) return;
    const QString text = line_->text();
    int start = line_->cursorPosition(), length = 0;
    if (line_->hasSelectedText()) {
      start = line_->selectionStart();
      length = line_->selectedText().size();
    }
    // Both ends are converted and then subtracted, because a length alone cannot be converted. For
    // a letter, a surrogate pair and a letter, selecting the last two gives start 1 and length 3
    // in Qt, but from 1 and count 2 in the model.
    const int from = CodePointIndex(text, start);
    const int count = CodePointIndex(text, start + length) - from;
    // Both numbers were taken before the model is written, so a refresh it causes between the two
    // calls cannot alter them. Resetting to false is enough, as the handler returns early when the
    // flag is already set.
    applying_ = true;
    Edit().SetSelStart(from);
    Edit().SetSelLength(count);
    applying_ = false;
  }

  bool MousePressed(QMouseEvent& event, QWidget& target) override {
    // Presses on the button stay with Qt, whose clicked signal leads to ClickButton.
    if (button_ && button_->isAncestorOf(&target)) return false;
    if (&target == button_) return false;
    // The first click gives the focus the model's way; later ones place the caret.
    return WidgetPeer::MousePressed(event, target);
  }

  QLineEdit* line_ = nullptr;
  QToolButton* button_ = nullptr;
};

// ---------------------------------------------------------------- memos

// The model joins lines with CR LF; the widget with one paragraph break.
int ShownPosition(const std::u32string& model, int position) {
  // Counts every character except a CR directly before an LF; a lone CR counts. In "ab\r\ncd",
  // model position 4, before the c, is shown position 3. Position 3, between CR and LF, gives 2,
  // the end of the first line. A position past the end counts the whole text.
  int shown = 0;
  for (int i = 0; i < position && i < static_cast<int>(model.size()); ++i)
    if (!(model[static_cast<size_t>(i)] == U'\r' && i + 1 < static_cast<int>(model.size()) &&
          model[static_cast<size_t>(i) + 1] == U'\n'))
      ++shown;
  return shown;
}

int ModelPosition(const std::u32string& model, int shown) {
  // The reverse of ShownPosition. In "ab\r\ncd", shown 3 gives 4, and shown 2 gives 2, before the
  // CR. The result never falls between CR and LF, because a skipped CR does not raise the count
  // and the loop goes on to the LF. A position past the end gives the model's length.
  int i = 0;
  for (int seen = 0; i < static_cast<int>(model.size()) && seen < shown; ++i)
    if (!(model[static_cast<size_t>(i)] == U'\r' && i + 1 < static_cast<int>(model.size()) &&
          model[static_cast<size_t>(i) + 1] == U'\n'))
      ++seen;
  return i;
}

class MemoPeer : public Peer<> {
 public:
  MemoPeer(QtPlatform& platform, tk::TCustomMemo& memo) : Peer(platform, memo) {
    view_ = new QPlainTextEdit;
    SetWidget(view_);
    QObject::connect(view_, &QPlainTextEdit::cursorPositionChanged, Context(),
                     [this] { SelectionMoved(); });
  }

 protected:
  tk::TCustomMemo& Memo() const { return static_cast<tk::TCustomMemo&>(Control()); }
  bool FocusOnClick() const override { return true; }
  void PullOwn() override {
    ApplyText();
    Apply(tk::Aspect::ReadOnly);
    Apply(tk::Aspect::Alignment);
    Apply(tk::Aspect::Style);
  }
  void Apply(tk::Aspect aspect) override {
    switch (aspect) {
      case tk::Aspect::Text:
      case tk::Aspect::Items:
      case tk::Aspect::Selection:
        ApplyText();
        break;
      case tk::Aspect::ReadOnly:
        view_->setReadOnly(Memo().ReadOnly());
        break;
      case tk::Aspect::Alignment:
        view_->setLineWrapMode(Memo().WordWrap() ? QPlainTextEdit::WidgetWidth
                                                 : QPlainTextEdit::NoWrap);
        break;
      case tk::Aspect::Style: {
        // A bar the model asks for is always visible; the other appears when needed. With
        // ssVertical the vertical bar stays and the horizontal one comes and goes.
        const tk::TScrollStyle s = Memo().ScrollBars();
        view_->setVerticalScrollBarPolicy(
            s == tk::ssVertical || s == tk::ssBoth ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
        view_->setHorizontalScrollBarPolicy(s == tk::ssHorizontal || s == tk::ssBoth
                                                ? Qt::ScrollBarAlwaysOn
                                                : Qt::ScrollBarAsNeeded);
        break;
      }
      default:
        WidgetPeer::Apply(aspect);
        break;
    }
  }
  void ApplyColor() override { Paint(*view_, QPalette::Base, QPalette::Text, false); }

  void ApplyText() {
    const bool was = applying_;
    applying_ = true;
    QString text = ToQ(Memo().Text());
    // toPlainText separates paragraphs with a bare LF. Without this step a text of several lines
    // would differ on every call and be set anew, losing the undo history.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (view_->toPlainText() != text) view_->setPlainText(text);
    const std::u32string model = tk::Utf8ToUtf32(Memo().Text());
    // Positions take two steps: ShownPosition drops the CRs using the model's text, then
    // Utf16Index converts code points to Qt's units using the shown text.
    const int start = Utf16Index(text, ShownPosition(model, Memo().SelStart()));
    const int end = Utf16Index(text, ShownPosition(model, Memo().SelStart() + Memo().SelLength()));
    // textCursor returns a copy, so nothing moves until setTextCursor. The anchor is placed at the
    // start and the caret at the end of the selection.
    QTextCursor cursor = view_->textCursor();
    cursor.setPosition(start);
    if (end > start) cursor.setPosition(end, QTextCursor::KeepAnchor);
    view_->setTextCursor(cursor);
    applying_ = was;
  }

  // Runs ApplyText's two conversions backwards. Without a selection both ends are equal and the
  // length is 0. In "ab\r\ncd", selecting from b through c covers 1 to 4 in the widget and 1 to 5
  // in the model, so the length becomes 4: the line break counts twice there.
  void SelectionMoved() {
    if (applying_ || !static_cast<tk::TWinControl&>(Memo()).Focused()) return;
    const QString text = view_->toPlainText();
    const QTextCursor cursor = view_->textCursor();
    const std::u32string model = tk::Utf8ToUtf32(Memo().Text());
    const int from = ModelPosition(model, CodePointIndex(text, cursor.selectionStart()));
    const int to = ModelPosition(model, CodePointIndex(text, cursor.selectionEnd()));
    applying_ = true;
    Memo().SetSelStart(from);
    Memo().SetSelLength(to - from);
    applying_ = false;
  }

  QPlainTextEdit* view_ = nullptr;
};

// ---------------------------------------------------------------- combo boxes

// A combo box whose list opens and closes through the model, and which shows the model's
// text when it has no edit part (the account-set chooser shows several labels at once).
class ComboWidget : public QComboBox {
 public:
  std::function<void()> on_show;
  std::function<void()> on_hide;
  std::function<QString()> shown_text;
  // True only while OpenList or CloseList runs, so that showing or hiding on the model's behalf is
  // not reported back to it as a person's act.
  bool model_driven = false;

  // When Qt wants to open the list, on_show asks the model instead; the popup appears only if that
  // leads to OpenList.
  void showPopup() override {
    if (on_show && !model_driven)
      on_show();
    else
      QComboBox::showPopup();
  }
  // Hiding always happens first, and the model hears of it afterwards.
  void hidePopup() override {
    QComboBox::hidePopup();
    if (on_hide && !model_driven) on_hide();
  }
  void OpenList() {
    model_driven = true;
    // The qualified call goes past the override above, which would hand the request to on_show.
    QComboBox::showPopup();
    model_driven = false;
  }
  void CloseList() {
    model_driven = true;
    QComboBox::hidePopup();
    model_driven = false;
  }

 protected:
  // An editable box leaves its text to the line edit; only a box without one is painted here.
  void paintEvent(QPaintEvent* event) override {
    if (isEditable() || !shown_text) {
      QComboBox::paintEvent(event);
      return;
    }
    // Drawn as a field with a drop-down button, in the field colour the model holds (a
    // read-only list turns grey like every other read-only field).
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // Makes the style draw an entry field with a button instead of a push button. Text and icon
    // are emptied because the model's text is drawn below.
    option.editable = true;
    option.currentText.clear();
    option.currentIcon = QIcon();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    const QRect field =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
    // The insets of 2 and 1 match the width given to elidedText: a field 100 wide leaves 97 for
    // the text, and longer text ends in an ellipsis.
    painter.drawText(field.adjusted(2, 0, -1, 0),
                     Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                     fontMetrics().elidedText(shown_text(), Qt::ElideRight, field.width() - 3));
  }
};

// Keeps a multiple-choice list open while a person ticks its entries.
class TickFilter : public QObject {
 public:
  explicit TickFilter(std::function<bool(QPoint)> tick) : tick_(std::move(tick)) {}

 protected:
  // Only the left release is taken. Once tick_ returns true the event goes no further, so Qt
  // neither chooses the entry nor closes the list.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonRelease) {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() == Qt::LeftButton) return tick_(mouse->position().toPoint());
    }
    return false;
  }

 private:
  std::function<bool(QPoint)> tick_;
};

// The model decides whether the list is open. A person's attempt runs through showPopup, on_show
// and PersonOpens to the model's DropDown; a choice comes back through activated, or through the
// tick filter in a multiple-choice list.
class ComboPeer : public Peer<> {
 public:
  ComboPeer(QtPlatform& platform, tk::TComboBox& combo) : Peer(platform, combo) {
    combo_ = new ComboWidget;
    // Items() casts the box's model to this type without a check, so it has to stay a
    // QStandardItemModel.
    combo_->setModel(new QStandardItemModel(combo_));
    // Enter in the edit part would otherwise add the typed text as a list entry; the entries are
    // the model's.
    combo_->setInsertPolicy(QComboBox::NoInsert);
    // Null for an ordinary combo box, which then has no ticks and no edit button.
    book_ = dynamic_cast<kx::host::TkxComboBook*>(&combo);
    if (book_ && book_->ShowEditButton()) {
      auto* box = new QWidget;
      auto* layout = new QHBoxLayout(box);
      layout->setContentsMargins(0, 0, 0, 0);
      layout->setSpacing(1);
      layout->addWidget(combo_, 1);
      edit_button_ = new QToolButton;
      edit_button_->setText(QStringLiteral("…"));
      layout->addWidget(edit_button_);
      box->setFocusProxy(combo_);
      SetWidget(box);
      QObject::connect(edit_button_, &QToolButton::clicked, Context(),
                       [this] { book_->ClickEditButton(); });
    } else {
      SetWidget(combo_);
    }
    combo_->on_show = [this] { PersonOpens(); };
    combo_->on_hide = [this] {
      // When a choice follows, the model closes the list itself; otherwise a person
      // dismissed it.
      QTimer::singleShot(0, Context(), [this] {
        // Waiting one turn of the event loop lets a following activated signal run first. After a
        // choice the model is then already closed and CloseUp is not called.
        if (Combo().DroppedDown()) Combo().CloseUp();
      });
    };
    combo_->shown_text = [this] { return ToQ(Combo().Text()); };
    QObject::connect(combo_, QOverload<int>::of(&QComboBox::activated), Context(),
                     [this](int index) {
                       // activated comes from a person's choice, not from setCurrentIndex. In a
                       // multiple-choice list the entries are ticked through the filter instead.
                       if (applying_ || Multi()) return;
                       Combo().ChooseItem(index);
                       // Shows the item the model settled on, which need not be the one clicked.
                       ChangedAspect(tk::Aspect::ItemIndex);
                     });
  }

 protected:
  tk::TComboBox& Combo() const { return static_cast<tk::TComboBox&>(Control()); }
  bool Multi() const { return book_ && book_->MultiSelect(); }
  bool FocusOnClick() const override { return true; }
  QStandardItemModel& Items() const { return *static_cast<QStandardItemModel*>(combo_->model()); }

  void PersonOpens() {
    // The model may refuse to open, or be closed again by the time DropDown returns; in both cases
    // the popup stays shut.
    if (!Combo().DropDown()) return;
    if (!Combo().DroppedDown()) return;
    // The DroppedDown aspect may already have opened the list during DropDown, so its visibility
    // is checked first.
    if (!combo_->view()->isVisible()) combo_->OpenList();
    // Installed once, on the first opening of a multiple-choice list, and kept for later ones. Qt
    // runs the filter installed last first, so this one sees the release before the combo box's
    // own handling.
    if (Multi() && !tick_filter_) {
      tick_filter_ = new TickFilter([this](QPoint at) {
        const QModelIndex index = combo_->view()->indexAt(at);
        // A release beside the entries is consumed too, which keeps the list open.
        if (!index.isValid()) return true;
        book_->CheckItem(index.row(), !book_->ItemChecked(index.row()));
        return true;
      });
      tick_filter_->setParent(combo_);
      combo_->view()->viewport()->installEventFilter(tick_filter_);
    }
  }

  void PullOwn() override {
    ApplyItems();
    ApplyText();
    Apply(tk::Aspect::Style);
  }

  void Apply(tk::Aspect aspect) override {
    switch (aspect) {
      case tk::Aspect::Items:
        // Refilling disturbs Qt's current entry, since Qt may pick row 0 when an empty box gets
        // rows; ApplyText must follow to restore the model's index and text.
        ApplyItems();
        ApplyText();
        break;
      case tk::Aspect::ItemIndex:
      case tk::Aspect::Text:
      case tk::Aspect::Selection:
        ApplyChecks();
        ApplyText();
        break;
      case tk::Aspect::Style:
        combo_->setEditable(Combo().HasEditPart());
        // setEditable may just have created the line edit, so focus handling and font have to be
        // applied to it here.
        if (combo_->lineEdit()) {
          NoFocusTree(*combo_);
          combo_->lineEdit()->setFont(combo_->font());
        }
        ApplyItems();
        ApplyText();
        break;
      case tk::Aspect::DroppedDown:
        // Acts only if popup and model disagree, so a notice about a state already reached does
        // nothing.
        if (Combo().DroppedDown() && !combo_->view()->isVisible())
          combo_->OpenList();
        else if (!Combo().DroppedDown() && combo_->view()->isVisible())
          combo_->CloseList();
        break;
      case tk::Aspect::ReadOnly:
        ApplyColor();
        break;
      default:
        WidgetPeer::Apply(aspect);
        break;
    }
  }

  void ApplyColor() override {
    Paint(*combo_, QPalette::Base, QPalette::Text, false);
    Paint(*combo_, QPalette::Button, QPalette::ButtonText, false);
  }

  void ApplyItems() {
    const bool was = applying_;
    applying_ = true;
    QStandardItemModel& model = Items();
    model.clear();
    const tk::TStrings& items = Combo().Items();
    for (int i = 0; i < items.Count(); ++i) {
      auto* item = new QStandardItem(ToQ(items[i]));
      // Entries are neither editable nor checkable by Qt itself; the ticks are only data that
      // ApplyChecks writes from the model.
      item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
      model.appendRow(item);
    }
    // At least one row stays visible: a DropDownCount of 0 or -3 gives 1.
    combo_->setMaxVisibleItems(std::max(1, Combo().DropDownCount()));
    applying_ = was;
  }

  // Row i of the list is item i of the chooser. Setting an empty value removes the tick box
  // altogether, whereas Unchecked would draw an empty one.
  void ApplyChecks() {
    if (!book_) return;
    QStandardItemModel& model = Items();
    for (int i = 0; i < model.rowCount(); ++i) {
      QStandardItem* item = model.item(i);
      if (Multi())
        item->setData(book_->ItemChecked(i) ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
      else
        item->setData(QVariant(), Qt::CheckStateRole);
    }
  }

  void ApplyText() {
    const bool was = applying_;
    applying_ = true;
    // The index goes first because Qt copies the current entry into the line edit, and the model's
    // text must have the last word. A multiple-choice list has no single current entry, hence -1.
    combo_->setCurrentIndex(Multi() ? -1 : Combo().ItemIndex());
    if (QLineEdit* line = combo_->lineEdit()) {
      const QString text = ToQ(Combo().Text());
      if (line->text() != text) line->setText(text);
      const int start = Utf16Index(text, Combo().SelStart());
      const int end = Utf16Index(text, Combo().SelStart() + Combo().SelLength());
      if (end > start)
        line->setSelection(start, end - start);
      else
        line->setCursorPosition(start);
    }
    // A box without an edit part paints the model's text itself, and Qt cannot know that this text
    // has changed.
    combo_->update();
    applying_ = was;
  }

  bool MousePressed(QMouseEvent& event, QWidget& target) override {
    if (edit_button_ && &target == edit_button_) return false;
    if (event.button() != Qt::LeftButton) return false;
    // Only a left press in the edit part is treated like one in a text field.
    if (combo_->isEditable() && combo_->lineEdit() && combo_->lineEdit()->isAncestorOf(&target))
      return WidgetPeer::MousePressed(event, target);
    // The list opens through the model (showPopup); Qt delivers the press to the combo.
    return false;
  }

  ComboWidget* combo_ = nullptr;
  QToolButton* edit_button_ = nullptr;
  kx::host::TkxComboBook* book_ = nullptr;
  // Null until a multiple-choice list is first opened; combo_ is its parent and deletes it.
  TickFilter* tick_filter_ = nullptr;
};

}  // namespace

// The first matching cast wins, so a control that fits several of these kinds gets the earlier
// peer, and the general TCustomEdit test has to stay last. Null lets MakePeer go on to the
// standard family.
std::unique_ptr<tk::ControlPeer> MakeEditPeer(QtPlatform& platform, tk::TControl& control) {
  if (auto* c = dynamic_cast<tk::TComboBox*>(&control))
    return std::make_unique<ComboPeer>(platform, *c);
  if (auto* c = dynamic_cast<tk::TCustomMemo*>(&control))
    return std::make_unique<MemoPeer>(platform, *c);
  if (auto* c = dynamic_cast<tk::TCustomEdit*>(&control))
    return std::make_unique<EditPeer>(platform, *c);
  return nullptr;
}

}  // namespace kx::desktop
