#pragma once
// A grid over a small list, as the screens show one, for the export and print tests.
#include <cstdio>
#include <memory>
#include <string>

#include "data/recordset.h"
#include "toolkit/db_dataset.h"
#include "toolkit/dbgrid.h"
#include "toolkit/forms.h"

namespace kx::host::testing {

using kx::data::DateTime;
using kx::data::Decimal;
using kx::data::FieldType;
using kx::data::RecordSet;
using kx::data::Variant;

// A list as the screens show one: a coded account set, a text, a date, two amounts with
// display formats, a plain number, a hidden column and a selection column.
struct ReportGrid {
  // `more` rows "HT00001".. follow the four below, with amounts under those of the first rows.
  explicit ReportGrid(int more = 0) : form(nullptr) {
    form.SetBounds(0, 0, 800, 400);
    data = new tk::TADODataSet(&form);
    data->SetEnableBCD(false);
    source = new tk::TDataSource(&form);
    source->SetDataSet(data);
    grid = new tk::TDBGridEh(&form);
    grid->SetParent(&form);
    grid->SetBounds(0, 0, 800, 400);
    grid->SetDataSource(source);
    auto add = [&](const char* field, const char* title, int width, tk::TAlignment align) {
      tk::TColumnEh* c = grid->Columns().Add();
      c->SetFieldName(field);
      c->Title().SetCaption(title);
      c->SetWidth(width);
      c->SetAlignment(align);
      return c;
    };
    add("_Select", "", 20, tk::taCenter)->SetCheckboxes(true);
    tk::TColumnEh* sets = add("L_ZTBH", "账套", 150, tk::taLeftJustify);
    sets->KeyList().SetDelimited("1001,1002", ',');
    sets->PickList().SetDelimited("稳健增利,进取", ',');
    add("vc_xmbh", "合同编号", 120, tk::taLeftJustify);
    add("d_date", "业务日期", 80, tk::taCenter);
    add("en_je", "金额", 100, tk::taRightJustify);
    add("en_nll", "年利率(%)", 90, tk::taRightJustify);
    add("L_BH", "编号", 60, tk::taCenter);
    add("vc_llr", "修改人", 60, tk::taCenter)->SetVisible(false);

    auto rows = std::make_shared<RecordSet>();
    rows->AddField({"_Select", FieldType::Boolean});
    rows->AddField({"L_ZTBH", FieldType::Integer});
    rows->AddField({"vc_xmbh", FieldType::Text});
    rows->AddField({"d_date", FieldType::Date});
    rows->AddField({"en_je", FieldType::Decimal, 18, 2});
    rows->AddField({"en_nll", FieldType::Float});
    rows->AddField({"L_BH", FieldType::Integer});
    rows->AddField({"vc_llr", FieldType::Text});
    auto day = [](int y, int m, int d) { return Variant(DateTime::FromYmd(y, m, d)); };
    rows->AddRow({Variant(false), Variant(1001), Variant("HT01"), day(2024, 3, 15),
                  Variant(Decimal::FromMantissa(123456750, 2)), Variant(2.125), Variant(10),
                  Variant("张三")});
    rows->AddRow({Variant(true), Variant(1002), Variant("HT'02, \"乙\""), day(2024, 1, 2),
                  Variant(Decimal::FromMantissa(-5, 1)), Variant(0.0001234), Variant(20),
                  Variant("李四")});
    rows->AddRow({Variant(false), Variant(9999), Variant("=HT+1"), Variant(), Variant(),
                  Variant(3.5), Variant(30), Variant()});
    rows->AddRow({Variant(false), Variant(1001), Variant("XX04"), day(2024, 3, 16),
                  Variant(Decimal::FromMantissa(99, 0)), Variant(1.0), Variant(40), Variant()});
    for (int i = 1; i <= more; ++i) {
      char number[16];
      std::snprintf(number, sizeof number, "HT%05d", i);
      rows->AddRow({Variant(false), Variant(1002), Variant(std::string(number)), day(2024, 3, 15),
                    Variant(Decimal::FromMantissa(-100 - i, 0)), Variant(1.5), Variant(100 + i),
                    Variant()});
    }
    data->SetRecordset(rows);
    data->FieldByName("en_je")->SetDisplayFormat(",##0.00");
    data->FieldByName("en_nll")->SetDisplayFormat(",##0.00######");
    data->FieldByName("d_date")->SetDisplayFormat("yyyy/mm/dd");
    // The grid shows the rows with HT in their number, largest amount first.
    data->SetSort("en_je DESC");
    data->SetFilter("vc_xmbh like '%HT%'");
    data->SetFiltered(true);
  }
  tk::TForm form;
  tk::TADODataSet* data;
  tk::TDataSource* source;
  tk::TDBGridEh* grid;
};

}  // namespace kx::host::testing
