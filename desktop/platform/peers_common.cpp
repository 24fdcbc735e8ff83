// Peers of the common controls: tool bars and their buttons, tree views, date pickers and
// month calendars.
#include <QCalendarWidget>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>
#include <QStyleOptionToolButton>
#include <QToolButton>
#include <QTreeWidget>
#include <unordered_map>

#include "desktop/platform/convert.h"
#include "desktop/platform/peers.h"
#include "desktop/platform/qt_platform.h"
#include "host/kxcontrols.h"
#include "toolkit/comctrls.h"
#include "toolkit/imglist.h"

namespace kx::desktop {

namespace {

// Only the year, month and day cross over; whatever else the value holds is not carried.
QDate ToQDate(kx::data::DateTime value) {
  const kx::data::Ymd ymd = value.ToYmd();
  return QDate(ymd.year, ymd.month, ymd.day);
}

// An invalid QDate reports 0 for year, month and day, so callers pass only dates that came from a
// calendar click.
kx::data::DateTime FromQDate(QDate date) {
  return kx::data::DateTime::FromYmd(date.year(), date.month(), date.day());
}

// ---------------------------------------------------------------- tool bars

class ToolBarPeer : public Peer<> {
 public:
  ToolBarPeer(QtPlatform& platform, tk::TToolBar& bar) : Peer(platform, bar) {
    SetWidget(new QWidget);
  }

 protected:
  void Apply(tk::Aspect aspect) override {
    WidgetPeer::Apply(aspect);
    // The base handles the aspect for the bar's own widget first, then the change is passed on to
    // the buttons.
    if (aspect == tk::Aspect::Images || aspect == tk::Aspect::Style) {
      // Buttons take their pictures and captions from the bar.
      auto& bar = static_cast<tk::TToolBar&>(Control());
      // A button without a peer is skipped. Images is sent even for a Style change, because
      // ToolButtonPeer answers both with Restyle, which rereads the whole look from the model.
      for (int i = 0; i < bar.ButtonCount(); ++i)
        if (WidgetPeer* peer = Of(bar.Buttons(i))) peer->ChangedAspect(tk::Aspect::Images);
    }
  }
};

// A tool button that draws its separators as an etched line.
class ToolButtonWidget : public QToolButton {
 public:
  // Set by Restyle from the button's style; painting and the click handler both go by it.
  bool separator = false;

 protected:
  void paintEvent(QPaintEvent* event) override {
    if (!separator) {
      QToolButton::paintEvent(event);
      return;
    }
    QPainter p(this);
    // Two adjacent lines, dark then white, look like a groove. In a widget 8 wide and 22 high, x
    // is 4: the shadow runs down column 3 and the white down column 4, both from row 2 to row 19,
    // leaving two rows free at each end.
    const int x = width() / 2;
    p.setPen(ToQColor(tk::clBtnShadow));
    p.drawLine(x - 1, 2, x - 1, height() - 3);
    p.setPen(Qt::white);
    p.drawLine(x, 2, x, height() - 3);
  }
};

// Shows one button of a bar. Nearly all of its look depends on the bar as well as the button, so
// each relevant aspect ends in Restyle instead of changing a single property.
class ToolButtonPeer : public Peer<> {
 public:
  ToolButtonPeer(QtPlatform& platform, tk::TToolButton& button) : Peer(platform, button) {
    view_ = new ToolButtonWidget;
    SetWidget(view_);
    QObject::connect(view_, &QToolButton::clicked, Context(), [this] {
      if (applying_ || view_->separator) return;
      Control().Click();
      // Qt has already flipped a checkable button when clicked arrives. Applying Checked puts back
      // what the model says: if a pressed button stays Down after Click, the widget is checked
      // again.
      ChangedAspect(tk::Aspect::Checked);
    });
  }

