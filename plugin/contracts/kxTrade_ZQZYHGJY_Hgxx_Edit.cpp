// The contract editor's fields and layout, its three modes, the entry points that open it and
// the buttons that open the side tables.
#include "plugin/contracts/kxTrade_ZQZYHGJY_Hgxx_Edit.h"

#include <memory>

#include "host/kxutils.h"
#include "plugin/contracts/kxZqzyhgBdzq.h"
#include "plugin/contracts/kxZqzyhgFdzlx.h"
#include "plugin/contracts/kxZqzyhgLL.h"
#include "plugin/framework/kxPosKeyPress.h"
#include "plugin/shell/kxPubUtils.h"
#include "plugin/shell/methods.h"
#include "plugin/shell/param_template.h"
#include "plugin/shell/service.h"

namespace kx::plugin {

namespace {

constexpr double kMaxAmount = 999999999999.99;
constexpr int kAmountMaxLength = 18;
constexpr int kCodeMaxLength = 50;
constexpr std::string_view kDateFormat = "yyyy-MM-dd";

// The grid of the form: two columns of label and control, one row every 30 pixels below
// the head band.
constexpr int kRowTop = 40;
constexpr int kRowPitch = 30;
constexpr int kLabelLeft[2] = {16, 330};
constexpr int kControlLeft[2] = {112, 426};
constexpr int kControlWidth = 180;
constexpr int kControlHeight = 20;
constexpr int kAmountWidth = 148;
constexpr int kSmallButtonWidth = 21;

int RowTop(int row) { return kRowTop + row * kRowPitch; }

struct Titles {
    const char* title;
    const char* description;
};

Titles ModeTitles(int mode) {
    switch (mode) {
        case TFrmTrade_ZQZYHGJY_Hgxx_Edit::emNew:
            return {"债券质押式回购交易－新建", "维护债券质押式回购交易记录"};
        case TFrmTrade_ZQZYHGJY_Hgxx_Edit::emEdit:
            return {"债券质押式回购交易－编辑", "维护债券质押式回购交易记录"};
        default:
            return {"债券质押式回购交易－查看", "查看债券质押式回购交易记录"};
    }
}

}  // namespace

TFrmTrade_ZQZYHGJY_Hgxx_Edit::TFrmTrade_ZQZYHGJY_Hgxx_Edit(tk::TComponent* AOwner)
    : TBaseDialogForm(AOwner) {
    SetName("FrmTrade_ZQZYHGJY_Hgxx_Edit");
    SetCaption("债券质押式回购交易");
    SetClientWidth(640);
    SetClientHeight(RowTop(12) + 45);
    CreateControls();
    OnClose = [this](tk::TObject* sender, tk::TCloseAction& action) { FormClose(sender, action); };
    BBtnOK->OnClick = [this](tk::TObject* sender) { BBtnOKClick(sender); };
    DoCreate();
    Prepare();
}

void TFrmTrade_ZQZYHGJY_Hgxx_Edit::CreateControls() {
    auto label = [this](const char* name, const char* caption, int row, int column) {
        auto* l = Create<tk::TLabel>();
        l->SetName(name);
        l->SetParent(this);
        l->SetCaption(caption);
        l->SetBounds(kLabelLeft[column], RowTop(row) + 4, 90, 12);
        return l;
    };
    auto place = [this](tk::TControl* control, const char* name, int row, int column,
                        int width = kControlWidth) {
        control->SetName(name);
        control->SetParent(this);
        control->SetBounds(kControlLeft[column], RowTop(row), width, kControlHeight);
    };
    auto combo = [&](const char* name, int row, int column) {
        auto* c = Create<kx::host::TkxComboBoxValue>();
        place(c, name, row, column);
        return c;
    };
    auto edit = [&](const char* name, int row, int column, int width = kControlWidth) {
        auto* e = Create<tk::TEdit>();
        place(e, name, row, column, width);
        return e;
    };
    auto date = [&](const char* name, int row, int column, bool checkBox) {
        auto* d = Create<kx::host::TkxfDateTimePicker>();
        place(d, name, row, column);
        d->SetShowCheckbox(checkBox);
        return d;
    };
    auto amount = [&](const char* name, const char* currencyName, tk::TEdit*& currency, int row,
                      int column, const char* format) {
        auto* a = Create<tk::TCurrencyEdit>();
        place(a, name, row, column, kAmountWidth);
        a->SetDisplayFormat(format);
        a->SetMaxLength(kAmountMaxLength);
        currency = edit(currencyName, row, column, 28);
        currency->SetLeft(kControlLeft[column] + kControlWidth - 28);
        return a;
    };
    auto smallButton = [&](const char* name, int row, int column, int left) {
        auto* b = Create<kx::host::TkxEditButton>();
        place(b, name, row, column, kSmallButtonWidth);
        b->SetLeft(left);
        b->SetCaption("...");
        return b;
    };
    auto button = [&](const char* name, const char* caption, int row, int column) {
        auto* b = Create<tk::TButton>();
        place(b, name, row, column, 110);
        b->SetHeight(24);
        b->SetCaption(caption);
        return b;
    };

    lblZt = label("lblZt", "＊账    套", 0, 0);
    cbzt = Create<kx::host::TkxComboBook>();
    place(cbzt, "cbzt", 0, 0);
    cbzt->SetBookType(kx::host::kBookTypeUser);
    cbzt->SetMultiSelect(false);
    lblSc = label("lblSc", "＊交易市场", 0, 1);
    cbbSc = combo("cbbSc", 0, 1);
    cbbSc->SetHint("编辑科目编号");

    lblYwlb = label("lblYwlb", "＊回购方向", 1, 0);
    cbbYwlb = combo("cbbYwlb", 1, 0);
    lblKmbh = label("lblKmbh", "＊科目编号", 1, 1);
    edtKmbh = edit("edtKmbh", 1, 1, kControlWidth - kSmallButtonWidth - 2);
    btnKmbh = smallButton("btnKmbh", 1, 1, kControlLeft[1] + kControlWidth - kSmallButtonWidth);

    lblCjbh = label("lblCjbh", "成交编号", 2, 0);
    edtCjbh = edit("edtCjbh", 2, 0);
    edtCjbh->SetMaxLength(kCodeMaxLength);
    lblHtxh = label("lblHtxh", "＊合同编号", 2, 1);
    edthtxh = edit("edthtxh", 2, 1);
    edthtxh->SetMaxLength(kCodeMaxLength);

    lblCsJyr = label("lblCsJyr", "＊初始交易日", 3, 0);
    dtpCsJyr = date("dtpCsJyr", 3, 0, false);
    lblGhjyr = label("lblGhjyr", "购回交易日", 3, 1);
    dtpGhjyr = date("dtpGhjyr", 3, 1, true);

    lblTqghr = label("lblTqghr", "提前购回日", 4, 0);
    dtpTqghr = date("dtpTqghr", 4, 0, true);
    lblSFJRJG = label("lblSFJRJG", "是否为金融机构", 4, 1);
    cbSFJRJG = combo("cbSFJRJG", 4, 1);
    cbSFJRJG->SetItemsValues("0,1", "否,是");

    lblXWDM = label("lblXWDM", "席位代码", 5, 0);
    cbbXWDM = combo("cbbXWDM", 5, 0);
    lblqsbh = label("lblqsbh", "执行券商", 5, 1);
    cbbqsbh = combo("cbbqsbh", 5, 1);

    lblGDDM = label("lblGDDM", "股东代码", 6, 0);
    cbbGDDM = combo("cbbGDDM", 6, 0);
    lblBfzh = label("lblBfzh", "资金账户", 6, 1);
    cbbBfzh = combo("cbbBfzh", 6, 1);

    lblCsjyje = label("lblCsjyje", "＊初始交易金额", 7, 0);
    edtCsjyje = amount("edtCsjyje", "edtBz1", edtBz1, 7, 0, ",0.00;-,0.00");
    lblSxf = label("lblSxf", "手续费", 7, 1);
    edtSxf = amount("edtSxf", "edtBz2", edtBz2, 7, 1, "#,##0.00");

    lblYj = label("lblYj", "佣金", 8, 0);
    edtYj = amount("edtYj", "edtBz3", edtBz3, 8, 0, ",0.00;-,0.00");
    lblZlx = label("lblZlx", "＊总利息", 8, 1);
    edtZlx = amount("edtZlx", "edtBz4", edtBz4, 8, 1, "#,##0.00");
    edtZlx->SetWidth(kAmountWidth - kSmallButtonWidth - 2);
    btnJsZlx = smallButton("btnJsZlx", 8, 1, kControlLeft[1] + kAmountWidth - kSmallButtonWidth);
    btnJsZlx->SetHint("计算总利息");

    lblZlxtxfs = label("lblZlxtxfs", "＊总利息摊销方式", 9, 0);
    cbZlxtxfs = combo("cbZlxtxfs", 9, 0);
    cbZlxtxfs->SetItemsValues("6,7", "开始日至到期日摊销,分段摊销");
    lblFdzlxwh = label("lblFdzlxwh", "＊分段总利息维护", 9, 1);
    tbFDLX = button("tbFDLX", "分段总利息维护", 9, 1);

    lblZqlb = label("lblZqlb", "质押证券", 10, 0);
    btnZQLB = button("btnZQLB", "证券列表", 10, 0);
    lblNll = label("lblNll", "＊回购利率", 10, 1);
    btnNll = button("btnNll", "回购利率设置", 10, 1);

    cbzt->OnChange = [this](tk::TObject* s) { cbztChange(s); };
    cbbSc->OnChange = [this](tk::TObject* s) { cbbScChange(s); };
    cbbYwlb->OnChange = [this](tk::TObject* s) { cbbYwlbChange(s); };
    cbbXWDM->OnChange = [this](tk::TObject* s) { cbbXWDMChange(s); };
    cbZlxtxfs->OnChange = [this](tk::TObject* s) { cbZlxtxfsChange(s); };
    btnKmbh->OnClick = [this](tk::TObject* s) { btnKmbhClick(s); };
    btnJsZlx->OnClick = [this](tk::TObject* s) { btnJsZlxClick(s); };
    btnNll->OnClick = [this](tk::TObject* s) { btnNllClick(s); };
    btnZQLB->OnClick = [this](tk::TObject* s) { btnZQLBClick(s); };
    tbFDLX->OnClick = [this](tk::TObject* s) { tbFDLXClick(s); };
    for (tk::TEdit* code : {edtKmbh, edtCjbh, edthtxh})
        code->OnKeyPress = [this](tk::TObject* s, char32_t& key) { CodeKeyPress(s, key); };
    for (kx::host::TkxfDateTimePicker* optional : {dtpGhjyr, dtpTqghr}) {
        optional->OnClick = [this](tk::TObject* s) { OptionalDateChange(s); };
        optional->OnChange = [this](tk::TObject* s) { OptionalDateChange(s); };
    }
}

// What every new dialog starts with, before a mode is set.
void TFrmTrade_ZQZYHGJY_Hgxx_Edit::Prepare() {
    other_record_count_ = 0;
    dtpTqghr->SetChecked(false);
    cbbSc->SetItemsValues("1,2", "上海,深圳");
    cbbSc->SetItemIndex(0);
    cbbYwlb->SetItemsValues("1351,1353", "融资,融券");
    cbbYwlb->SetItemIndex(0);
    ChooseAmortisation(cbZlxtxfs->ValueAt(0));
    for (tk::TEdit* currency : {edtBz1, edtBz2, edtBz3, edtBz4}) currency->SetText("CNY");
    for (tk::TCurrencyEdit* amount : {edtCsjyje, edtSxf, edtYj, edtZlx})
        amount->SetMaxValue(kMaxAmount);
    SetControlsReadOnly({edtBz1, edtBz2, edtBz3, edtBz4, cbSFJRJG}, true);
    saved_ = false;
}

void TFrmTrade_ZQZYHGJY_Hgxx_Edit::SetMode(int mode) {
    mode_ = mode;
    const Titles titles = ModeTitles(mode);
    SetCaption(titles.title);
    LabelTitle->SetCaption(titles.title);
    LabelDesc->SetCaption(titles.description);
    switch (mode) {
        case emView:
            BBtnOK->Hide();
            BBtnCancel->SetCaption("关闭");
            SetFormReadOnly();
            SetControlReadOnly(btnKmbh, true);
            // The pledged bonds can still be looked at.
            SetControlReadOnly(btnZQLB, false);
            cbzt->SetEntryID(0);
            break;
        case emNew:
            SetControlReadOnly(edtKmbh, true);
            cbzt->SetEntryID(1);
            break;
        case emEdit:
            SetControlsReadOnly({cbzt, cbbSc, edtKmbh}, true);
            LoadOtherRecordCount();
            cbzt->SetEntryID(1);
            break;
    }
}

void TFrmTrade_ZQZYHGJY_Hgxx_Edit::btnKmbhClick(tk::TObject*) {
    SetControlReadOnly(edtKmbh, !edtKmbh->ReadOnly());
}

void TFrmTrade_ZQZYHGJY_Hgxx_Edit::btnNllClick(tk::TObject*) {
    ShowRateList(cbzt->GetValue(), contract_no_, mode_ != emView);
}

void TFrmTrade_ZQZYHGJY_Hgxx_Edit::btnZQLBClick(tk::TObject*) {
    if (!pledged_bonds_read_) {
        kx::host::kxMsgBox(kPledgedBondsUnread, "质押证券", kMbWarning);
        return;
    }
    ShowPledgedBonds(cbbSc->GetValue(), pledged_bonds_, mode_ != emView);
}

void TFrmTrade_ZQZYHGJY_Hgxx_Edit::tbFDLXClick(tk::TObject*) {
    ShowSegments(AccountSet(), contract_no_, mode_ != emView);
}

void TFrmTrade_ZQZYHGJY_Hgxx_Edit::CodeKeyPress(tk::TObject*, char32_t& Key) { FilterKey(Key); }

void TFrmTrade_ZQZYHGJY_Hgxx_Edit::OptionalDateChange(tk::TObject* Sender) {
    auto* picker = dynamic_cast<kx::host::TkxfDateTimePicker*>(Sender);
    if (picker == nullptr) return;
    picker->SetFormat(picker->Checked() ? kDateFormat : kBlankDateFormat);
}

// Entry points.

namespace {

using Editor = TFrmTrade_ZQZYHGJY_Hgxx_Edit;

// Drops the rates recorded under the number of a new contract that was not saved.
void DropAbandonedRates(const Editor& editor, int contractNo) {
    CallService(method::GetZqzyhg_Deletell, FillTemplate("<Param l_bh=\"%d\" />", contractNo),
                FailureBox::WithText(editor.Caption(), kMbWarning));
}

// A fresh number for a new contract; 0 when the server gives none.
int ReserveContractNumber() {
    const ServiceAnswer answer = CallService(method::GetZqzyhg_ID, "",
                                             FailureBox::WithText("获取流水编号", kMbWarning));
    if (answer.Failed()) return 0;
    const kx::data::Variant& id = answer.First("l_id");
    return id.IsNull() ? 0 : static_cast<int>(id.AsInt(0));
}

bool OpenExisting(int contractNo, int mode) {
    auto editor = std::make_unique<Editor>(nullptr);
    editor->SetContractNo(contractNo);
    editor->SetMode(mode);
    editor->LoadContract();
    return editor->ShowModal() == tk::mrOk;
}

}  // namespace

bool NewContract(std::string_view accountSet, int& contractNo) {
    auto editor = std::make_unique<Editor>(nullptr);
    editor->SetMode(Editor::emNew);
    editor->ChooseAccountSet(accountSet);
    const kx::data::DateTime today = DefaultBusinessDate();
    editor->dtpCsJyr->SetDate(today);
    editor->dtpGhjyr->SetDate(kx::data::Variant(today));
    editor->dtpTqghr->SetDate(today);
    editor->dtpTqghr->SetChecked(false);
    editor->OptionalDateChange(editor->dtpTqghr);
    editor->RefreshLookups(Editor::lcAccountSet);
    editor->LoadContract();
    const int number = ReserveContractNumber();
    editor->SetContractNo(number);
    if (editor->ShowModal() == tk::mrOk) {
        if (number <= 0) return false;
        contractNo = number;
        return true;
    }
    DropAbandonedRates(*editor, number);
    return false;
}

bool EditContract(int contractNo) { return OpenExisting(contractNo, Editor::emEdit); }

bool ViewContract(int contractNo) { return OpenExisting(contractNo, Editor::emView); }

}  // namespace kx::plugin
