/*
 * Keeps each text and its object in two parallel vectors, items_ and objects_, so that one index
 * means the same entry in both. Adding, removing or moving an entry changes both vectors, and the
 * parsers build a new list of texts before they replace the old one and reset the objects to null.
 * Edits end in Changed, which calls OnChange at once or, between BeginUpdate and EndUpdate, only
 * notes that a change is pending.
 */
#include "toolkit/strings.h"

#include <stdexcept>
#include <utility>

namespace tk {

TStrings::TStrings(std::initializer_list<std::string> items)
    : items_(items), objects_(items.size(), nullptr) {}

// Takes over the entries only: this list keeps its own OnChange and update count, and its own
// handler hears of the new content.
TStrings& TStrings::operator=(const TStrings& other) {
  Assign(other);
  return *this;
}

void TStrings::CheckIndex(int index) const {
  if (index < 0 || index >= Count())
    throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
}

const std::string& TStrings::Strings(int index) const {
  CheckIndex(index);
  return items_[static_cast<size_t>(index)];
}

void TStrings::SetStrings(int index, std::string_view text) {
  CheckIndex(index);
  // The same text again is no change, so OnChange stays silent. The comparison is exact, so a
  // change of letter case alone does count.
  if (items_[static_cast<size_t>(index)] == text) return;
  items_[static_cast<size_t>(index)] = text;
  Changed();
}

TObject* TStrings::Objects(int index) const {
  CheckIndex(index);
  return objects_[static_cast<size_t>(index)];
}

void TStrings::SetObjects(int index, TObject* object) {
  CheckIndex(index);
  objects_[static_cast<size_t>(index)] = object;
  Changed();
}

int TStrings::Add(std::string_view text) {
  return AddObject(text, nullptr);
}

int TStrings::AddObject(std::string_view text, TObject* object) {
  items_.emplace_back(text);
  objects_.push_back(object);
  Changed();
  return Count() - 1;
}

void TStrings::Insert(int index, std::string_view text) {
  InsertObject(index, text, nullptr);
}

void TStrings::InsertObject(int index, std::string_view text, TObject* object) {
  // Index Count() is allowed here, unlike in CheckIndex, and appends.
  if (index < 0 || index > Count())
    throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
  items_.insert(items_.begin() + index, std::string(text));
  objects_.insert(objects_.begin() + index, object);
  Changed();
}

void TStrings::Delete(int index) {
  CheckIndex(index);
  items_.erase(items_.begin() + index);
  objects_.erase(objects_.begin() + index);
  Changed();
}

void TStrings::Clear() {
  // Clearing an empty list notifies nobody, whereas Assign notifies even when both lists are
  // empty.
  if (items_.empty()) return;
  items_.clear();
  objects_.clear();
  Changed();
}

void TStrings::Assign(const TStrings& other) {
  if (this == &other) return;
  items_ = other.items_;
  objects_ = other.objects_;
  Changed();
}

void TStrings::Exchange(int a, int b) {
  CheckIndex(a);
  CheckIndex(b);
  std::swap(items_[static_cast<size_t>(a)], items_[static_cast<size_t>(b)]);
  std::swap(objects_[static_cast<size_t>(a)], objects_[static_cast<size_t>(b)]);
  Changed();
}

int TStrings::IndexOf(std::string_view text) const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (SameText(items_[i], text)) return static_cast<int>(i);
  return -1;
}

int TStrings::IndexOfObject(const TObject* object) const {
  for (size_t i = 0; i < objects_.size(); ++i)
    if (objects_[i] == object) return static_cast<int>(i);
  return -1;
}

// Entries "a" and "b" give "a\r\nb\r\n". An empty list gives an empty string, while a single empty
// entry gives "\r\n".
std::string TStrings::Text() const {
  std::string out;
  for (const std::string& s : items_) {
    out += s;
    out += "\r\n";
  }
  return out;
}

void TStrings::SetText(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  // The loop stops once start reaches the end, so a final line break adds no empty entry: "a\r\n"
  // gives one entry, "a\n\nb" gives "a", "" and "b".
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      lines.emplace_back(text.substr(start));
      break;
    }
    lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
    if (text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
  }
  items_ = std::move(lines);
  objects_.assign(items_.size(), nullptr);
  Changed();
}

std::string TStrings::CommaText() const {
  std::string out;
  for (size_t i = 0; i < items_.size(); ++i) {
    if (i) out += ',';
    const std::string& s = items_[i];
    // An empty entry is written as two quotes, which keeps a list of one empty entry apart from an
    // empty list.
    bool quote = s.empty() || s.find_first_of(" ,\"") != std::string::npos;
    if (!quote) {
      out += s;
      continue;
    }
    out += '"';
    for (char c : s) {
      // A quote inside an entry is doubled, so a"b is written as "a""b".
      if (c == '"') out += '"';
      out += c;
    }
    out += '"';
  }
  return out;
}

void TStrings::SetCommaText(std::string_view text) {
  std::vector<std::string> out;
  size_t i = 0;
  // The cast keeps bytes above 0x7F, as in UTF-8 text, from comparing as negative where char is
  // signed and being skipped as blanks.
  auto skip_blanks = [&] {
    while (i < text.size() && static_cast<unsigned char>(text[i]) <= ' ') ++i;
  };
  skip_blanks();
  while (i < text.size()) {
    std::string item;
    if (text[i] == '"') {
      ++i;
      while (i < text.size()) {
        if (text[i] == '"') {
          if (i + 1 < text.size() && text[i + 1] == '"') {
            item += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        item += text[i++];
      }
    } else {
      // Blanks end an unquoted item just as commas do: a b,c gives three entries. In a,,b the
      // middle item ends before it takes a character and becomes an empty entry.
      while (i < text.size() && text[i] != ',' && static_cast<unsigned char>(text[i]) > ' ')
        item += text[i++];
    }
    out.push_back(std::move(item));
    skip_blanks();
    if (i < text.size() && text[i] == ',') {
      ++i;
      skip_blanks();
      // The outer loop would end here, so the empty entry after a final comma is added by hand: a,
      // gives "a" and "".
      if (i >= text.size()) out.emplace_back();
    }
  }
  items_ = std::move(out);
  objects_.assign(items_.size(), nullptr);
  Changed();
}

void TStrings::SetDelimited(std::string_view text, char delimiter) {
  std::vector<std::string> out;
  // Empty text gives an empty list, not one empty entry.
  if (!text.empty()) {
    size_t start = 0;
    for (;;) {
      size_t end = text.find(delimiter, start);
      out.emplace_back(text.substr(start, end == std::string_view::npos ? end : end - start));
      if (end == std::string_view::npos) break;
      start = end + 1;
    }
  }
  items_ = std::move(out);
  objects_.assign(items_.size(), nullptr);
  Changed();
}

void TStrings::EndUpdate() {
  if (update_count_ > 0 && --update_count_ == 0 && pending_change_) {
    // Cleared before the call, so that a handler which opens and closes an update of its own does
    // not find the old flag and report again.
    pending_change_ = false;
    if (OnChange) OnChange();
  }
}

void TStrings::Changed() {
  if (update_count_ > 0) {
    pending_change_ = true;
    return;
  }
  if (OnChange) OnChange();
}

}  // namespace tk
