#pragma once
// What the tests of the contract, flow and interest lists share: the list under test filling a
// shown form as the navigation window places it, reading the test's filter, and its columns
// written out one line each so that a test can compare the whole layout at once.
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "plugin/contracts/tests/sidetables_fixture.h"
#include "plugin/framework/tests/list_filter_fixture.h"
#include "toolkit/forms.h"
#include "toolkit/platform.h"
#include "toolkit/testing/scripted_platform.h"

namespace kx::plugin::testing {

// A test derives from this after the fixture that installs the platform and the server, so
// that the form and its list are made after them and freed before them.
template <class Frame>
class ListInForm {
 protected:
  ListInForm() : form(new tk::TForm(nullptr)) {
    form->SetBounds(0, 0, 900, 600);
    frame = new Frame(form.get(), QueryParams(&FilterParams, reinterpret_cast<intptr_t>(&filter)));
    frame->SetParent(form.get());
    frame->SetAlign(tk::alClient);
    form->Show();
  }

  void ProvideSelection() { testing::ProvideSelection(*frame); }
  // Every list shows its contract number, so rows are Ctrl-clicked in that column.
  void SelectRows(const std::vector<int>& recNos) {
    testing::SelectRows(*frame, recNos, "vc_xmbh");
  }
  int Rows() const { return frame->DBGridEh1->RowCount(); }

  // Filters given one after another to a fresh list, and the list queries they must make.
  struct QueryCase {
    const char* name;
    std::vector<std::string> documents;
    std::vector<std::string> methods;
  };
  // Each case's queries, the last of them sent with the filter's document as it was given.
  template <class Server>
  void ExpectQueries(Server& server, std::span<const QueryCase> cases) {
    for (const QueryCase& c : cases) {
      SCOPED_TRACE(c.name);
      Frame fresh(nullptr, QueryParams(&FilterParams, reinterpret_cast<intptr_t>(&filter)));
      server.ClearLog();
      for (const std::string& document : c.documents) {
        filter.document = document;
        fresh.RefreshList();
      }
      EXPECT_EQ(server.Methods(), c.methods);
      EXPECT_EQ(server.Calls().back().params, c.documents.back());
    }
  }

  // The current row, or with multi-select the rows (1-based) selected, and the one question
  // deleting them asks.
  struct DeleteQuestionCase {
    const char* name;
    bool multiSelect;
    std::vector<int> rows;
    const char* question;
    const char* title;
  };
  // Each case's question is asked once and, answered Cancel, sends no `deleteMethod`.
  template <class Server>
  void ExpectDeleteQuestions(Server& server, tk::testing::ScriptedPlatform& platform,
                             const char* deleteMethod, std::span<const DeleteQuestionCase> cases) {
    ProvideSelection();
    for (const DeleteQuestionCase& c : cases) {
      SCOPED_TRACE(c.name);
      frame->SetMultiSelect(false);
      frame->RefreshList();
      if (c.multiSelect) SelectRows(c.rows);
      server.ClearLog();
      platform.ExpectMessage(c.question, c.title, 0x121, tk::IDCANCEL);
      frame->acDel->Execute();
      platform.Verify();
      EXPECT_EQ(server.Count(deleteMethod), 0);
    }
  }

  Filter filter;
  std::unique_ptr<tk::TForm> form;
  Frame* frame = nullptr;
};

// Each column of the list's grid in order as "field [title ]width align".
inline std::vector<std::string> ColumnLayout(TBaseListFrame& frame, bool withTitles) {
  std::vector<std::string> layout;
  for (int i = 0; i < frame.DBGridEh1->Columns().Count(); ++i) {
    const tk::TColumnEh* column = frame.DBGridEh1->Columns()[i];
    const char* align = column->Alignment() == tk::taCenter         ? "center"
                        : column->Alignment() == tk::taRightJustify ? "right"
                                                                    : "left";
    layout.push_back(column->FieldName() + " " +
                     (withTitles ? column->Title().Caption() + " " : std::string()) +
                     std::to_string(column->Width()) + " " + align);
  }
  return layout;
}

}  // namespace kx::plugin::testing