 protected:
  tk::TToolButton& Button() const { return static_cast<tk::TToolButton&>(Control()); }
  void PullOwn() override { Restyle(); }
  void Apply(tk::Aspect aspect) override {
    switch (aspect) {
      case tk::Aspect::Text:
      case tk::Aspect::Caption:
      case tk::Aspect::Style:
      case tk::Aspect::Images:
      case tk::Aspect::Picture:
      case tk::Aspect::Checked:
        Restyle();
        break;
      default:
        WidgetPeer::Apply(aspect);
        break;
    }
  }
  void ApplyColor() override { Paint(*view_, QPalette::Button, QPalette::ButtonText, false); }

  // Computes the look from scratch and copes with a button that has no bar: no captions, no
  // picture, and a raised edge only under the mouse.
  void Restyle() {
    const tk::TToolBar* bar = Button().ToolBar();
    const tk::TToolButtonStyle style = Button().Style();
    view_->separator = style == tk::tbsSeparator || style == tk::tbsDivider;
    const bool captions = bar && bar->ShowCaptions();
    const QPixmap image = ListImage(bar ? bar->Images() : nullptr, Button().ImageIndex());
    view_->setText(view_->separator ? QString() : ToQ(Button().Caption()));
    view_->setIcon(image.isNull() ? QIcon() : QIcon(image));
    if (bar && bar->Images())
      view_->setIconSize(QSize(bar->Images()->Width(), bar->Images()->Height()));
    // Without captions the button is icon-only, even if it has no picture. With captions, a
    // picture puts the text beside it (List) or under it, and a missing picture leaves the text
    // alone.
    Qt::ToolButtonStyle look = Qt::ToolButtonIconOnly;
    if (captions) look = bar->List() ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonTextUnderIcon;
    if (image.isNull() && captions) look = Qt::ToolButtonTextOnly;
    view_->setToolButtonStyle(look);
    view_->setAutoRaise(!bar || bar->Flat());
    // Qt ignores setChecked on a button that is not checkable, so this must come first. A button
    // of another style becomes checkable while it is Down, so that it can be drawn pressed.
    view_->setCheckable(style == tk::tbsCheck || Button().Down());
    view_->setChecked(Button().Down());
    view_->update();
  }

  // The arrow takes the rightmost strip: in a button 36 wide, a press at x above 23 goes to
  // ClickArrow and is consumed. Returning false leaves the press to Qt, which later raises
  // clicked.
  bool MousePressed(QMouseEvent& event, QWidget&) override {
    // The arrow part of a drop-down button opens its menu.
    if (event.button() == Qt::LeftButton && Button().Style() == tk::tbsDropDown &&
        event.position().x() > view_->width() - 13) {
      Button().ClickArrow();
      return true;
    }
    return false;
  }

  ToolButtonWidget* view_ = nullptr;
};

// ---------------------------------------------------------------- tree views

class TreeViewPeerImpl : public Peer<tk::TreeViewPeer> {
 public:
  TreeViewPeerImpl(QtPlatform& platform, tk::TTreeView& tree)
      : Peer<tk::TreeViewPeer>(platform, tree) {
    view_ = new QTreeWidget;
    view_->setHeaderHidden(true);
    view_->setColumnCount(1);
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    // Expansion belongs to the model (ToggleNode, DblClickNode); Qt must not open or close rows by
    // itself.
    view_->setExpandsOnDoubleClick(false);
    // Qt then measures one row and uses its height for all, which holds because UpdateItem gives
    // every item the same ItemHeight.
    view_->setUniformRowHeights(true);
    SetWidget(view_);
  }

