#pragma once
// The text, caret and selection of an edit field, counted in characters
// (Unicode code points) while the text stays UTF-8.

#include <string>
#include <string_view>

namespace tk {

class TextBuffer {
 public:
  const std::string& Text() const { return text_; }
  // Replaces the whole text; the caret goes to the start, nothing selected.
  void SetText(std::string_view text);
  int Length() const { return length_; }

  int SelStart() const { return sel_start_; }
  int SelLength() const { return sel_length_; }
  // Clamped to the text.
  void SetSelection(int start, int length);
  std::string SelText() const;
  void SelectAll() { SetSelection(0, length_); }

  // Most characters the text may hold; 0 for no limit.
  int MaxLength() const { return max_length_; }
  void SetMaxLength(int value) { max_length_ = value < 0 ? 0 : value; }

  // Replaces the selection with as much of `text` as the limit lets in and
  // puts the caret after it. False when the text did not change.
  bool ReplaceSelection(std::string_view text);
  // Backspace: the selection, or else the character before the caret.
  bool DeleteBackward();
  // Delete: the selection, or else the character after the caret.
  bool DeleteForward();
  void MoveCaret(int position);

 private:
  std::string text_;
  int length_ = 0;
  int sel_start_ = 0;
  int sel_length_ = 0;
  int max_length_ = 0;
};

// UTF-8 helpers.
int Utf8Length(std::string_view text);
// Byte offset of character `index` (clamped to the end).
size_t Utf8Offset(std::string_view text, int index);
std::string Utf8Substr(std::string_view text, int start, int count);
std::u32string Utf8ToUtf32(std::string_view text);
std::string Utf32ToUtf8(std::u32string_view text);
std::string CharToUtf8(char32_t ch);

}  // namespace tk
