#pragma once
// Multi-line text fields: memos and read-only rich text.

#include <string>
#include <string_view>

#include "toolkit/edit.h"
#include "toolkit/strings.h"

namespace tk {

enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };

// A multi-line text field. Lines and Text are two views of one text; lines
// are joined by CR LF. Enter inserts a line break when WantReturns is on.
class TCustomMemo : public TCustomEdit {
 public:
  explicit TCustomMemo(TComponent* AOwner);
  std::string ClassName() const override { return "TCustomMemo"; }
  const PropertyInfo* FindProperty(std::string_view name) const override;

  void SetText(std::string_view text) override;
  // The lines; changing them changes the text.
  TStrings& Lines() { return lines_; }
  const TStrings& Lines() const { return lines_; }
  bool WantReturns() const { return want_returns_; }
  void SetWantReturns(bool value) { want_returns_ = value; }
  bool WantTabs() const { return want_tabs_; }
  void SetWantTabs(bool value) { want_tabs_ = value; }
  bool WordWrap() const { return word_wrap_; }
  void SetWordWrap(bool value);
  TScrollStyle ScrollBars() const { return scroll_bars_; }
  void SetScrollBars(TScrollStyle value);
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment value);

 protected:
  void Change() override;
  bool WantsKey(Word key, TShiftState shift) const override;
  void KeyPressDefault(char32_t& key) override;
  bool MultiLine() const override { return true; }

 private:
  void SyncLinesFromText();
  TStrings lines_;
  bool syncing_ = false;
  bool want_returns_ = true;
  bool want_tabs_ = false;
  bool word_wrap_ = true;
  TScrollStyle scroll_bars_ = ssNone;
  TAlignment alignment_ = taLeftJustify;
};

class TMemo : public TCustomMemo {
 public:
  using TCustomMemo::TCustomMemo;
  std::string ClassName() const override { return "TMemo"; }
};

// Rich text shown as its lines; the screens use it read-only for
// instructions. Paragraph looks are left to the renderer.
class TRichEdit : public TCustomMemo {
 public:
  explicit TRichEdit(TComponent* AOwner);
  std::string ClassName() const override { return "TRichEdit"; }
  const PropertyInfo* FindProperty(std::string_view name) const override;
  bool PlainText() const { return plain_text_; }
  void SetPlainText(bool value) { plain_text_ = value; }

 private:
  bool plain_text_ = false;
};

}  // namespace tk
