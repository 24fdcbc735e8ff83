#pragma once
// TkxComboBook, the account-set chooser. It lists the session user's account sets with
// the user's rights on each, as the server gives them ("Host_UserAccountSets": l_ztbh,
// vc_name, vc_kind, l_grant), and gives the chosen numbers as text. The list is fetched
// the first time it is needed (opening, setting a value, asking rights) and kept until
// Reload; a failed fetch shows the server's text and leaves the list empty.
//
// Rights bits: 1 adding and editing, 2 deleting.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/kxcontrols.h"
#include "toolkit/component.h"

namespace kx::host {

inline constexpr const char* kBookTypeUser = "用户账套";
inline constexpr const char* kBookTypeStatAndUser = "统计账套+用户账套";

class TkxComboBook : public TkxCustomComboBox {
 public:
  struct Book {
    std::int64_t number = 0;
    std::string name;
    std::string kind;  // "fund", "managed", "stat" ...
    int grant = 0;
  };

  explicit TkxComboBook(tk::TComponent* AOwner);
  std::string ClassName() const override { return "TkxComboBook"; }

  // "用户账套" (default): the user's account sets other than statistics sets;
  // "统计账套+用户账套": the statistics sets first, then the others.
  const std::string& BookType() const { return book_type_; }
  void SetBookType(std::string_view type);
  // 0 offers every account set the user may see (viewing); any other entry offers only
  // those the user may add to and edit (bit 1).
  int EntryID() const { return entry_id_; }
  void SetEntryID(int id);
  // Several account sets may be ticked; the value joins their numbers with ",".
  bool MultiSelect() const { return multi_select_; }
  void SetMultiSelect(bool value);
  bool ShowEditButton() const { return show_edit_button_; }
  void SetShowEditButton(bool value) { show_edit_button_ = value; }

  // The chosen numbers, "12" or "1,3" in list order; empty when none.
  std::string GetValue() const override;
  // Chooses the listed account sets named in a text of numbers separated by ","; numbers
  // not offered are left out. Raises OnChange when the choice changes.
  void SetValue(std::string_view numbers) override;
  std::vector<std::int64_t> ChosenNumbers() const;
  // What the combo shows: the chosen account sets' labels joined by ",".
  std::string GetText() const override;

  // Rights of the current choice: those of the chosen account set, for several the bits
  // all of them share; 0 without a choice.
  int BookGrant() const;
  // The user's rights bits on one account set; 0 when the user may not see it.
  int GetBookGrant(std::int64_t number) const;
  int GetBookGrant(std::string_view number) const;

  // The offered account sets, in list order (Items holds their labels "number_name").
  const std::vector<Book>& Offered() const;
  // Fetches the list again; the choice keeps what is still offered.
  void Reload();
  bool Loaded() const { return loaded_; }

  // Raises OnChange, as a program may after changing how the chooser chooses.
  void DoChange() { Change(); }

  // User verbs.
  // Ticks or unticks an offered account set in a multiple choice.
  bool CheckItem(int index, bool checked);
  bool ItemChecked(int index) const;
  // The button beside the chooser: OnEditButtonClick, or else the list opens.
  bool ClickEditButton();
  tk::TNotifyEvent OnEditButtonClick;

 protected:
  void DoDropDown() override;
  void UserChose(int index) override;

 private:
  // Fetches the list the first time; const readers call it too, as loading does not
  // change what the chooser stands for.
  void EnsureLoaded();
  void Fetch();
  void Rebuild(const std::vector<std::int64_t>& keep);
  void ApplyChoice(const std::vector<std::int64_t>& numbers, bool notify);

  std::string book_type_ = kBookTypeUser;
  int entry_id_ = 0;
  bool multi_select_ = false;
  bool show_edit_button_ = false;
  std::vector<Book> all_;
  bool loaded_ = false;
  std::vector<Book> offered_;
  std::vector<bool> checked_;  // per offered entry, multiple choice only
};

}  // namespace kx::host
