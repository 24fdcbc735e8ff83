#pragma once
// The start of a benchmark of the Qt desktop's screens: the offscreen platform unless told
// otherwise, numbers in the "C" form whatever the locale, and the toolkit drawing through Qt.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <clocale>

#include "desktop/platform/qt_platform.h"
#include "toolkit/application.h"

namespace kx::bench {

inline int RunQtBenchmarks(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  kx::desktop::QtPlatform platform;
  tk::PlatformGuard guard(platform);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace kx::bench
