/*
 * Turns a refused typed character into 0 in place; a paste is judged by putting each clipboard
 * character through the same test.
 */
#include "plugin/framework/kxPosKeyPress.h"

#include "toolkit/application.h"
#include "toolkit/textbuffer.h"

namespace kx::plugin {
namespace {

// Larger keys are ruled out before the cast, which would cut U+0121 down to '!'.
bool InSet(char32_t key, std::string_view set) {
  return key < 128 && set.find(static_cast<char>(key)) != std::string_view::npos;
}

}  // namespace

bool IsRefusedKey(char32_t key, std::string_view allowed) {
  // The caller's characters win over the punctuation groups.
  if (InSet(key, kAlwaysAllowedKeys) || InSet(key, allowed)) return false;
  return InSet(key, kPunctuationGroup1) || InSet(key, kPunctuationGroup2) ||
         InSet(key, kPunctuationGroup3);
}

void FilterKey(char32_t& key, std::string_view allowed) {
  if (key == kPasteChar) {
    for (char32_t ch : tk::Utf8ToUtf32(tk::Application().ClipboardText())) {
      if (IsRefusedKey(ch, allowed)) {
        key = 0;
        return;
      }
    }
    return;
  }
  if (IsRefusedKey(key, allowed)) key = 0;
}

}  // namespace kx::plugin
