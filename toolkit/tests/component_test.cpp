/*
 * Checks the lifetime rules of components, then their names and published properties. An owner
 * frees its components, a parent only holds controls for display, and a component that refers to
 * another must forget it when that one dies. Many tests therefore delete objects in an awkward
 * order and look at which pointers and counts remain; some errors would show only under a
 * sanitizer. The property tests go through the by-name interface and compare it with the typed
 * accessors.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolkit/controls.h"

namespace tk {
namespace {

// Records its own destruction, so tests can see the order.
class Probe : public TComponent {
 public:
  Probe(TComponent* owner, std::string name, std::vector<std::string>* log)
      : TComponent(owner), log_(log) {
    SetName(name);
  }
  // Runs before the base destructor, which is where owned components are freed, so an owner is
  // logged ahead of what it owns.
  ~Probe() override { log_->push_back(Name()); }

 private:
  std::vector<std::string>* log_;
};

TEST(Component, OwnerFreesWhatItOwnsLastCreatedFirst) {
  std::vector<std::string> log;
  {
    TComponent owner(nullptr);
    new Probe(&owner, "a", &log);
    auto* b = new Probe(&owner, "b", &log);
    new Probe(b, "b1", &log);
    new Probe(&owner, "c", &log);
    // Only direct components count: b1 belongs to b and is not included.
    EXPECT_EQ(owner.ComponentCount(), 3);
  }
  // Each name is logged as its destruction starts; b frees b1 within it.
  EXPECT_EQ(log, (std::vector<std::string>{"c", "b", "b1", "a"}));
}

TEST(Component, FreedDirectlyLeavesItsOwner) {
  // Declared before the owner so that it outlives it: the remaining probe writes to the log when
  // the owner is destroyed.
  std::vector<std::string> log;
  TComponent owner(nullptr);
  auto* a = new Probe(&owner, "a", &log);
  new Probe(&owner, "b", &log);
  delete a;
  ASSERT_EQ(owner.ComponentCount(), 1);
  EXPECT_EQ(owner.Components(0)->Name(), "b");
  EXPECT_EQ(owner.FindComponent("a"), nullptr);
}

TEST(Component, NamesAreUniquePerOwnerIgnoringCase) {
  TComponent owner(nullptr);
  auto* a = new TComponent(&owner);
  auto* b = new TComponent(&owner);
  EXPECT_TRUE(a->SetName("edtKmbh"));
  // Names differ only in case, so this is refused, and a refused name leaves the old one in place,
  // here the empty one.
  EXPECT_FALSE(b->SetName("EDTKMBH"));
  EXPECT_EQ(b->Name(), "");
  // A name may not start with a digit.
  EXPECT_FALSE(b->SetName("1abc"));
  EXPECT_EQ(owner.FindComponent("edtkmbh"), a);
  TComponent other(nullptr);
  auto* c = new TComponent(&other);
  EXPECT_TRUE(c->SetName("edtKmbh"));  // another owner may reuse it
}

TEST(Component, ObserversDropADyingComponent) {
  TForm form(nullptr);
  auto* label = new TLabel(&form);
  auto* edit = new TEdit(&form);
  auto* menu = new TPopupMenu(&form);
  auto* action = new TAction(&form);
  label->SetFocusControl(edit);
  edit->SetPopupMenu(menu);
  edit->SetAction(action);
  // Here the holder of the references dies first. Menu and action must forget it too, since they
  // are deleted later and would otherwise notify freed memory. The second half tries the opposite
  // order.
  delete edit;
  EXPECT_EQ(label->FocusControl(), nullptr);
  auto* edit2 = new TEdit(&form);
  edit2->SetPopupMenu(menu);
  edit2->SetAction(action);
  delete menu;
  delete action;
  EXPECT_EQ(edit2->PopupMenu(), nullptr);
  EXPECT_EQ(edit2->Action(), nullptr);
}

TEST(Component, AComponentHeldTwiceIsDroppedFromBothPlaces) {
  TForm form(nullptr);
  auto* tree = new TTreeView(&form);
  auto* shared = new TImageList(&form);
  auto* other = new TImageList(&form);
  tree->SetImages(shared);
  tree->SetStateImages(shared);
  // Releasing one of two holds must not end the tree's watch on the list, or Images would dangle
  // after the delete below.
  tree->SetStateImages(other);  // still held as Images
  delete shared;
  EXPECT_EQ(tree->Images(), nullptr);
  EXPECT_EQ(tree->StateImages(), other);
}

TEST(Component, ParentDoesNotOwnChildrenOfAnotherOwner) {
  TForm form(nullptr);
  auto* panel = new TPanel(&form);
  panel->SetParent(&form);
  auto* edit = new TEdit(&form);
  edit->SetParent(panel);
  delete panel;
  // The edit belongs to the form and lives on, without a parent.
  EXPECT_EQ(edit->Parent(), nullptr);
  // The empty name matches nothing, even though an unnamed component is there.
  EXPECT_EQ(form.FindComponent(edit->Name()), nullptr);  // unnamed
  EXPECT_EQ(form.ComponentCount(), 1);
}

TEST(Component, DestroyedControlLeavesItsParent) {
  TForm form(nullptr);
  auto* panel = new TPanel(&form);
  panel->SetParent(&form);
  auto* a = new TEdit(&form);
  auto* b = new TEdit(&form);
  a->SetParent(panel);
  b->SetParent(panel);
  delete a;
  ASSERT_EQ(panel->ControlCount(), 1);
  EXPECT_EQ(panel->Controls(0), b);
  // The tab order closes the gap: b moves from 1 to 0.
  EXPECT_EQ(b->TabOrder(), 0);
}

TEST(Component, FormFreesNestedControlsOwnedInAnyOrder) {
  // Children created before their containers and parented across them must
  // go without touching freed memory (run under the sanitizer build).
  auto* form = new TForm(nullptr);
  auto* edit = new TEdit(form);
  auto* inner = new TPanel(form);
  auto* outer = new TPanel(form);
  outer->SetParent(form);
  inner->SetParent(outer);
  edit->SetParent(inner);
  form->Show();
  edit->SetFocus();
  EXPECT_TRUE(edit->Focused());
  // Components are freed last created first, so outer goes while inner is still its child, and
  // inner while it still holds the focused edit. Each has to detach its children rather than free
  // them.
  delete form;
  EXPECT_EQ(Application().ActiveForm(), nullptr);
}

TEST(Component, FreeingTheFocusedControlClearsTheFocus) {
  TForm form(nullptr);
  auto* edit = new TEdit(&form);
  edit->SetParent(&form);
  form.Show();
  // Without the focus the check at the end would pass for no reason, so the test stops here if it
  // cannot be set.
  ASSERT_TRUE(edit->SetFocus());
  delete edit;
  EXPECT_EQ(form.ActiveControl(), nullptr);
}

// One row per class: how to create it, and whether it should publish ReadOnly, Color and Enabled.
struct PropertyCase {
  const char* name;
  TComponent* (*make)(TComponent*);
  bool readOnly;
  bool color;
  bool enabled;
};

// A constructor has no address, so this gives each class a plain function that fits the table's
// pointer.
template <class T>
TComponent* Make(TComponent* owner) {
  return new T(owner);
}

// Each kind of control publishes only what it has: a push button has no
// Color, a combo box and a date picker no ReadOnly.
TEST(Component, PublishedPropertiesByKind) {
  const PropertyCase cases[] = {
      {"TEdit", Make<TEdit>, true, true, true},
      {"TMemo", Make<TMemo>, true, true, true},
      {"TCurrencyEdit", Make<TCurrencyEdit>, true, true, true},
      {"TComboEdit", Make<TComboEdit>, true, true, true},
      {"TComboBox", Make<TComboBox>, false, true, true},
      {"TDateTimePicker", Make<TDateTimePicker>, false, true, true},
      {"TCheckBox", Make<TCheckBox>, false, true, true},
      {"TPanel", Make<TPanel>, false, true, true},
      {"TGroupBox", Make<TGroupBox>, false, true, true},
      {"TLabel", Make<TLabel>, false, true, true},
      {"TTreeView", Make<TTreeView>, true, true, true},
      {"TButton", Make<TButton>, false, false, true},
      {"TBitBtn", Make<TBitBtn>, false, false, true},
      {"TSpeedButton", Make<TSpeedButton>, false, false, true},
      {"TBevel", Make<TBevel>, false, false, false},
  };
  TComponent owner(nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TComponent* comp = c.make(&owner);
    EXPECT_EQ(comp->ClassName(), c.name);
    EXPECT_EQ(comp->HasProperty("ReadOnly"), c.readOnly);
    // Asked in lower case on purpose: property names are matched without regard to case.
    EXPECT_EQ(comp->HasProperty("color"), c.color);
    EXPECT_EQ(comp->HasProperty("Enabled"), c.enabled);
  }
}

TEST(Component, PropertiesReadAndWriteTheControl) {
  TForm form(nullptr);
  auto* edit = new TEdit(&form);
  ASSERT_TRUE(edit->SetPropertyValue("ReadOnly", true));
  EXPECT_TRUE(edit->ReadOnly());
  // The decimal form of 0xF0F0F0, a light grey with three equal parts.
  ASSERT_TRUE(edit->SetPropertyValue("Color", 15790320));
  EXPECT_EQ(edit->Color(), 15790320);
  EXPECT_EQ(edit->GetPropertyValue("Color")->AsInt(), 15790320);
  // An unknown name is no error: writing returns false and reading gives an empty optional, so
  // callers must check before they use the value.
  EXPECT_FALSE(edit->SetPropertyValue("NoSuchThing", 1));
  EXPECT_FALSE(edit->GetPropertyValue("NoSuchThing").has_value());
}

TEST(Component, InstancesPublishComponentProperties) {
  struct Frame : TFrame {
    explicit Frame(TComponent* owner) : TFrame(owner) {
      acImport = new TAction(this);
      PublishComponent("acImport", acImport);
      // Still null at this point. Publishing registers the name all the same, so HasProperty is
      // true while the component read back is null, which differs from a name never published.
      PublishComponent("acExcel", acExcel);
    }
    TAction* acImport = nullptr;
    TAction* acExcel = nullptr;
  };
  Frame frame(nullptr);
  EXPECT_EQ(frame.GetComponentProperty("ACIMPORT"), frame.acImport);
  EXPECT_TRUE(frame.HasProperty("acExcel"));
  EXPECT_EQ(frame.GetComponentProperty("acExcel"), nullptr);
  EXPECT_FALSE(frame.HasProperty("acPrint"));
}

}  // namespace
}  // namespace tk