  // Adds a node together with its subtree. A node that already has an item is left alone, so a
  // repeated notice adds nothing. Index() serves as the row among the siblings, and Qt ignores a
  // row past the end, so siblings have to be added in ascending order, as the loop here and
  // Rebuild do.
  void NodeInserted(tk::TTreeNode& node) override {
    if (items_.count(&node)) return;
    QTreeWidgetItem* item = MakeItem(node);
    if (tk::TTreeNode* parent = node.Parent()) {
      auto it = items_.find(parent);
      if (it == items_.end()) {
        Rebuild();
        return;
      }
      it->second->insertChild(node.Index(), item);
    } else {
      view_->insertTopLevelItem(node.Index(), item);
    }
    // The children go in before the node is updated, so its expanded state is applied with its
    // rows present.
    for (int i = 0; i < node.Count(); ++i) NodeInserted(*node.Item(i));
    UpdateItem(node);
  }

  void NodeDeleting(tk::TTreeNode& node) override {
    auto it = items_.find(&node);
    if (it == items_.end()) return;
    QTreeWidgetItem* item = it->second;
    // Deleting the item also deletes its child items, so the map must lose the whole subtree, not
    // just this node. Forget walks the model's children and therefore needs the node still intact.
    Forget(node);
    delete item;
  }

  // Whatever the aspect, the whole row is written again. The old flag is restored rather than
  // cleared, so the call can be nested in another update.
  void NodeChanged(tk::TTreeNode& node, tk::Aspect) override {
    const bool was = applying_;
    applying_ = true;
    UpdateItem(node);
    applying_ = was;
  }

 protected:
  tk::TTreeView& Tree() const { return static_cast<tk::TTreeView&>(Control()); }
  bool FocusOnClick() const override { return true; }

  void PullOwn() override {
    Apply(tk::Aspect::Style);
    Rebuild();
  }

  void Apply(tk::Aspect aspect) override {
    switch (aspect) {
      case tk::Aspect::Nodes:
        Rebuild();
        break;
      case tk::Aspect::Images:
        // The icon size is set before the rows get their new pictures.
        ApplyIconSize();
        for (auto& [node, item] : items_) UpdateItem(*node);
        break;
      case tk::Aspect::ItemIndex:
        ApplySelection();
        break;
      case tk::Aspect::Style:
      case tk::Aspect::ReadOnly:
        // Top-level rows get expand buttons only if the tree wants both the root level and buttons
        // shown.
        view_->setRootIsDecorated(Tree().ShowRoot() && Tree().ShowButtons());
        view_->setIndentation(Tree().Indent());
        view_->setAllColumnsShowFocus(Tree().RowSelect());
        ApplyIconSize();
        for (auto& [node, item] : items_) UpdateItem(*node);
        break;
      default:
        WidgetPeer::Apply(aspect);
        break;
    }
  }
  void ApplyColor() override { Paint(*view_, QPalette::Base, QPalette::Text, false); }

  void ApplyIconSize() {
    if (const tk::TImageList* images = Tree().Images())
      view_->setIconSize(QSize(images->Width(), images->Height()));
  }

  // Links node and item both ways: the map leads from node to item, the UserRole pointer from a
  // clicked item back to its node. The caller still has to insert the item into the view.
  QTreeWidgetItem* MakeItem(tk::TTreeNode& node) {
    auto* item = new QTreeWidgetItem;
    item->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<void*>(&node)));
    items_[&node] = item;
    return item;
  }

  void Forget(tk::TTreeNode& node) {
    items_.erase(&node);
    for (int i = 0; i < node.Count(); ++i) Forget(*node.Item(i));
  }

  void UpdateItem(tk::TTreeNode& node) {
    auto it = items_.find(&node);
    if (it == items_.end()) return;
    QTreeWidgetItem* item = it->second;
    item->setText(0, ToQ(node.Text()));
    // With ImageIndex 2 and SelectedIndex 5, the node shows picture 5 while selected and 2
    // otherwise. A negative SelectedIndex means there is no separate picture, so 2 stays.
    const int image =
        node.Selected() && node.SelectedIndex() >= 0 ? node.SelectedIndex() : node.ImageIndex();
    const QPixmap pixmap = ListImage(Tree().Images(), image);
    item->setIcon(0, pixmap.isNull() ? QIcon() : QIcon(pixmap));
    item->setSizeHint(0, QSize(0, Tree().ItemHeight()));
    // HasChildren decides, not the number of child items, so a node can offer its expand button
    // before any child has been added.
    item->setChildIndicatorPolicy(node.HasChildren()
                                      ? QTreeWidgetItem::ShowIndicator
                                      : QTreeWidgetItem::DontShowIndicatorWhenChildless);
    // Rows are updated in bulk after many changes; the comparison spares the view needless
    // expansion work.
    if (item->isExpanded() != node.Expanded()) item->setExpanded(node.Expanded());
  }

