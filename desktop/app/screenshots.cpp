// Pictures of the main screens, made by driving the navigation window as a person does: the
// contract list as it opens, "新建" with OK pressed on the empty editor (which brings up the
// required-field message), "查看" on the first row, the advanced query, and the window on the
// flows (with the import instructions and the flow editor for each type of new flow) and on
// the interest, with the interest editor for a new record and editing the first listed one.
#include <QAbstractButton>
#include <QCoreApplication>
#include <QMessageBox>
#include <QPainter>
#include <QTimer>
#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>

#include "desktop/app/host_application.h"
#include "desktop/platform/convert.h"
#include "desktop/platform/qt_platform.h"
#include "desktop/platform/widget_peer.h"
#include "toolkit/actions.h"
#include "toolkit/chart.h"
#include "toolkit/comctrls.h"
#include "toolkit/db.h"
#include "toolkit/dbgrid.h"
#include "toolkit/forms.h"
#include "toolkit/stdctrls.h"

namespace kx::desktop {

namespace {

void Settle() {
  for (int i = 0; i < 5; ++i) {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

tk::TForm* FormOf(QWidget& window) {
  WidgetPeer* peer = WidgetPeer::FromWidget(&window);
  return peer ? dynamic_cast<tk::TForm*>(&peer->Control()) : nullptr;
}

// Clicks a form's button through its widget, as a person's click arrives.
bool ClickButton(tk::TForm& form, const char* name) {
  auto* button = dynamic_cast<tk::TControl*>(form.FindComponent(name));
  auto* widget = qobject_cast<QAbstractButton*>(QtPlatform::WidgetOf(button));
  if (widget == nullptr || !widget->isVisible() || !widget->isEnabled()) return false;
  widget->click();
  return true;
}

// Clicks a tool button of the navigation window as a person does.
bool ClickToolButton(tk::TForm& window, const char* name) {
  auto* button = dynamic_cast<tk::TControl*>(window.FindComponent(name));
  return button != nullptr && button->Click();
}

// Chooses a category (1-based) in the navigation window's tree.
bool ChooseCategory(tk::TForm& window, int category) {
  auto* tree = dynamic_cast<tk::TTreeView*>(window.FindComponent("tvYwlb"));
  if (tree == nullptr || category < 1 || category > tree->Items().RootCount()) return false;
  return tree->ChooseNode(tree->Items().Root(category - 1));
}

// Closes a window once it is up: a message box by its escape button, a form by its close box.
void CloseSoon(QWidget& window) {
  if (auto* box = qobject_cast<QMessageBox*>(&window)) {
    QTimer::singleShot(0, box, [box] {
      if (QAbstractButton* b = box->escapeButton())
        b->click();
      else
        box->reject();
    });
    return;
  }
  tk::TForm* form = FormOf(window);
  if (form != nullptr) QTimer::singleShot(0, &window, [form] { form->ClickCloseBox(); });
}

// The rows a list frame shows, through its grid's data source.
tk::TDataSet* ContractRows(tk::TFrame& frame) {
  auto* grid = dynamic_cast<tk::TDBGridEh*>(frame.FindComponent("DBGridEh1"));
  return grid && grid->DataSource() ? grid->DataSource()->DataSet() : nullptr;
}

using SaveShot = std::function<void(QWidget&, const char*)>;

// "新建" on the flow list: the editor pictured once for each business type a new flow can
// have (files in the order 追加本金, 回购结息, 回购购回), on the first contract of the account
// set, then closed.
void ShootNewFlows(QtPlatform& platform, tk::TForm& navigator, const SaveShot& save,
                   const std::array<const char*, 3>& files, std::string& error) {
  const char* const types[] = {"追加本金", "回购结息", "回购购回"};
  int shots = 0;
  bool opened = false;
  platform.SetWindowHook([&](QWidget& window) {
    tk::TForm* form = FormOf(window);
    if (opened || form == nullptr || qobject_cast<QMessageBox*>(&window) != nullptr) {
      CloseSoon(window);
      return;
    }
    opened = true;
    QTimer::singleShot(0, &window, [&, form] {
      auto* contract = dynamic_cast<tk::TComboBox*>(form->FindComponent("cbbHtxh"));
      auto* type = dynamic_cast<tk::TComboBox*>(form->FindComponent("cbbType"));
      if (contract != nullptr && contract->Items().Count() > 0) contract->ChooseItem(0);
      for (int i = 0; i < static_cast<int>(std::size(types)); ++i) {
        if (type == nullptr || !type->ChooseText(types[i])) continue;
        save(window, files[i]);
        ++shots;
      }
      form->ClickCloseBox();
    });
  });
  ClickToolButton(navigator, "btnAdd");
  Settle();
  platform.SetWindowHook(nullptr);
  if (shots != 3) error += "“新建”没有打开回购流水编辑窗口的三种业务类别\n";
}

}  // namespace

QImage FramedShot(QWidget& window) {
  const QPixmap client = window.grab();
  constexpr int kTitle = 30;
  const QColor border(170, 170, 170);
  QImage image(client.width() + 2, client.height() + kTitle + 1, QImage::Format_ARGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, false);
  p.fillRect(QRect(1, 1, client.width(), kTitle - 1), QColor(250, 250, 250));
  QFont title = ToQFont(tk::TFont{});
  title.setPixelSize(13);
  p.setFont(title);
  p.setPen(QColor(30, 30, 30));
  p.drawText(QRect(12, 1, client.width() - 60, kTitle - 1), Qt::AlignVCenter | Qt::AlignLeft,
             window.windowTitle());
  // The close box, drawn as two strokes.
  const int cx = client.width() - 18, cy = kTitle / 2;
  p.setPen(QPen(QColor(60, 60, 60), 1.2));
  p.setRenderHint(QPainter::Antialiasing, true);
  p.drawLine(QPointF(cx - 5, cy - 5), QPointF(cx + 5, cy + 5));
  p.drawLine(QPointF(cx - 5, cy + 5), QPointF(cx + 5, cy - 5));
  p.setRenderHint(QPainter::Antialiasing, false);
  p.drawPixmap(1, kTitle, client);
  p.setPen(border);
  p.drawRect(0, 0, image.width() - 1, image.height() - 1);
  p.drawLine(1, kTitle - 1, image.width() - 2, kTitle - 1);
  return image;
}

namespace {

class Tour;

// Where the tour stops, in the order a person walks through the screens. A stop that moves to
// another place of the navigation window (a list or a report) can fail; then the stops taken
// there are left out up to the next move.
struct Stop {
  void (Tour::*take)(const Stop&);
  std::array<const char*, 3> files{};  // the pictures taken there, in the order they come up
  const char* control = nullptr;       // the control a person clicks
  const char* what = nullptr;          // a report's node text, or what the click opens
  int place = 0;  // a category of the navigation tree, or a report under its fourth node (1-based)
  bool moves = false;  // goes elsewhere: taken even when the last move failed
};

// The walk through the screens: one navigation window, the pictures saved so far and the
// errors met.
class Tour {
 public:
  Tour(HostApplication& app, tk::TForm& navigator, QWidget& main, tk::TFrame* contracts,
       const std::string& folder, std::vector<std::string>& paths, std::string& error)
      : app_(app),
        platform_(app.Platform()),
        navigator_(navigator),
        main_(main),
        contracts_(contracts),
        error_(error),
        save_([&paths, &error, folder](QWidget& window, const char* name) {
          Settle();
          const std::string path = (std::filesystem::path(folder) / name).string();
          if (FramedShot(window).save(QString::fromStdString(path), "PNG"))
            paths.push_back(path);
          else
            error += "无法写入 " + path + "\n";
        }),
        businessDate_(dynamic_cast<tk::TDateTimePicker*>(navigator.FindComponent("dtpDate"))) {}

  // The navigation window as it stands.
  void Window(const Stop& stop) { save_(main_, stop.files[0]); }

  // "新建" on the contract list with OK pressed on the empty editor, then "查看" on the first
  // row; pictures of both editors and of the first message box.
  void ContractEditors(const Stop& stop) {
    enum class Stage { NewEditor, ViewEditor } stage = Stage::NewEditor;
    bool saw_box = false, saw_new = false, saw_view = false;
    platform_.SetWindowHook([&](QWidget& window) {
      if (auto* box = qobject_cast<QMessageBox*>(&window)) {
        if (!saw_box) save_(*box, stop.files[1]);
        saw_box = true;
        CloseSoon(window);
        return;
      }
      tk::TForm* form = FormOf(window);
      if (form == nullptr) return;
      if (stage == Stage::NewEditor) {
        save_(window, stop.files[0]);
        saw_new = true;
        QTimer::singleShot(0, &window, [form] {
          // OK on the untouched editor: its required-field check answers with a message.
          ClickButton(*form, "BBtnOK");
          if (form->Modal() && form->ModalResult() == tk::mrNone) form->ClickCloseBox();
        });
      } else {
        save_(window, stop.files[2]);
        saw_view = true;
        CloseSoon(window);
      }
    });
    ClickToolButton(navigator_, "btnAdd");
    Settle();
    stage = Stage::ViewEditor;
    ClickToolButton(navigator_, "BtnOpen");
    Settle();
    platform_.SetWindowHook(nullptr);
    if (!saw_new) error_ += "“新建”没有打开合同编辑窗口\n";
    if (!saw_box) error_ += "合同编辑窗口的“确定”没有给出提示\n";
    if (!saw_view) error_ += "“查看”没有打开合同编辑窗口\n";
  }

  // The first window the stop's control opens, pictured and closed again.
  void Dialog(const Stop& stop) {
    Shoot(
        [this, &stop] {
          auto* control = dynamic_cast<tk::TControl*>(navigator_.FindComponent(stop.control));
          return control != nullptr && control->Click();
        },
        stop);
  }

  // Editing takes the row a person has clicked, as the interest list lets several be ticked.
  void DialogOnFirstInterest(const Stop& stop) {
    if (tk::TDBGridEh* grid = InterestGrid(); grid != nullptr && grid->RowCount() > 0)
      grid->ClickCell(1, 2);
    Dialog(stop);
  }

  void NewFlows(const Stop& stop) {
    ShootNewFlows(platform_, navigator_, save_, stop.files, error_);
  }

  // The flows are pictured on the first listed contract's initial trade day, so that the list
  // shows some; the other lists keep the business date.
  void FlowList(const Stop& stop) { here_ = List(stop, Day::kFirstTradeDay); }
  void InterestList(const Stop& stop) { here_ = List(stop, Day::kLastDayWithInterest); }

  // The business date as the tour found it, for what comes after the lists.
  void BackToBusinessDate(const Stop&) {
    if (businessDate_ != nullptr) businessDate_->SetDateByUser(Today());
  }

  // A report under the tree's fourth node, by its place there and its text.
  void Report(const Stop& stop) {
    auto* tree = dynamic_cast<tk::TTreeView*>(navigator_.FindComponent("tvYwlb"));
    tk::TTreeNode* reports =
        tree != nullptr && tree->Items().RootCount() >= 4 ? tree->Items().Root(3) : nullptr;
    const int i = stop.place - 1;
    tk::TTreeNode* node = reports != nullptr && reports->Count() > i ? reports->Item(i) : nullptr;
    here_ = node != nullptr && node->Text() == stop.what && tree->ChooseNode(node);
    if (!here_) {
      error_ += std::string("导航树没有“") + stop.what + "”\n";
      return;
    }
    Settle();
    save_(main_, stop.files[0]);
  }

  // The maturity ladder's first bar that holds contracts, clicked for its list.
  void FirstFilledBar(const Stop& stop) {
    tk::TFrame* ladder = app_.ListFrame("TFramRepoReport_Maturity");
    auto* chart =
        ladder ? dynamic_cast<tk::TBarChart*>(ladder->FindComponent("chtMaturity")) : nullptr;
    Shoot(
        [chart] {
          if (chart == nullptr) return false;
          for (int c = 0; c < static_cast<int>(chart->Categories().size()); ++c)
            for (int series = 0; series < static_cast<int>(chart->SeriesList().size()); ++series)
              if (chart->Value(series, c) > 0) return chart->ClickBar(series, c);
          return false;
        },
        stop);
  }

  // Takes the stop, or leaves it out when the last move failed; a move decides where the next
  // stops are taken.
  void Take(const Stop& stop) {
    if (stop.moves) here_ = true;
    if (here_) (this->*stop.take)(stop);
  }

 private:
  // The business date a list is pictured on.
  enum class Day { kFirstTradeDay, kLastDayWithInterest };

  // A category of the navigation tree, on the business date its list is pictured on.
  bool List(const Stop& stop, Day day) {
    // Both days are read before the first list moves the date.
    const kx::data::DateTime today = Today();
    const std::optional<kx::data::DateTime> tradeDay = TradeDay();
    if (businessDate_ != nullptr)
      businessDate_->SetDateByUser(day == Day::kFirstTradeDay && tradeDay ? *tradeDay : today);
    if (!ChooseCategory(navigator_, stop.place)) {
      error_ += "导航树没有第" + std::to_string(stop.place) + "个类别\n";
      return false;
    }
    Settle();
    tk::TDBGridEh* interest = InterestGrid();
    // Interest is kept for business days: on a weekend or a holiday the list is empty and has
    // nothing to edit, so the pictures go back to the last day with records, as a person would.
    if (day == Day::kLastDayWithInterest && businessDate_ != nullptr && interest != nullptr) {
      for (int back = 1; back <= 31 && interest->RowCount() == 0; ++back) {
        businessDate_->SetDateByUser(today.AddDays(-back));
        Settle();
      }
    }
    save_(main_, stop.files[0]);
    return true;
  }

  // The first window a click opens is pictured and closed again.
  // A message box in place of a dialog means the dialog is not there: no picture then.
  void Shoot(const std::function<bool()>& click, const Stop& stop) {
    bool saw = false;
    platform_.SetWindowHook([&](QWidget& window) {
      if (!saw && qobject_cast<QMessageBox*>(&window) == nullptr) {
        save_(window, stop.files[0]);
        saw = true;
      }
      CloseSoon(window);
    });
    const bool clicked = click();
    Settle();
    platform_.SetWindowHook(nullptr);
    if (!clicked || !saw) error_ += std::string(stop.what) + "没有打开\n";
  }

  tk::TDBGridEh* InterestGrid() const {
    tk::TFrame* interest = app_.ListFrame("TFramTrade_ZQZYHGJY_Hglx");
    return interest ? dynamic_cast<tk::TDBGridEh*>(interest->FindComponent("DBGridEh1")) : nullptr;
  }

  // The business date when the lists are first reached.
  const kx::data::DateTime& Today() {
    if (!today_) today_ = businessDate_ ? businessDate_->Date() : kx::data::DateTime();
    return *today_;
  }

  // The initial trade day of the first listed contract, read when the lists are first reached.
  const std::optional<kx::data::DateTime>& TradeDay() {
    if (!tradeDayRead_) {
      tradeDayRead_ = true;
      if (tk::TDataSet* rows = contracts_ ? ContractRows(*contracts_) : nullptr;
          rows && !rows->IsEmpty()) {
        rows->First();
        if (tk::TField* start = rows->FindField("d_sdate")) tradeDay_ = start->AsDateTime();
      }
    }
    return tradeDay_;
  }

  HostApplication& app_;
  QtPlatform& platform_;
  tk::TForm& navigator_;
  QWidget& main_;
  tk::TFrame* contracts_;  // the plug-in's contract list
  std::string& error_;
  SaveShot save_;
  tk::TDateTimePicker* businessDate_;
  std::optional<kx::data::DateTime> today_;
  std::optional<kx::data::DateTime> tradeDay_;
  bool tradeDayRead_ = false;
  bool here_ = true;
};

// The stops, in the order the pictures are taken.
const Stop kStops[] = {
    {&Tour::Window, {"contract-list.png"}},
    {&Tour::ContractEditors,
     {"contract-editor-new.png", "message-box.png", "contract-editor-view.png"}},
    {&Tour::Dialog, {"advanced-query.png"}, "btnQueryBalance", "“高级查询”"},
    {&Tour::FlowList, {"flow-list.png"}, nullptr, nullptr, 2, true},
    {&Tour::Dialog, {"import-instructions.png"}, "lblImportInstruction", "“导入说明”"},
    {&Tour::NewFlows, {"flow-editor-zj.png", "flow-editor-jx.png", "flow-editor-hk.png"}},
    {&Tour::InterestList, {"interest-list.png"}, nullptr, nullptr, 3, true},
    {&Tour::Dialog, {"interest-editor-new.png"}, "btnAdd", "利息列表的“新建”"},
    {&Tour::DialogOnFirstInterest, {"interest-editor-edit.png"}, "btnEdit", "利息列表的“编辑”"},
    {&Tour::BackToBusinessDate, {}, nullptr, nullptr, 0, true},
    // The reports, on the business date, by their place under the tree's fourth node.
    {&Tour::Report, {"report-position.png"}, nullptr, "持仓报表", 1, true},
    {&Tour::Report, {"report-maturity.png"}, nullptr, "到期分布", 2, true},
    {&Tour::FirstFilledBar, {"report-maturity-contracts.png"}, nullptr, "到期分布的柱形"},
    {&Tour::Report, {"report-accrued-settled.png"}, nullptr, "计提与结息核对", 3, true},
};

}  // namespace

std::vector<std::string> TakeScreenshots(HostApplication& app, const std::string& folder,
                                         std::string& error) {
  std::vector<std::string> paths;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  tk::TForm* navigator = app.MainWindow();
  QWidget* main = QtPlatform::WidgetOf(navigator);
  if (main == nullptr) {
    error = "主窗口没有显示";
    return paths;
  }
  Settle();
  tk::TFrame* frame = app.ContractFrame();
  Tour tour(app, *navigator, *main, frame, folder, paths, error);
  const std::span<const Stop> stops(kStops);
  tour.Take(stops.front());
  if (frame == nullptr) {
    error += "插件没有提供合同列表，只有主窗口的图\n";
    return paths;
  }
  for (const Stop& stop : stops.subspan(1)) tour.Take(stop);
  // The window is left on the contract list, as it opened.
  ChooseCategory(*navigator, 1);
  Settle();
  return paths;
}

}  // namespace kx::desktop
