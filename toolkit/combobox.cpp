#include "toolkit/combobox.h"

#include <algorithm>
#include <utility>

#include "toolkit/application.h"
#include "toolkit/peer.h"
#include "toolkit/property_helpers.h"

namespace tk {

TComboBox::TComboBox(TComponent* AOwner) : TWinControl(AOwner) {
  SetBounds(0, 0, 145, 21);
  SetColor(clWindow);
  SetTabStop(true);
  items_.OnChange = [this] { ItemsChanged(); };
}

const PropertyInfo* TComboBox::FindProperty(std::string_view name) const {
  static const std::vector<PropertyInfo> table = {
      kPropColor,
      kPropEnabled,
      kPropText,
      kPropParentColor,
      kPropParentFont,
      props::Make("ItemIndex", &TComboBox::ItemIndex, &TComboBox::SetItemIndex),
      props::Make("DropDownCount", &TComboBox::DropDownCount, &TComboBox::SetDropDownCount),
      props::MakeEnum("Style", &TComboBox::Style, &TComboBox::SetStyle),
      props::Make("Sorted", &TComboBox::Sorted, &TComboBox::SetSorted),
  };
  if (const PropertyInfo* p = FindIn(table, name)) return p;
  return TWinControl::FindProperty(name);
}

void TComboBox::ItemsChanged() {
  if (sorted_) SortItems();
  if (item_index_ >= items_.Count()) {
    item_index_ = -1;
    if (HasEditPart()) edit_.SetText("");
    Changed(Aspect::ItemIndex);
  }
  Changed(Aspect::Items);
}

void TComboBox::SortItems() {
  std::vector<std::pair<std::string, TObject*>> entries;
  for (int i = 0; i < items_.Count(); ++i) entries.emplace_back(items_[i], items_.Objects(i));
  auto lower = [](std::string s) {
    for (char& c : s)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
  };
  auto sorted = entries;
  std::stable_sort(sorted.begin(), sorted.end(),
                   [&](const auto& a, const auto& b) { return lower(a.first) < lower(b.first); });
  if (sorted == entries) return;
  auto hook = std::move(items_.OnChange);
  items_.Clear();
  for (auto& e : sorted) items_.AddObject(e.first, e.second);
  items_.OnChange = std::move(hook);
}

void TComboBox::SetStyle(TComboBoxStyle style) {
  if (style_ == style) return;
  style_ = style;
  if (!HasEditPart()) edit_.SetText("");
  if (HasEditPart() && item_index_ >= 0) edit_.SetText(items_[item_index_]);
  Changed(Aspect::Style);
  Changed(Aspect::Text);
}

void TComboBox::SetItemIndex(int index) {
  if (index < -1 || index >= items_.Count()) index = -1;
  if (index == item_index_) return;
  item_index_ = index;
  if (HasEditPart()) edit_.SetText(index >= 0 ? items_[index] : std::string());
  Changed(Aspect::ItemIndex);
  Changed(Aspect::Text);
}

std::string TComboBox::GetText() const {
  if (HasEditPart()) return edit_.Text();
  return item_index_ >= 0 ? items_[item_index_] : std::string();
}

void TComboBox::SetText(std::string_view text) {
  if (!HasEditPart()) {
    SetItemIndex(items_.IndexOf(text));
    return;
  }
  if (edit_.Text() != text) {
    edit_.SetText(text);
    Changed(Aspect::Text);
  }
  int match = -1;
  for (int i = 0; i < items_.Count(); ++i)
    if (items_[i] == text) {
      match = i;
      break;
    }
  if (match != item_index_) {
    item_index_ = match;
    Changed(Aspect::ItemIndex);
  }
}

void TComboBox::SetDroppedDown(bool value) {
  if (dropped_down_ == value) return;
  dropped_down_ = value;
  Changed(Aspect::DroppedDown);
  if (value) {
    DoDropDown();
  } else {
    DoCloseUp();
  }
}

void TComboBox::SetSorted(bool value) {
  if (sorted_ == value) return;
  sorted_ = value;
  if (sorted_) SortItems();
}

void TComboBox::SetSelection(int start, int length) {
  edit_.SetSelection(start, length);
  Changed(Aspect::Selection);
}

void TComboBox::Clear() {
  items_.Clear();
  SetItemIndex(-1);
  if (HasEditPart() && !edit_.Text().empty()) {
    edit_.SetText("");
    Changed(Aspect::Text);
  }
}

void TComboBox::Change() {
  if (OnChange) OnChange(this);
}

void TComboBox::Select() {
  if (OnSelect) {
    OnSelect(this);
  } else {
    Change();
  }
}

void TComboBox::DoDropDown() {
  if (OnDropDown) OnDropDown(this);
}

void TComboBox::DoCloseUp() {
  if (OnCloseUp) OnCloseUp(this);
}

void TComboBox::UserChose(int index) {
  if (index < 0 || index >= items_.Count() || index == item_index_) return;
  SetItemIndex(index);
  if (HasEditPart()) {
    edit_.SelectAll();
    Changed(Aspect::Selection);
  }
  TWinControl::DoClick();
  Select();
}

bool TComboBox::DropDown() {
  bool done = false;
  bool reachable = UserVerb([&] {
    if (!UserCanChoose() || !FocusForClick()) return;
    SetDroppedDown(true);
    done = true;
  });
  return reachable && done;
}

bool TComboBox::CloseUp() {
  if (!dropped_down_) return false;
  return UserVerb([&] { SetDroppedDown(false); });
}

bool TComboBox::ChooseItem(int index) {
  if (index < 0 || index >= items_.Count()) return false;
  bool done = false;
  bool reachable = UserVerb([&] {
    if (!UserCanChoose() || !FocusForClick()) return;
    SetDroppedDown(true);
    UserChose(index);
    SetDroppedDown(false);
    done = true;
  });
  return reachable && done;
}

bool TComboBox::ChooseText(std::string_view text) {
  for (int i = 0; i < items_.Count(); ++i)
    if (items_[i] == text) return ChooseItem(i);
  return false;
}

bool TComboBox::Paste(std::string_view text) {
  if (!Reachable()) return false;
  Application().SetClipboardText(text);
  return PressKey('V', ssCtrl);
}

void TComboBox::KeyPressDefault(char32_t& key) {
  // Copying changes nothing, so a locked combo still lets its text be copied.
  if (key == 3 && HasEditPart()) {
    if (edit_.SelLength() > 0) Application().SetClipboardText(edit_.SelText());
    return;
  }
  if (!UserCanChoose()) return;
  if (!HasEditPart()) {
    // A list-only combo jumps to the next entry starting with the letter.
    if (key < 32 || items_.Empty()) return;
    std::string typed = CharToUtf8(key);
    int count = items_.Count();
    for (int step = 1; step <= count; ++step) {
      int i = (item_index_ + step + count) % count;
      std::string_view item = items_[i];
      if (item.size() >= typed.size() && SameText(item.substr(0, typed.size()), typed)) {
        UserChose(i);
        return;
      }
    }
    return;
  }
  bool changed = false;
  if (key == 22) {
    std::string text = Application().ClipboardText();
    size_t cut = text.find_first_of("\r\n");
    if (cut != std::string::npos) text.resize(cut);
    changed = edit_.ReplaceSelection(text);
  } else if (key == 24) {
    if (edit_.SelLength() == 0) return;
    Application().SetClipboardText(edit_.SelText());
    changed = edit_.ReplaceSelection("");
  } else if (key == 8) {
    changed = edit_.DeleteBackward();
  } else if (key >= 32 && key != 127) {
    std::string text = CharToUtf8(key);
    if (char_case_ == ecUpperCase && key >= 'a' && key <= 'z') text = CharToUtf8(key - 'a' + 'A');
    if (char_case_ == ecLowerCase && key >= 'A' && key <= 'Z') text = CharToUtf8(key - 'A' + 'a');
    changed = edit_.ReplaceSelection(text);
  }
  if (!changed) return;
  int match = -1;
  for (int i = 0; i < items_.Count(); ++i)
    if (items_[i] == edit_.Text()) {
      match = i;
      break;
    }
  if (match != item_index_) {
    item_index_ = match;
    Changed(Aspect::ItemIndex);
  }
  Changed(Aspect::Text);
  Change();
}

void TComboBox::KeyDownDefault(Word& key, TShiftState shift) {
  if (!UserCanChoose()) return;
  if (key == VK_F4 || (key == VK_DOWN && (shift & ssAlt))) {
    SetDroppedDown(!dropped_down_);
    return;
  }
  if ((key == VK_RETURN || key == VK_ESCAPE) && dropped_down_) {
    SetDroppedDown(false);
    return;
  }
  if (key == VK_DOWN || key == VK_UP) {
    int next = item_index_ + (key == VK_DOWN ? 1 : -1);
    if (item_index_ < 0 && key == VK_UP) next = 0;
    if (next >= 0 && next < items_.Count()) UserChose(next);
    return;
  }
  if (key == VK_DELETE && HasEditPart()) {
    if (edit_.DeleteForward()) {
      Changed(Aspect::Text);
      Change();
    }
  }
}

void TComboBox::DoExit() {
  if (dropped_down_) SetDroppedDown(false);
  TWinControl::DoExit();
}

bool TComboBox::WantsKey(Word key, TShiftState) const {
  if (key == VK_UP || key == VK_DOWN || key == VK_LEFT || key == VK_RIGHT) return true;
  if (key == VK_RETURN || key == VK_ESCAPE) return dropped_down_;
  return false;
}

}  // namespace tk
