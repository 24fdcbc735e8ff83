#include "toolkit/keys.h"

#include <cctype>

#include "toolkit/component.h"

namespace tk {

namespace {

struct KeyName {
  Word key;
  const char* name;
};

constexpr KeyName kKeyNames[] = {
    {VK_BACK, "BkSp"},   {VK_TAB, "Tab"},    {VK_ESCAPE, "Esc"}, {VK_RETURN, "Enter"},
    {VK_SPACE, "Space"}, {VK_PRIOR, "PgUp"}, {VK_NEXT, "PgDn"},  {VK_END, "End"},
    {VK_HOME, "Home"},   {VK_LEFT, "Left"},  {VK_UP, "Up"},      {VK_RIGHT, "Right"},
    {VK_DOWN, "Down"},   {VK_INSERT, "Ins"}, {VK_DELETE, "Del"},
};

std::string KeyText(Word key) {
  for (const KeyName& k : kKeyNames)
    if (k.key == key) return k.name;
  if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z'))
    return std::string(1, static_cast<char>(key));
  // VK_F5 is 0x74, so 0x74 - 0x70 + 1 gives "F5".
  if (key >= VK_F1 && key <= VK_F12) return "F" + std::to_string(key - VK_F1 + 1);
  return {};
}

}  // namespace

TShortCut ShortCut(Word key, TShiftState shift) {
  // The high four bits must be free, since the modifiers are stored there. Ctrl+Shift+N becomes
  // 0x4E | 0x4000 | 0x2000 = 0x604E.
  if (key & 0xF000) return 0;
  TShortCut result = key;
  if (shift & ssShift) result |= scShift;
  if (shift & ssCtrl) result |= scCtrl;
  if (shift & ssAlt) result |= scAlt;
  return result;
}

void ShortCutToKey(TShortCut shortcut, Word& key, TShiftState& shift) {
  key = shortcut & 0x0FFF;
  shift = 0;
  if (shortcut & scShift) shift |= ssShift;
  if (shortcut & scCtrl) shift |= ssCtrl;
  if (shortcut & scAlt) shift |= ssAlt;
}

std::string ShortCutToText(TShortCut shortcut) {
  std::string key = KeyText(shortcut & 0x0FFF);
  if (key.empty()) return {};
  std::string text;
  if (shortcut & scShift) text += "Shift+";
  if (shortcut & scCtrl) text += "Ctrl+";
  if (shortcut & scAlt) text += "Alt+";
  return text + key;
}

TShortCut TextToShortCut(std::string_view text) {
  TShortCut mods = 0;
  for (;;) {
    auto take = [&](std::string_view prefix, TShortCut bit) {
      // Prefixes are accepted in any order. The strict size test leaves at least one character for
      // the key name.
      if (text.size() > prefix.size() && SameText(text.substr(0, prefix.size()), prefix)) {
        text.remove_prefix(prefix.size());
        mods |= bit;
        return true;
      }
      return false;
    };
    if (!take("Shift+", scShift) && !take("Ctrl+", scCtrl) && !take("Alt+", scAlt)) break;
  }
  // Tries each code against its name, so "ctrl+f5" finds 0x74 and gives 0x4074.
  for (Word key = 1; key < 0x100; ++key) {
    std::string name = KeyText(key);
    if (!name.empty() && SameText(name, text)) return static_cast<TShortCut>(key | mods);
  }
  return 0;
}

char32_t KeyToChar(Word key, TShiftState shift) {
  if (shift & ssAlt) return 0;
  if (shift & ssCtrl) {
    if (key >= 'A' && key <= 'Z') return key - 'A' + 1;
    return 0;
  }
  switch (key) {
    case VK_BACK:
      return 8;
    case VK_TAB:
      return 9;
    case VK_RETURN:
      return 13;
    case VK_ESCAPE:
      return 27;
    case VK_SPACE:
      return ' ';
    default:
      break;
  }
  if (key >= '0' && key <= '9') return key;
  if (key >= 'A' && key <= 'Z') return (shift & ssShift) ? key : key - 'A' + 'a';
  return 0;
}

Word CharToKey(char32_t ch) {
  switch (ch) {
    case 8:
      return VK_BACK;
    case 9:
      return VK_TAB;
    case 13:
      return VK_RETURN;
    case 27:
      return VK_ESCAPE;
    case ' ':
      return VK_SPACE;
    default:
      break;
  }
  if (ch >= '0' && ch <= '9') return static_cast<Word>(ch);
  if (ch >= 'A' && ch <= 'Z') return static_cast<Word>(ch);
  if (ch >= 'a' && ch <= 'z') return static_cast<Word>(ch - 'a' + 'A');
  return 0;
}

}  // namespace tk