  void Rebuild() {
    const bool was = applying_;
    applying_ = true;
    // This deletes the items, so the map has to be emptied right after; stale entries would make
    // NodeInserted skip those nodes and leave the tree bare.
    view_->clear();
    items_.clear();
    tk::TTreeNodes& nodes = Tree().Items();
    for (int i = 0; i < nodes.RootCount(); ++i) NodeInserted(*nodes.Root(i));
    // NodeInserted has already updated each node once, while the tree was still growing; this pass
    // repeats it with all rows in place.
    for (auto& [node, item] : items_) UpdateItem(*node);
    ApplySelection();
    applying_ = was;
  }

  void ApplySelection() {
    tk::TTreeNode* selected = Tree().Selected();
    // With no selected node, or one that has no item, the current item is cleared.
    auto it = selected ? items_.find(selected) : items_.end();
    view_->setCurrentItem(it == items_.end() ? nullptr : it->second);
    // The selected image differs from the plain one.
    for (auto& [node, item] : items_) UpdateItem(*node);
  }

  // Returns null below the last row, where there is no item.
  tk::TTreeNode* NodeAt(QPoint at) const {
    QTreeWidgetItem* item = view_->itemAt(at);
    return item ? static_cast<tk::TTreeNode*>(item->data(0, Qt::UserRole).value<void*>()) : nullptr;
  }

  // The press is turned into a model call and consumed, so Qt does not select or expand by itself.
  // Scroll bars and other parts outside the viewport go to the base.
  bool MousePressed(QMouseEvent& event, QWidget& target) override {
    if (&target != view_->viewport()) return WidgetPeer::MousePressed(event, target);
    const QPoint at = event.position().toPoint();
    tk::TTreeNode* node = NodeAt(at);
    // Other buttons never change the selection here. A right press is consumed everywhere, a
    // middle press only over a node.
    if (event.button() != Qt::LeftButton)
      return node != nullptr || event.button() == Qt::RightButton;
    if (node == nullptr) {
      WidgetPeer::MousePressed(event, target);
      return true;
    }
    // With an indent of 19 and expand buttons at the root, a child of a root node starts at x 38:
    // a press at 25 toggles it if it has children, and otherwise chooses it.
    QTreeWidgetItem* item = items_.at(node);
    // Left of the item's text and picture lies its expand button.
    if (at.x() < view_->visualItemRect(item).left() && node->HasChildren())
      Tree().ToggleNode(node);
    else
      Tree().ChooseNode(node);
    return true;
  }
  // A left double click on empty space is consumed too, without reaching the model.
  bool MouseDoubleClicked(QMouseEvent& event, QWidget& target) override {
    if (&target != view_->viewport() || event.button() != Qt::LeftButton) return false;
    if (tk::TTreeNode* node = NodeAt(event.position().toPoint())) Tree().DblClickNode(node);
    return true;
  }

  QTreeWidget* view_ = nullptr;
  // One entry for each node that has an item. The map owns neither side; the view deletes the
  // items it holds.
  std::unordered_map<tk::TTreeNode*, QTreeWidgetItem*> items_;
};

// ---------------------------------------------------------------- date pickers

