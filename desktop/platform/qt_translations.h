#pragma once
// Qt's own texts (the buttons of message boxes, the file and print dialogs) in the user's
// language, so that they match the program's Chinese texts. The catalogues come from the
// system's Qt translations package; without them Qt's texts stay English and nothing fails.
//
// The object owns the catalogue it installed and removes it from the application when freed.
#include <QLocale>
#include <QString>
#include <QTranslator>

namespace kx::desktop {

class QtTranslations {
 public:
  QtTranslations() = default;
  ~QtTranslations();
  QtTranslations(const QtTranslations&) = delete;
  QtTranslations& operator=(const QtTranslations&) = delete;

  // Installs Qt's catalogue for `locale`, or for zh_CN (the program's own language) when
  // there is none for it, from `folder` (Qt's translations folder when empty). Gives the
  // language installed ("zh_CN"), or an empty text when no catalogue could be read.
  QString Install(const QLocale& locale, const QString& folder = {});

 private:
  QTranslator translator_;
  bool installed_ = false;
};

}  // namespace kx::desktop
