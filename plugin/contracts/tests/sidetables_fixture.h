#pragma once
// What the tests of a contract's side tables share: a scripted server and platform, the
// database date the default business date comes from, and reading what a list frame shows.
#include <gtest/gtest.h>

#include <string>

#include "data/datetime.h"
#include "data/recordset.h"
#include "host/testing/scripted_server.h"
#include "plugin/framework/Base_ListFrame.h"
#include "toolkit/forms.h"
#include "toolkit/testing/scripted_platform.h"

namespace kx::plugin::testing {

using kx::data::DateTime;
using kx::data::Decimal;
using kx::data::FieldType;
using kx::data::RecordSet;
using kx::data::Variant;

inline DateTime Day(int year, int month, int day) { return DateTime::FromYmd(year, month, day); }

// The text a list frame's grid shows in a row (1-based) for a field.
inline std::string CellText(TBaseListFrame& frame, int recNo, const char* field) {
    tk::TColumnEh* column = frame.FindColumn(field, false);
    if (column == nullptr) return "<no column " + std::string(field) + ">";
    return frame.DBGridEh1->CellParams(recNo, column->Index()).Text;
}

template <class Dialog>
Dialog& As(tk::TForm& form) {
    auto* dialog = dynamic_cast<Dialog*>(&form);
    if (dialog == nullptr) throw std::logic_error("unexpected dialog " + form.ClassName());
    return *dialog;
}

class SideTableTest : public ::testing::Test {
  protected:
    SideTableTest() {
        // The default business date, when the host's library asks the server for it.
        RecordSet now;
        now.AddField({"d_now", FieldType::Date});
        now.AddRow({Variant(Day(2024, 3, 15))});
        server().Expect("Host_DatabaseDate").Rows(now).Always();
    }
    kx::host::testing::ScriptedServer& server() { return *session.server; }

    kx::host::testing::ScriptedSession session;
    tk::testing::ScriptedPlatformScope platform;
};

}  // namespace kx::plugin::testing
