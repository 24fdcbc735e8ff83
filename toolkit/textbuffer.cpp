/*
 * Holds the text of an edit field as UTF-8 with a caret and selection counted in code points, and
 * converts between the two by scanning from the start of the text. Text changes only in SetText
 * and ReplaceSelection, and both recount length_. The delete methods widen an empty selection to
 * one character and then pass through ReplaceSelection. The selection must stay within 0 and
 * length_, which the byte offsets rely on.
 */
#include "toolkit/textbuffer.h"

#include <algorithm>

namespace tk {

namespace {

// Continuation bytes have the bits 10xxxxxx, so counting the other bytes counts characters: 金 is
// E9 87 91 and only E9 counts.
bool IsContinuation(unsigned char c) {
  return (c & 0xC0) == 0x80;
}

}  // namespace

int Utf8Length(std::string_view text) {
  int n = 0;
  for (char c : text)
    if (!IsContinuation(static_cast<unsigned char>(c))) ++n;
  return n;
}

// In "a金b" character 2 is b at byte 4, as 金 fills bytes 1 to 3.
size_t Utf8Offset(std::string_view text, int index) {
  if (index <= 0) return 0;
  int seen = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (!IsContinuation(static_cast<unsigned char>(text[i]))) {
      if (seen == index) return i;
      ++seen;
    }
  }
  return text.size();
}

std::string Utf8Substr(std::string_view text, int start, int count) {
  size_t from = Utf8Offset(text, start);
  // A negative count is raised to 0; otherwise to could fall before from, and the unsigned
  // difference would wrap round.
  size_t to = Utf8Offset(text, start + std::max(count, 0));
  return std::string(text.substr(from, to - from));
}

std::u32string Utf8ToUtf32(std::string_view text) {
  std::u32string out;
  size_t i = 0;
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    char32_t cp;
    int extra;
    if (c < 0x80) {
      cp = c;
      extra = 0;
    } else if ((c & 0xE0) == 0xC0) {
      cp = c & 0x1F;
      extra = 1;
    } else if ((c & 0xF0) == 0xE0) {
      cp = c & 0x0F;
      extra = 2;
    } else if ((c & 0xF8) == 0xF0) {
      cp = c & 0x07;
      extra = 3;
    } else {
      out.push_back(0xFFFD);  // a stray byte
      ++i;
      continue;
    }
    ++i;
    int got = 0;
    while (got < extra && i < text.size() && IsContinuation(static_cast<unsigned char>(text[i]))) {
      cp = (cp << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
      ++i;
      ++got;
    }
    // A sequence cut short becomes a single U+FFFD. The byte that broke it was not consumed, so E9
    // 87 41 gives U+FFFD and then A.
    out.push_back(got == extra ? cp : 0xFFFD);
  }
  return out;
}

std::string CharToUtf8(char32_t cp) {
  std::string out;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x110000) {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    // The UTF-8 form of U+FFFD, for values beyond the Unicode range.
    out += "\xEF\xBF\xBD";
  }
  return out;
}

std::string Utf32ToUtf8(std::u32string_view text) {
  std::string out;
  for (char32_t c : text) out += CharToUtf8(c);
  return out;
}

void TextBuffer::SetText(std::string_view text) {
  text_ = text;
  length_ = Utf8Length(text_);
  sel_start_ = 0;
  sel_length_ = 0;
}

void TextBuffer::SetSelection(int start, int length) {
  // The start is clamped first because the room for the length depends on it: with 5 characters,
  // (3, 9) becomes (3, 2).
  start = std::clamp(start, 0, length_);
  length = std::clamp(length, 0, length_ - start);
  sel_start_ = start;
  sel_length_ = length;
}

std::string TextBuffer::SelText() const {
  return Utf8Substr(text_, sel_start_, sel_length_);
}

bool TextBuffer::ReplaceSelection(std::string_view text) {
  std::string insert(text);
  int insert_len = Utf8Length(insert);
  if (max_length_ > 0) {
    // Selected characters count as free because they are about to go: limit 5, length 5 and 2
    // selected leave room for 2.
    int room = max_length_ - (length_ - sel_length_);
    // SetText does not apply the limit, so the text may already exceed it. It can then still be
    // shortened but not grow.
    if (room < 0) room = 0;
    if (insert_len > room) {
      insert = Utf8Substr(insert, 0, room);
      insert_len = room;
    }
  }
  if (insert_len == 0 && sel_length_ == 0) return false;
  size_t from = Utf8Offset(text_, sel_start_);
  size_t to = Utf8Offset(text_, sel_start_ + sel_length_);
  std::string before = text_;
  text_.replace(from, to - from, insert);
  length_ = Utf8Length(text_);
  sel_start_ += insert_len;
  sel_length_ = 0;
  // Replacing a selection with equal text returns false, although the caret has moved.
  return text_ != before;
}

bool TextBuffer::DeleteBackward() {
  if (sel_length_ == 0) {
    if (sel_start_ == 0) return false;
    sel_start_ -= 1;
    sel_length_ = 1;
  }
  return ReplaceSelection("");
}

bool TextBuffer::DeleteForward() {
  if (sel_length_ == 0) {
    if (sel_start_ >= length_) return false;
    sel_length_ = 1;
  }
  return ReplaceSelection("");
}

void TextBuffer::MoveCaret(int position) {
  SetSelection(position, 0);
}

}  // namespace tk