// The picker's frame: a field panel in the field colour, like a line edit's.
class PickerBox : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    QStyleOptionFrame frame;
    frame.initFrom(this);
    // Qt's common style draws the panel's frame only if the line width is above zero.
    frame.lineWidth = 1;
    frame.midLineWidth = 0;
    frame.state |= QStyle::State_Sunken;
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &frame, &p, this);
  }
};

// Tick box, text and arrow in one frame. The text field is always read-only: the date changes only
// through the calendar popup or the tick box, and PullText then shows what the model holds.
class DatePickerPeer : public Peer<> {
 public:
  DatePickerPeer(QtPlatform& platform, tk::TDateTimePicker& picker) : Peer(platform, picker) {
    auto* box = new PickerBox;
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(3, 1, 1, 1);
    layout->setSpacing(2);
    check_ = new QCheckBox;
    layout->addWidget(check_);
    line_ = new QLineEdit;
    line_->setReadOnly(true);
    // PickerBox draws the frame around all three parts, so the inner field has none.
    line_->setFrame(false);
    layout->addWidget(line_, 1);
    arrow_ = new QToolButton;
    arrow_->setArrowType(Qt::DownArrow);
    arrow_->setAutoRaise(true);
    layout->addWidget(arrow_);
    box->setFocusProxy(line_);
    SetWidget(box);
    // clicked is raised by a person's click but not by setChecked, so PullText does not set off
    // this handler.
    QObject::connect(check_, &QCheckBox::clicked, Context(), [this](bool checked) {
      if (applying_) return;
      Tick(checked);
      // Rereads the model, so a tick it did not accept disappears again.
      ChangedAspect(tk::Aspect::Checked);
    });
    QObject::connect(arrow_, &QToolButton::clicked, Context(), [this] { OpenCalendar(); });
  }

 protected:
  tk::TDateTimePicker& Picker() const { return static_cast<tk::TDateTimePicker&>(Control()); }
  // Null for a plain toolkit picker, which then gets the base verbs.
  kx::host::TkxfDateTimePicker* Host() const {
    return dynamic_cast<kx::host::TkxfDateTimePicker*>(&Picker());
  }
  bool FocusOnClick() const override { return true; }

  // The host's picker refuses a person's changes while read-only; its verbs say so.
  void Tick(bool checked) {
    if (auto* host = Host())
      host->Tick(checked);
    else
      Picker().Tick(checked);
  }
  void Pick(QDate date) {
    if (auto* host = Host())
      host->SetDateByUser(FromQDate(date));
    else
      Picker().SetDateByUser(FromQDate(date));
  }

  void OpenCalendar() {
    auto* win = static_cast<tk::TWinControl*>(&Picker());
    if (!win->Reachable()) return;
    ClickInto(*win);
    auto* popup = new QCalendarWidget(Widget());
    // As a popup window the calendar closes on a press outside it, and WA_DeleteOnClose then frees
    // it; every opening builds a new one.
    popup->setWindowFlags(Qt::Popup);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setGridVisible(true);
    popup->setSelectedDate(ToQDate(Picker().Date()));
    popup->setFont(Widget()->font());
    QObject::connect(popup, &QCalendarWidget::clicked, Context(), [this, popup](QDate date) {
      // Closing only schedules the deletion, so the popup outlives this handler. PullText
      // afterwards shows the model's date, whether or not it took the one clicked.
      popup->close();
      Pick(date);
      PullText();
    });
    popup->move(Widget()->mapToGlobal(QPoint(0, Widget()->height())));
    popup->show();
    Platform().WindowOpened(*popup);
  }

