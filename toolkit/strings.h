#pragma once
// A list of texts with an optional object per entry: combo box items, memo
// lines. The list does not own the objects.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/component.h"

namespace tk {

class TStrings {
 public:
  TStrings() = default;
  TStrings(std::initializer_list<std::string> items);
  TStrings(const TStrings& other) : items_(other.items_), objects_(other.objects_) {}
  TStrings& operator=(const TStrings& other);

  int Count() const { return static_cast<int>(items_.size()); }
  bool Empty() const { return items_.empty(); }
  // Entry i; throws std::out_of_range ("List index out of bounds") for a bad
  // index, a programming fault that a user action shows as an error message.
  const std::string& Strings(int index) const;
  const std::string& operator[](int index) const { return Strings(index); }
  void SetStrings(int index, std::string_view text);
  TObject* Objects(int index) const;
  void SetObjects(int index, TObject* object);

  int Add(std::string_view text);
  int AddObject(std::string_view text, TObject* object);
  void Insert(int index, std::string_view text);
  void InsertObject(int index, std::string_view text, TObject* object);
  void Delete(int index);
  void Clear();
  void Assign(const TStrings& other);
  void Exchange(int a, int b);
  // First entry equal to text ignoring ASCII letter case; -1 when none.
  int IndexOf(std::string_view text) const;
  int IndexOfObject(const TObject* object) const;

  // All entries, each followed by CR LF.
  std::string Text() const;
  // Splits at CR LF, LF or CR.
  void SetText(std::string_view text);
  // Entries joined by commas, quoting those with blanks, commas or quotes.
  std::string CommaText() const;
  void SetCommaText(std::string_view text);
  // Splits at `delimiter` without any quoting rules ("1351,1353").
  void SetDelimited(std::string_view text, char delimiter);

  const std::vector<std::string>& Items() const { return items_; }

  // While an update is under way OnChange waits until the last EndUpdate.
  void BeginUpdate() { ++update_count_; }
  void EndUpdate();
  std::function<void()> OnChange;

 private:
  void Changed();
  void CheckIndex(int index) const;
  std::vector<std::string> items_;
  std::vector<TObject*> objects_;
  int update_count_ = 0;
  bool pending_change_ = false;
};

}  // namespace tk
