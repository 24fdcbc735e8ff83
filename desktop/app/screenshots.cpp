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
#include <filesystem>
#include <functional>
#include <optional>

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
// have, on the first contract of the account set, then closed.
void ShootNewFlows(QtPlatform& platform, tk::TForm& navigator, const SaveShot& save,
                   std::string& error) {
  const struct {
    const char* type;
    const char* name;
  } types[] = {{"追加本金", "flow-editor-zj.png"},
               {"回购结息", "flow-editor-jx.png"},
               {"回购购回", "flow-editor-hk.png"}};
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
      for (const auto& t : types) {
        if (type == nullptr || !type->ChooseText(t.type)) continue;
        save(window, t.name);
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

std::vector<std::string> TakeScreenshots(HostApplication& app, const std::string& folder,
                                         std::string& error) {
  std::vector<std::string> paths;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  auto save = [&](QWidget& window, const char* name) {
    Settle();
    const std::string path = (std::filesystem::path(folder) / name).string();
    if (FramedShot(window).save(QString::fromStdString(path), "PNG"))
      paths.push_back(path);
    else
      error += "无法写入 " + path + "\n";
  };

  tk::TForm* navigator = app.MainWindow();
  QWidget* main = QtPlatform::WidgetOf(navigator);
  if (main == nullptr) {
    error = "主窗口没有显示";
    return paths;
  }
  Settle();
  save(*main, "contract-list.png");

  tk::TFrame* frame = app.ContractFrame();
  if (frame == nullptr) {
    error += "插件没有提供合同列表，只有主窗口的图\n";
    return paths;
  }
  QtPlatform& platform = app.Platform();
  enum class Stage { NewEditor, ViewEditor } stage = Stage::NewEditor;
  bool saw_box = false, saw_new = false, saw_view = false;
  platform.SetWindowHook([&](QWidget& window) {
    if (auto* box = qobject_cast<QMessageBox*>(&window)) {
      if (!saw_box) save(*box, "message-box.png");
      saw_box = true;
      CloseSoon(window);
      return;
    }
    tk::TForm* form = FormOf(window);
    if (form == nullptr) return;
    if (stage == Stage::NewEditor) {
      save(window, "contract-editor-new.png");
      saw_new = true;
      QTimer::singleShot(0, &window, [form] {
        // OK on the untouched editor: its required-field check answers with a message.
        ClickButton(*form, "BBtnOK");
        if (form->Modal() && form->ModalResult() == tk::mrNone) form->ClickCloseBox();
      });
    } else {
      save(window, "contract-editor-view.png");
      saw_view = true;
      CloseSoon(window);
    }
  });
  ClickToolButton(*navigator, "btnAdd");
  Settle();
  stage = Stage::ViewEditor;
  ClickToolButton(*navigator, "BtnOpen");
  Settle();
  platform.SetWindowHook(nullptr);
  if (!saw_new) error += "“新建”没有打开合同编辑窗口\n";
  if (!saw_box) error += "合同编辑窗口的“确定”没有给出提示\n";
  if (!saw_view) error += "“查看”没有打开合同编辑窗口\n";

  // The first window a click opens is pictured and closed again.
  // A message box in place of a dialog means the dialog is not there: no picture then.
  auto shoot = [&](const std::function<bool()>& click, const char* name, const char* what) {
    bool saw = false;
    platform.SetWindowHook([&](QWidget& window) {
      if (!saw && qobject_cast<QMessageBox*>(&window) == nullptr) {
        save(window, name);
        saw = true;
      }
      CloseSoon(window);
    });
    const bool clicked = click();
    Settle();
    platform.SetWindowHook(nullptr);
    if (!clicked || !saw) error += std::string(what) + "没有打开\n";
  };
  auto click = [navigator](const char* name) {
    return [navigator, name] {
      auto* control = dynamic_cast<tk::TControl*>(navigator->FindComponent(name));
      return control != nullptr && control->Click();
    };
  };
  shoot(click("btnQueryBalance"), "advanced-query.png", "“高级查询”");

  const struct {
    int category;
    const char* name;
  } lists[] = {{2, "flow-list.png"}, {3, "interest-list.png"}};
  // The flows are pictured on the first listed contract's initial trade day, so that the
  // list shows some; the other lists keep the business date.
  auto* businessDate = dynamic_cast<tk::TDateTimePicker*>(navigator->FindComponent("dtpDate"));
  const kx::data::DateTime today = businessDate ? businessDate->Date() : kx::data::DateTime();
  std::optional<kx::data::DateTime> tradeDay;
  if (tk::TDataSet* contracts = ContractRows(*frame); contracts && !contracts->IsEmpty()) {
    contracts->First();
    if (tk::TField* start = contracts->FindField("d_sdate")) tradeDay = start->AsDateTime();
  }
  for (const auto& list : lists) {
    if (businessDate != nullptr)
      businessDate->SetDateByUser(list.category == 2 && tradeDay ? *tradeDay : today);
    if (!ChooseCategory(*navigator, list.category)) {
      error += "导航树没有第" + std::to_string(list.category) + "个类别\n";
      continue;
    }
    Settle();
    tk::TFrame* interest = app.ListFrame("TFramTrade_ZQZYHGJY_Hglx");
    auto* interestGrid =
        interest ? dynamic_cast<tk::TDBGridEh*>(interest->FindComponent("DBGridEh1")) : nullptr;
    // Interest is kept for business days: on a weekend or a holiday the list is empty and has
    // nothing to edit, so the pictures go back to the last day with records, as a person would.
    if (list.category == 3 && businessDate != nullptr && interestGrid != nullptr) {
      for (int back = 1; back <= 31 && interestGrid->RowCount() == 0; ++back) {
        businessDate->SetDateByUser(today.AddDays(-back));
        Settle();
      }
    }
    save(*main, list.name);
    if (list.category == 2) {
      shoot(click("lblImportInstruction"), "import-instructions.png", "“导入说明”");
      ShootNewFlows(platform, *navigator, save, error);
    }
    if (list.category == 3) {
      shoot(click("btnAdd"), "interest-editor-new.png", "利息列表的“新建”");
      // Editing takes the row a person has clicked, as the list lets several be ticked.
      if (interestGrid != nullptr && interestGrid->RowCount() > 0) interestGrid->ClickCell(1, 2);
      shoot(click("btnEdit"), "interest-editor-edit.png", "利息列表的“编辑”");
    }
  }
  if (businessDate != nullptr) businessDate->SetDateByUser(today);

  // The reports under the tree's fourth node, on the business date; the ladder's first bar
  // that holds contracts is clicked for its list.
  const struct {
    const char* name;
    const char* file;
  } reports[] = {{"持仓报表", "report-position.png"},
                 {"到期分布", "report-maturity.png"},
                 {"计提与结息核对", "report-accrued-settled.png"}};
  auto* tree = dynamic_cast<tk::TTreeView*>(navigator->FindComponent("tvYwlb"));
  tk::TTreeNode* reportsNode =
      tree != nullptr && tree->Items().RootCount() >= 4 ? tree->Items().Root(3) : nullptr;
  for (int i = 0; i < static_cast<int>(std::size(reports)); ++i) {
    tk::TTreeNode* node =
        reportsNode != nullptr && reportsNode->Count() > i ? reportsNode->Item(i) : nullptr;
    if (node == nullptr || node->Text() != reports[i].name || !tree->ChooseNode(node)) {
      error += std::string("导航树没有“") + reports[i].name + "”\n";
      continue;
    }
    Settle();
    save(*main, reports[i].file);
    if (i != 1) continue;
    tk::TFrame* ladder = app.ListFrame("TFramRepoReport_Maturity");
    auto* chart =
        ladder ? dynamic_cast<tk::TBarChart*>(ladder->FindComponent("chtMaturity")) : nullptr;
    shoot(
        [chart] {
          if (chart == nullptr) return false;
          for (int c = 0; c < static_cast<int>(chart->Categories().size()); ++c)
            for (int series = 0; series < static_cast<int>(chart->SeriesList().size()); ++series)
              if (chart->Value(series, c) > 0) return chart->ClickBar(series, c);
          return false;
        },
        "report-maturity-contracts.png", "到期分布的柱形");
  }
  ChooseCategory(*navigator, 1);
  Settle();
  return paths;
}

}  // namespace kx::desktop
