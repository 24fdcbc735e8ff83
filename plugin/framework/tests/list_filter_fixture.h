#pragma once
// What the tests of the list screens share: the filter a list's creator hands it through the
// query-parameter callback, and the check that a list's export makes independent frames inside
// a host container.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "plugin/framework/Base_ListFrame.h"
#include "plugin/shell/display_block.h"
#include "plugin/shell/kxTradeMng_VIVIVOD.h"
#include "plugin/shell/query_params.h"
#include "toolkit/extctrls.h"
#include "toolkit/forms.h"

namespace kx::plugin::testing {

// What the creator of a frame gives it as the current filter.
struct Filter {
  std::string document =
      "<Param QueryFlag=\"0\" FundID=\"1001\" sclb=\"0\" hgfx=\"0\" d_date=\"2024-03-15\"/>";
  bool has_document = true;
  int asked = 0;
};

inline bool FilterParams(intptr_t user_data, kxTextSink write, void* sink) {
  auto* filter = reinterpret_cast<Filter*>(user_data);
  ++filter->asked;
  if (!filter->has_document) return false;
  WriteQueryParams(write, sink, filter->document);
  return true;
}

using ShowListExport = void* (*)(void*, int32_t, kxQueryParamsCallback, intptr_t);

// Starts the library, calls `show` twice with one container and checks that it gives two
// frames of class Frame, owned by and filling the container, nameless, that query only when
// refreshed and then show `rows` rows. The caller's server answers the list's query.
template <class Frame>
void ExpectExportMakesIndependentLists(ShowListExport show, int32_t category, int rows) {
  const std::intptr_t handle = static_cast<std::intptr_t>(getpid()) * 1000 + 700 + category;
  LibraryDisplayBlock().Detach();
  char error[128] = "";
  ASSERT_EQ(kxTradeMng_Start(handle, error, sizeof error), 0) << error;
  {
    tk::TForm host(nullptr);
    auto* container = new tk::TPanel(&host);
    container->SetParent(&host);
    container->SetBounds(0, 0, 640, 480);
    Filter filter;
    void* first = show(container, category, &FilterParams, reinterpret_cast<intptr_t>(&filter));
    void* second = show(container, category, &FilterParams, reinterpret_cast<intptr_t>(&filter));
    auto* list = dynamic_cast<Frame*>(static_cast<tk::TComponent*>(first));
    ASSERT_NE(list, nullptr);
    ASSERT_NE(first, second);
    EXPECT_EQ(list->Owner(), container);
    EXPECT_EQ(list->Parent(), container);
    EXPECT_EQ(list->Align(), tk::alClient);
    EXPECT_EQ(list->Name(), "");
    EXPECT_EQ(filter.asked, 0);  // no query before the list is refreshed
    list->RefreshList();
    EXPECT_EQ(filter.asked, 1);
    EXPECT_EQ(list->DBGridEh1->RowCount(), rows);
  }
  LibraryDisplayBlock().Detach();
  shm_unlink(DisplayBlockName(handle).c_str());
}

}  // namespace kx::plugin::testing
