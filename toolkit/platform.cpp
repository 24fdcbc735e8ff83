/*
 * Maps message box flags to the buttons a box offers and to the answers it can give, and
 * implements the platform that has no screen. The headless message box takes its answer from the
 * same button table, so it can only give a button the flags offer.
 */
#include "toolkit/platform.h"

#include "toolkit/forms.h"

namespace tk {

namespace {

struct Buttons {
  int ids[3];
  int count;
};

Buttons ButtonsOf(unsigned flags) {
  switch (flags & MB_TYPEMASK) {
    case MB_OKCANCEL:
      return {{IDOK, IDCANCEL, 0}, 2};
    case MB_ABORTRETRYIGNORE:
      return {{IDABORT, IDRETRY, IDIGNORE}, 3};
    case MB_YESNOCANCEL:
      return {{IDYES, IDNO, IDCANCEL}, 3};
    case MB_YESNO:
      return {{IDYES, IDNO, 0}, 2};
    case MB_RETRYCANCEL:
      return {{IDRETRY, IDCANCEL, 0}, 2};
    default:
      return {{IDOK, 0, 0}, 1};
  }
}

}  // namespace

int MessageBoxDefaultAnswer(unsigned flags) {
  Buttons b = ButtonsOf(flags);
  // MB_DEFBUTTON2 shifts down to index 1, which for MB_YESNO is IDNO. An index past the last
  // button falls back to the first, so the zero padding in ids is not returned.
  int index = static_cast<int>((flags & MB_DEFMASK) >> 8);
  if (index >= b.count) index = 0;
  return b.ids[index];
}

int MessageBoxDismissAnswer(unsigned flags) {
  Buttons b = ButtonsOf(flags);
  for (int i = 0; i < b.count; ++i)
    if (b.ids[i] == IDCANCEL) return IDCANCEL;
  if ((flags & MB_TYPEMASK) == MB_YESNO) return IDNO;
  if ((flags & MB_TYPEMASK) == MB_ABORTRETRYIGNORE) return IDABORT;
  return IDOK;
}

void HeadlessPlatform::RunModal(TForm& form) {
  // Nobody can act on the form: whatever its code set when it showed stands.
  form.TryEndModal();
}

int HeadlessPlatform::MessageBox(std::string_view, std::string_view, unsigned flags) {
  return MessageBoxDefaultAnswer(flags);
}

std::optional<std::string> HeadlessPlatform::OpenFileDialog(const FileDialogRequest&) {
  return std::nullopt;
}

std::optional<std::string> HeadlessPlatform::SaveFileDialog(const FileDialogRequest&) {
  return std::nullopt;
}

}  // namespace tk