  void PullOwn() override {
    Apply(tk::Aspect::Style);
    PullText();
  }
  void Apply(tk::Aspect aspect) override {
    switch (aspect) {
      case tk::Aspect::Style:
        check_->setVisible(Picker().ShowCheckbox());
        PullText();
        break;
      case tk::Aspect::Date:
      case tk::Aspect::Checked:
      case tk::Aspect::Format:
      case tk::Aspect::Text:
        PullText();
        break;
      case tk::Aspect::ReadOnly:
        // Only the colour changes: the field never accepts typing anyway.
        ApplyColor();
        break;
      default:
        WidgetPeer::Apply(aspect);
        break;
    }
  }
  void ApplyColor() override {
    // Box and text field share the Base role so that they look like one field.
    Paint(*Widget(), QPalette::Base, QPalette::Text, false);
    Paint(*line_, QPalette::Base, QPalette::Text, false);
    Paint(*check_, QPalette::Window, QPalette::WindowText, false);
  }
  void PullText() {
    const bool was = applying_;
    applying_ = true;
    check_->setChecked(Picker().Checked());
    // An unticked box stands for no date: the field shows nothing.
    const bool blank = Picker().ShowCheckbox() && !Picker().Checked();
    line_->setText(blank ? QString() : ToQ(Picker().DisplayText()));
    applying_ = was;
  }
  bool MousePressed(QMouseEvent& event, QWidget& target) override {
    // The tick box and the arrow keep their presses, from which Qt makes their clicked signals.
    if (&target == check_ || &target == arrow_) return false;
    return WidgetPeer::MousePressed(event, target);
  }
  bool MouseDoubleClicked(QMouseEvent&, QWidget& target) override {
    if (&target == line_) OpenCalendar();
    return &target == line_;
  }

  QCheckBox* check_ = nullptr;
  QLineEdit* line_ = nullptr;
  QToolButton* arrow_ = nullptr;
};

class CalendarPeer : public Peer<> {
 public:
  CalendarPeer(QtPlatform& platform, tk::TMonthCalendar& calendar) : Peer(platform, calendar) {
    view_ = new QCalendarWidget;
    view_->setGridVisible(true);
    SetWidget(view_);
    QObject::connect(view_, &QCalendarWidget::clicked, Context(), [this](QDate date) {
      if (applying_) return;
      auto& model = static_cast<tk::TMonthCalendar&>(Control());
      if (auto* host = dynamic_cast<kx::host::TkxfMonthCalendar*>(&model))
        host->ChooseDate(FromQDate(date));
      else
        model.ChooseDate(FromQDate(date));
      // Moves the marked day back to the model's date, in case it did not take the day clicked.
      // setSelectedDate does not raise clicked, so this cannot loop.
      ChangedAspect(tk::Aspect::Date);
    });
  }

 protected:
  void PullOwn() override { Apply(tk::Aspect::Date); }
  void Apply(tk::Aspect aspect) override {
    if (aspect == tk::Aspect::Date)
      view_->setSelectedDate(ToQDate(static_cast<tk::TMonthCalendar&>(Control()).Date()));
    else
      WidgetPeer::Apply(aspect);
  }
  QCalendarWidget* view_ = nullptr;
};

}  // namespace

// The casts also match derived classes, so the host's picker and calendar get the same peers as
// the toolkit's; those peers look for the host type themselves.
std::unique_ptr<tk::ControlPeer> MakeCommonPeer(QtPlatform& platform, tk::TControl& control) {
  if (auto* c = dynamic_cast<tk::TToolBar*>(&control))
    return std::make_unique<ToolBarPeer>(platform, *c);
  if (auto* c = dynamic_cast<tk::TToolButton*>(&control))
    return std::make_unique<ToolButtonPeer>(platform, *c);
  if (auto* c = dynamic_cast<tk::TTreeView*>(&control))
    return std::make_unique<TreeViewPeerImpl>(platform, *c);
  if (auto* c = dynamic_cast<tk::TDateTimePicker*>(&control))
    return std::make_unique<DatePickerPeer>(platform, *c);
  if (auto* c = dynamic_cast<tk::TMonthCalendar*>(&control))
    return std::make_unique<CalendarPeer>(platform, *c);
  return nullptr;
}

}  // namespace kx::desktop
