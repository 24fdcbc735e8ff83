#pragma once
// The plug-in's own coded drop-downs. TkxComboBoxValueW pairs its visible entries (Items) by
// position with codes (Values) and has a read-only lock; TkxComboBoxValueEn adds a list that
// searches as the user types, filled from a record set of candidates.
//
// Ownership: the searching combo owns its candidate data set; the record sets it shows are
// shared with whoever supplied them. Failures: a candidate source that cannot be searched
// (no such display field) lists nothing; nothing throws out of a user's action.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data/recordset.h"
#include "toolkit/db.h"
#include "toolkit/stdctrls.h"

namespace kx::plugin {

class TkxComboBoxValueW : public tk::TComboBox {
 public:
  explicit TkxComboBoxValueW(tk::TComponent* AOwner);
  std::string ClassName() const override { return "TkxComboBoxValueW"; }
  const tk::PropertyInfo* FindProperty(std::string_view name) const override;

  // The codes, position i belonging to label i of Items.
  tk::TStrings& Values() { return values_; }
  const tk::TStrings& Values() const { return values_; }
  void SetValues(const tk::TStrings& values) { values_.Assign(values); }

  bool ReadOnly() const { return read_only_; }
  void SetReadOnly(bool value);
  // Widen the open list to its widest label.
  bool DropDownAutoWidth() const { return drop_down_auto_width_; }
  void SetDropDownAutoWidth(bool value) { drop_down_auto_width_ = value; }
  // The width the open list has (for renderers): the widest label plus 10 with
  // DropDownAutoWidth, never narrower than the control.
  int DroppedWidth() const { return dropped_width_; }

  // Whether the list may be shown for a search text; the plain combo has nothing to load.
  virtual bool LoadItems(std::string_view text);
  // The code of entry `index`: its code when it has a non-empty one, else its label, else "".
  std::string GetValueAt(int index) const;
  // The chosen code; "" when no entry is chosen or it has no code in Values.
  virtual std::string GetValue() const;
  // Chooses the first entry whose code is `code`, or none; raises OnChange only when the
  // choice really changes.
  virtual void SetValue(std::string_view code);
  // Empties Items and Values.
  void Clear();

  // User verbs refused while read-only.
  bool Click() override;
  bool DblClick() override;

 protected:
  bool UserCanChoose() const override { return !read_only_; }
  void UserChose(int index) override;
  void DoDropDown() override;
  void KeyPressDefault(char32_t& key) override;
  void KeyDownDefault(tk::Word& key, tk::TShiftState shift) override;
  // Replaces Items and Values without the re-synchronisation of a change of Values.
  void ReplaceEntries(const std::vector<std::string>& labels,
                      const std::vector<std::string>& codes);
  void InsertEntry(int index, std::string_view label, std::string_view code);
  // Recomputes the open list's width after the entries changed.
  void UpdateDroppedWidth();
  // Set when a search has loaded the list; the next opening of an empty list reloads it.
  bool lazy_load_ = false;
  // True while SetValue applies a code.
  bool setting_value_ = false;

 private:
  void ValuesChanged();
  tk::TStrings values_;
  bool read_only_ = false;
  bool drop_down_auto_width_ = false;
  int dropped_width_ = 0;
  bool syncing_ = false;
};

// Gives the candidates for a typed text (mode 0) or for one code (mode 1); null for none.
using TCandidateQuery =
    std::function<std::shared_ptr<kx::data::RecordSet>(const std::string& text, int mode)>;

inline constexpr int kSearchByText = 0;
inline constexpr int kLookUpCode = 1;

class TkxComboBoxValueEn : public TkxComboBoxValueW {
 public:
  explicit TkxComboBoxValueEn(tk::TComponent* AOwner);
  std::string ClassName() const override { return "TkxComboBoxValueEn"; }
  const tk::PropertyInfo* FindProperty(std::string_view name) const override;

  // Configuration: the field giving an entry's code, the fields whose texts (joined by one
  // blank) give its label, and where candidates come from.
  const std::string& KeyField() const { return key_field_; }
  void SetKeyField(std::string_view field) { key_field_ = field; }
  const std::vector<std::string>& DisplayFields() const { return display_fields_; }
  void SetDisplayFields(std::vector<std::string> fields) { display_fields_ = std::move(fields); }
  // On: the query callback gives the candidates for each search. Off: the candidates set
  // with SetCandidates are filtered here.
  bool ConnecttDBQuery() const { return connect_db_query_; }
  void SetConnecttDBQuery(bool value) { connect_db_query_ = value; }
  int ViewRecordCount() const { return view_record_count_; }
  void SetViewRecordCount(int value) { view_record_count_ = value < 0 ? 0 : value; }
  // Open the list as soon as a character is typed; Tab closes it.
  bool AutoDropDown() const { return auto_drop_down_; }
  void SetAutoDropDown(bool value) { auto_drop_down_ = value; }
  TCandidateQuery OnQuery;

  // Takes a record set of candidates (shared, not copied) and marks them loaded.
  void SetCandidates(std::shared_ptr<kx::data::RecordSet> candidates);
  // The local filter now in force on the candidates ("" for none).
  std::string CandidateFilter() const;

  // Searches the candidates for `text` (locally when ConnecttDBQuery is off) and rebuilds
  // the entries from the first ViewRecordCount candidates. The text is always a literal.
  bool LoadItems(std::string_view text) override;
  // A non-empty code is looked up among the candidates (asking the query callback first
  // when connected) and added as the first entry when missing, then chosen.
  void SetValue(std::string_view code) override;

 protected:
  void KeyPressDefault(char32_t& key) override;
  void KeyDownDefault(tk::Word& key, tk::TShiftState shift) override;

 private:
  void RebuildEntries();
  void TakeQueryAnswer(std::shared_ptr<kx::data::RecordSet> answer);
  // Runs a search for the edit text and shows the list, keeping the caret.
  void SearchTypedText(bool ask_server);
  std::string DisplayTextAt(int position) const;
  std::string KeyTextAt(int position) const;
  // The visible candidate whose key is `code`, or -1.
  int FindCandidate(std::string_view code) const;

  tk::TADODataSet* candidates_ = nullptr;
  std::string key_field_;
  std::vector<std::string> display_fields_;
  bool connect_db_query_ = true;
  int view_record_count_ = 100;
  bool auto_drop_down_ = false;
  bool loaded_ = false;
};

// A LIKE pattern that matches `text` literally anywhere: '%text%' with quotes doubled and the
// wildcard and bracket characters bracketed, ready to go between the filter's quotes.
std::string LiteralContainsPattern(std::string_view text);

}  // namespace kx::plugin
