/*
 * Loads one Qt message catalogue into a single translator and registers that with the application,
 * trying the asked locale first and zh_CN second.
 */
#include "desktop/platform/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>

namespace kx::desktop {

QtTranslations::~QtTranslations() {
  if (installed_) QCoreApplication::removeTranslator(&translator_);
}

QString QtTranslations::Install(const QLocale& locale, const QString& folder) {
  // A repeated call takes the old catalogue out first; if neither locale then loads, the flag
  // stays false and the destructor removes nothing.
  if (installed_) {
    QCoreApplication::removeTranslator(&translator_);
    installed_ = false;
  }
  const QString from =
      folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : folder;
  // "qtbase" holds every text of the widgets, the dialogs and printing.
  for (const QLocale& wanted : {locale, QLocale(QLocale::Chinese, QLocale::China)}) {
    if (translator_.load(wanted, QStringLiteral("qtbase"), QStringLiteral("_"), from)) {
      installed_ = QCoreApplication::installTranslator(&translator_);
      if (installed_) return translator_.language();
    }
  }
  return {};
}

}  // namespace kx::desktop
