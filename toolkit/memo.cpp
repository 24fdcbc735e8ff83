#include "toolkit/memo.h"

#include "toolkit/peer.h"
#include "toolkit/property_helpers.h"

namespace tk {

TCustomMemo::TCustomMemo(TComponent* AOwner) : TCustomEdit(AOwner) {
  SetBounds(0, 0, 185, 89);
  lines_.OnChange = [this] {
    if (syncing_) return;
    std::string joined;
    for (int i = 0; i < lines_.Count(); ++i) {
      if (i) joined += "\r\n";
      joined += lines_[i];
    }
    TCustomEdit::SetText(joined);
  };
}

const PropertyInfo* TCustomMemo::FindProperty(std::string_view name) const {
  static const std::vector<PropertyInfo> table = {
      props::Make("WantReturns", &TCustomMemo::WantReturns, &TCustomMemo::SetWantReturns),
      props::Make("WantTabs", &TCustomMemo::WantTabs, &TCustomMemo::SetWantTabs),
      props::Make("WordWrap", &TCustomMemo::WordWrap, &TCustomMemo::SetWordWrap),
  };
  if (const PropertyInfo* p = FindIn(table, name)) return p;
  return TCustomEdit::FindProperty(name);
}

void TCustomMemo::SetText(std::string_view text) {
  TCustomEdit::SetText(text);
}

void TCustomMemo::SyncLinesFromText() {
  // A text ending in a line break has an empty last line, so lines and text
  // give each other back unchanged.
  const std::string& text = buffer_.Text();
  syncing_ = true;
  lines_.BeginUpdate();
  lines_.Clear();
  if (!text.empty()) {
    size_t start = 0;
    for (;;) {
      size_t end = text.find_first_of("\r\n", start);
      if (end == std::string::npos) {
        lines_.Add(std::string_view(text).substr(start));
        break;
      }
      lines_.Add(std::string_view(text).substr(start, end - start));
      start = end + 1;
      if (text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
    }
  }
  lines_.EndUpdate();
  syncing_ = false;
}

void TCustomMemo::Change() {
  SyncLinesFromText();
  Changed(Aspect::Items);
  TCustomEdit::Change();
}

bool TCustomMemo::WantsKey(Word key, TShiftState shift) const {
  if (key == VK_RETURN) return want_returns_ || (shift & ssCtrl);
  if (key == VK_TAB) return want_tabs_;
  return TCustomEdit::WantsKey(key, shift);
}

void TCustomMemo::KeyPressDefault(char32_t& key) {
  if (key == 13) {
    UserInsert("\r\n");
    return;
  }
  if (key == 9) {
    if (want_tabs_) UserInsert("\t");
    return;
  }
  TCustomEdit::KeyPressDefault(key);
}

void TCustomMemo::SetWordWrap(bool value) {
  if (word_wrap_ == value) return;
  word_wrap_ = value;
  Changed(Aspect::Alignment);
}

void TCustomMemo::SetScrollBars(TScrollStyle value) {
  if (scroll_bars_ == value) return;
  scroll_bars_ = value;
  Changed(Aspect::Style);
}

void TCustomMemo::SetAlignment(TAlignment value) {
  if (alignment_ == value) return;
  alignment_ = value;
  Changed(Aspect::Alignment);
}

TRichEdit::TRichEdit(TComponent* AOwner) : TCustomMemo(AOwner) {}

const PropertyInfo* TRichEdit::FindProperty(std::string_view name) const {
  static const std::vector<PropertyInfo> table = {
      props::Make("PlainText", &TRichEdit::PlainText, &TRichEdit::SetPlainText),
  };
  if (const PropertyInfo* p = FindIn(table, name)) return p;
  return TCustomMemo::FindProperty(name);
}

}  // namespace tk
