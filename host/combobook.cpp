/*
 * Keeps a drop-down of account sets in step with the fetched list, the filters and the user's
 * choice. Fetch fills all_ from the server, Rebuild filters it into offered_ and the visible
 * items, and ApplyChoice puts a choice back by number. Positions in offered_, Items and checked_
 * match, so all three change together in Rebuild. Depending on multi_select_ the choice lives in
 * checked_ or in the item index, and ChosenNumbers hides that difference from the rest.
 */
#include "host/combobook.h"

#include <algorithm>

#include "host/business.h"
#include "host/kxutils.h"
#include "host/xml.h"
#include "toolkit/peer.h"

namespace kx::host {
namespace {

constexpr const char* kStatKind = "stat";

// Keeps the order of first appearance and drops repeats and parts that give no number: "3,1,3"
// becomes 3, 1. In a single choice that order decides which number wins.
std::vector<std::int64_t> ParseNumbers(std::string_view text) {
  std::vector<std::int64_t> numbers;
  for (const std::string& part : StrToArray(text, ",")) {
    const auto n = kx::data::Variant(part).ToInt();
    if (n && std::find(numbers.begin(), numbers.end(), *n) == numbers.end()) numbers.push_back(*n);
  }
  return numbers;
}

bool Contains(const std::vector<std::int64_t>& list, std::int64_t n) {
  return std::find(list.begin(), list.end(), n) != list.end();
}

}  // namespace

TkxComboBook::TkxComboBook(tk::TComponent* AOwner) : TkxCustomComboBox(AOwner) {
  SetStyle(tk::csDropDownList);
}

void TkxComboBook::SetBookType(std::string_view type) {
  if (book_type_ == type) return;
  book_type_ = std::string(type);
  // Before the first load the new type is only stored; the Rebuild that follows the fetch reads
  // it.
  if (loaded_) Rebuild(ChosenNumbers());
}

void TkxComboBook::SetEntryID(int id) {
  if (entry_id_ == id) return;
  entry_id_ = id;
  if (loaded_) Rebuild(ChosenNumbers());
}

void TkxComboBook::SetMultiSelect(bool value) {
  if (multi_select_ == value) return;
  // Read before the flag flips, because ChosenNumbers looks at the ticks in one mode and at the
  // item index in the other. Going from ticks on 1 and 3 to a single choice keeps 1.
  const std::vector<std::int64_t> chosen = ChosenNumbers();
  multi_select_ = value;
  checked_.assign(offered_.size(), false);
  SetItemIndex(-1);
  // The caller raises the change when it wants the new way of choosing to count.
  ApplyChoice(chosen, false);
}

std::vector<std::int64_t> TkxComboBook::ChosenNumbers() const {
  std::vector<std::int64_t> numbers;
  if (multi_select_) {
    // Both sizes are checked because Rebuild refills offered_ before it resizes checked_.
    for (std::size_t i = 0; i < offered_.size() && i < checked_.size(); ++i)
      if (checked_[i]) numbers.push_back(offered_[i].number);
  } else if (ItemIndex() >= 0 && static_cast<std::size_t>(ItemIndex()) < offered_.size()) {
    numbers.push_back(offered_[static_cast<std::size_t>(ItemIndex())].number);
  }
  return numbers;
}

std::string TkxComboBook::GetValue() const {
  std::string text;
  for (const std::int64_t n : ChosenNumbers()) {
    if (!text.empty()) text += ",";
    text += std::to_string(n);
  }
  return text;
}

std::string TkxComboBook::GetText() const {
  if (!multi_select_) return TkxCustomComboBox::GetText();
  std::string text;
  for (std::size_t i = 0; i < offered_.size() && i < checked_.size(); ++i) {
    if (!checked_[i]) continue;
    if (!text.empty()) text += ",";
    text += Items()[static_cast<int>(i)];
  }
  return text;
}

void TkxComboBook::SetValue(std::string_view numbers) {
  EnsureLoaded();
  ApplyChoice(ParseNumbers(numbers), true);
}

int TkxComboBook::BookGrant() const {
  const std::vector<std::int64_t> chosen = ChosenNumbers();
  if (chosen.empty()) return 0;
  // All bits set, so the first set's rights pass unchanged and each further one can only remove
  // bits: 3 and 1 give 1.
  int grant = ~0;
  for (const std::int64_t n : chosen) grant &= GetBookGrant(n);
  return grant;
}

int TkxComboBook::GetBookGrant(std::int64_t number) const {
  const_cast<TkxComboBook*>(this)->EnsureLoaded();
  // Searches the whole list, so a set that the filters hide still answers with its rights.
  for (const Book& book : all_)
    if (book.number == number) return book.grant;
  return 0;
}

int TkxComboBook::GetBookGrant(std::string_view number) const {
  const auto n = kx::data::Variant(number).ToInt();
  return n ? GetBookGrant(*n) : 0;
}

const std::vector<TkxComboBook::Book>& TkxComboBook::Offered() const {
  const_cast<TkxComboBook*>(this)->EnsureLoaded();
  return offered_;
}

void TkxComboBook::Reload() {
  // Taken before the lists change; if the fetch fails, the rebuild finds nothing to keep and the
  // choice becomes empty.
  const std::vector<std::int64_t> chosen = ChosenNumbers();
  loaded_ = false;
  all_.clear();
  Fetch();
  Rebuild(chosen);
}

void TkxComboBook::EnsureLoaded() {
  if (loaded_) return;
  Fetch();
  Rebuild({});
}

void TkxComboBook::Fetch() {
  // Marked first: a failure is shown once, not at every later look at the list.
  loaded_ = true;
  all_.clear();
  const data::Answer answer = CallBusinessMethod("Host_UserAccountSets", "");
  if (answer.status < 0) {
    if (!answer.error.empty()) kxMsgBox(answer.error, "获取账套信息", 0x10);
    return;
  }
  std::shared_ptr<kx::data::RecordSet> rows;
  if (!XmlToRecordSet(answer.result, rows)) return;
  for (int r = 0; r < rows->RowCount(); ++r) {
    const auto number = rows->Value(r, "l_ztbh").ToInt();
    if (!number) continue;
    all_.push_back({*number, rows->Value(r, "vc_name").AsText(), rows->Value(r, "vc_kind").AsText(),
                    static_cast<int>(rows->Value(r, "l_grant").AsInt(0))});
  }
}

void TkxComboBook::Rebuild(const std::vector<std::int64_t>& keep) {
  // Compared at the end by number, not position: a chosen set that moves from the first to the
  // third place raises no change.
  const std::vector<std::int64_t> before = ChosenNumbers();
  std::vector<Book> stat, user;
  for (const Book& book : all_) {
    // Rights 2 (deleting only) fail this test and 3 pass.
    if (entry_id_ != 0 && (book.grant & 1) == 0) continue;
    (book.kind == kStatKind ? stat : user).push_back(book);
  }
  offered_.clear();
  if (book_type_ == kBookTypeStatAndUser) offered_ = stat;
  offered_.insert(offered_.end(), user.begin(), user.end());

  SetItemIndex(-1);
  Items().BeginUpdate();
  Items().Clear();
  for (const Book& book : offered_) Items().Add(std::to_string(book.number) + "_" + book.name);
  Items().EndUpdate();
  checked_.assign(offered_.size(), false);
  // Quiet, since ApplyChoice would compare with the choice just emptied above; the comparison with
  // the earlier one follows, so OnChange comes at most once.
  ApplyChoice(keep, false);
  if (ChosenNumbers() != before) Change();
}

void TkxComboBook::ApplyChoice(const std::vector<std::int64_t>& numbers, bool notify) {
  const std::vector<std::int64_t> before = ChosenNumbers();
  if (multi_select_) {
    for (std::size_t i = 0; i < offered_.size(); ++i)
      checked_[i] = Contains(numbers, offered_[i].number);
    Changed(tk::Aspect::Text);
  } else {
    int index = -1;
    // The first number that is offered wins: with 7 not offered, 7,3,5 selects 3. With none
    // offered, index stays -1 and the choice is cleared.
    for (const std::int64_t n : numbers) {
      for (std::size_t i = 0; i < offered_.size() && index < 0; ++i)
        if (offered_[i].number == n) index = static_cast<int>(i);
      if (index >= 0) break;
    }
    SetItemIndex(index);
  }
  if (notify && ChosenNumbers() != before) Change();
}

bool TkxComboBook::CheckItem(int index, bool checked) {
  if (!multi_select_ || ReadOnly() || index < 0 || index >= static_cast<int>(offered_.size()))
    return false;
  bool changed = false;
  const bool reached = UserVerb([&] {
    // Setting the state it already has raises nothing and makes CheckItem return false.
    if (checked_[static_cast<std::size_t>(index)] == checked) return;
    checked_[static_cast<std::size_t>(index)] = checked;
    changed = true;
    Changed(tk::Aspect::Text);
    Change();
  });
  return reached && changed;
}

bool TkxComboBook::ItemChecked(int index) const {
  if (index < 0 || index >= static_cast<int>(offered_.size())) return false;
  // A renderer may ask while the list is being rebuilt, before the ticks are.
  if (multi_select_)
    return static_cast<std::size_t>(index) < checked_.size() &&
           checked_[static_cast<std::size_t>(index)];
  return index == ItemIndex();
}

bool TkxComboBook::ClickEditButton() {
  if (!show_edit_button_ || ReadOnly()) return false;
  if (!OnEditButtonClick) return DropDown();
  return UserVerb([&] { OnEditButtonClick(this); });
}

void TkxComboBook::DoDropDown() {
  // Loaded before the base opens the list, so the first opening already has its entries.
  EnsureLoaded();
  TkxCustomComboBox::DoDropDown();
}

void TkxComboBook::UserChose(int index) {
  if (!multi_select_) {
    TkxCustomComboBox::UserChose(index);
    return;
  }
  // In a multiple choice a pick ticks or unticks the entry.
  if (index < 0 || index >= static_cast<int>(offered_.size())) return;
  checked_[static_cast<std::size_t>(index)] = !checked_[static_cast<std::size_t>(index)];
  Changed(tk::Aspect::Text);
  Change();
}

}  // namespace kx::host
