#pragma once
// Key codes, shift states and shortcuts. The values are the Windows virtual-key codes and
// shortcut words (scCtrl | 'F') that the screens' key handlers and action tables are written
// with; the Qt platform translates its keys into them.

#include <cstdint>
#include <string>
#include <string_view>

namespace tk {

using Word = uint16_t;

enum TShiftStateBits : unsigned {
  ssShift = 1,
  ssAlt = 2,
  ssCtrl = 4,
  ssLeft = 8,
  ssRight = 16,
  ssMiddle = 32,
  ssDouble = 64,
};
using TShiftState = unsigned;

inline constexpr Word VK_BACK = 0x08;
inline constexpr Word VK_TAB = 0x09;
inline constexpr Word VK_RETURN = 0x0D;
inline constexpr Word VK_SHIFT = 0x10;
inline constexpr Word VK_CONTROL = 0x11;
inline constexpr Word VK_MENU = 0x12;
inline constexpr Word VK_ESCAPE = 0x1B;
inline constexpr Word VK_SPACE = 0x20;
inline constexpr Word VK_PRIOR = 0x21;
inline constexpr Word VK_NEXT = 0x22;
inline constexpr Word VK_END = 0x23;
inline constexpr Word VK_HOME = 0x24;
inline constexpr Word VK_LEFT = 0x25;
inline constexpr Word VK_UP = 0x26;
inline constexpr Word VK_RIGHT = 0x27;
inline constexpr Word VK_DOWN = 0x28;
inline constexpr Word VK_INSERT = 0x2D;
inline constexpr Word VK_DELETE = 0x2E;
inline constexpr Word VK_F1 = 0x70;
inline constexpr Word VK_F2 = 0x71;
inline constexpr Word VK_F3 = 0x72;
inline constexpr Word VK_F4 = 0x73;
inline constexpr Word VK_F5 = 0x74;
inline constexpr Word VK_F6 = 0x75;
inline constexpr Word VK_F7 = 0x76;
inline constexpr Word VK_F8 = 0x77;
inline constexpr Word VK_F9 = 0x78;
inline constexpr Word VK_F10 = 0x79;
inline constexpr Word VK_F11 = 0x7A;
inline constexpr Word VK_F12 = 0x7B;
// Letters and digits use their upper-case ASCII code ('A', '0').

// A shortcut is a key code with modifier bits, 0 for none.
using TShortCut = uint16_t;
inline constexpr TShortCut scShift = 0x2000;
inline constexpr TShortCut scCtrl = 0x4000;
inline constexpr TShortCut scAlt = 0x8000;
inline constexpr TShortCut scNone = 0;

TShortCut ShortCut(Word key, TShiftState shift);
void ShortCutToKey(TShortCut shortcut, Word& key, TShiftState& shift);
// "Ctrl+N", "Shift+Del", "F5", "Enter"; empty for 0 or an unnamed key.
std::string ShortCutToText(TShortCut shortcut);
// The reverse of ShortCutToText, case-insensitive; 0 when not understood.
TShortCut TextToShortCut(std::string_view text);

// The character a key press produces with the given shift state, as the
// keyboard sends it after the key-down: Enter 13, Escape 27, Ctrl+Y 25,
// letters and digits; 0 when the key makes no character.
char32_t KeyToChar(Word key, TShiftState shift);
// The key code that types a character (letters, digits, space and the control
// characters above); 0 when none does (a character from an input method).
Word CharToKey(char32_t ch);

}  // namespace tk
