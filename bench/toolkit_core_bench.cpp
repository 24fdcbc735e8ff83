// The toolkit's own costs on a screen larger than any of the plug-in's:
// typing into a form of 500 fields with 200 actions updated after every user
// action, Tab through all fields, building and freeing such a form, and a
// tree of 10,000 nodes.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "toolkit/controls.h"

namespace {

// A form with ten panels that share the fields evenly, plus ten action lists of twenty actions.
// The division by 10 drops a remainder, so pass a multiple of 10: 500 gives 50 fields per panel.
struct BigForm : tk::TForm {
  explicit BigForm(int fields) : tk::TForm(nullptr) {
    for (int p = 0; p < 10; ++p) {
      auto* panel = new tk::TPanel(this);
      panel->SetParent(this);
      for (int i = 0; i < fields / 10; ++i) {
        auto* e = new tk::TEdit(this);
        e->SetParent(panel);
        e->SetMaxLength(1000000);
        edits.push_back(e);
      }
    }
    for (int l = 0; l < 10; ++l) {
      auto* list = new tk::TActionList(this);
      for (int a = 0; a < 20; ++a) {
        auto* action = new tk::TAction(this, list);
        // Twelve function keys serve 200 actions: a = 12 wraps round to F1 again, and the ten
        // lists repeat the same keys.
        action->SetShortCut(tk::ShortCut(static_cast<tk::Word>(tk::VK_F1 + a % 12), tk::ssCtrl));
        // The handler keeps raw pointers to the form and the action, so neither may be gone while
        // it can still be called.
        action->OnUpdate = [this, action](tk::TObject*) { action->SetEnabled(!edits.empty()); };
      }
    }
    // Comes last, when the fields, the actions and their handlers are in place.
    Show();
  }
  std::vector<tk::TEdit*> edits;
};

void BM_TypeIntoLargeForm(benchmark::State& state) {
  BigForm form(500);
  // With 50 fields per panel, index 250 is the first field of the sixth panel, well inside the
  // form.
  tk::TEdit* edit = form.edits[250];
  const std::string text(100, 'a');
  for (auto _ : state) {
    edit->TypeText(text);
    // Emptying the field is left out of the timing. Without it the text would grow by 100
    // characters per pass and later passes would measure a longer edit.
    state.PauseTiming();
    edit->SetText("");
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_TypeIntoLargeForm)->Unit(benchmark::kMicrosecond);

void BM_TabThroughLargeForm(benchmark::State& state) {
  BigForm form(500);
  form.edits[0]->SetFocus();
  for (auto _ : state) {
    // Asked again on each pass because the Tab before it moved the focus; the key has to go to the
    // control that has it now.
    tk::TWinControl* focused = form.ActiveControl();
    focused->PressKey(tk::VK_TAB);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TabThroughLargeForm)->Unit(benchmark::kMicrosecond);

void BM_BuildAndFreeForm(benchmark::State& state) {
  for (auto _ : state) {
    // The form lives inside the loop body, so its destruction is timed together with its
    // construction.
    auto form = std::make_unique<BigForm>(static_cast<int>(state.range(0)));
    benchmark::DoNotOptimize(form.get());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  // These are sizes of the objects themselves, without the heap memory they hold.
  state.counters["bytes_per_edit"] = sizeof(tk::TEdit);
  state.counters["bytes_per_form"] = sizeof(tk::TForm);
}
BENCHMARK(BM_BuildAndFreeForm)->Arg(500)->Unit(benchmark::kMicrosecond);

void BM_TreeBuildAndWalk(benchmark::State& state) {
  for (auto _ : state) {
    tk::TTreeView tree(nullptr);
    // Paired with EndUpdate below; the nodes are added between the two, as for a bulk load.
    tree.Items().BeginUpdate();
    for (int r = 0; r < 100; ++r) {
      tk::TTreeNode* root = tree.Items().Add(nullptr, "root");
      for (int c = 0; c < 100; ++c) tree.Items().AddChild(root, "child");
    }
    tree.Items().EndUpdate();
    int count = 0;
    for (tk::TTreeNode* n = tree.Items().GetFirstNode(); n; n = n->GetNext()) ++count;
    benchmark::DoNotOptimize(count);
  }
  // 100 roots plus 100 * 100 children make 10,100 nodes.
  state.SetItemsProcessed(state.iterations() * 10100);
  state.counters["bytes_per_node"] = sizeof(tk::TTreeNode);
}
BENCHMARK(BM_TreeBuildAndWalk)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
