// kxhost: the desktop host of the repo back-office plug-in.
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QStyleFactory>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "desktop/app/data_files.h"
#include "desktop/app/host_application.h"
#include "desktop/app/host_options.h"

namespace {

std::string ExecutableIni(const char* argv0) {
  std::error_code ec;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) self = argv0;
  return self.replace_extension(".ini").string();
}

// Ctrl+C and a polite kill end the event loop, so the host still frees its windows, closes
// the database and removes its display block. The handler only writes to a socket.
int g_signal_pipe[2] = {-1, -1};

void OnSignal(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = ::write(g_signal_pipe[0], &byte, 1);
}

void QuitOnSignals(QObject* context) {
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signal_pipe) != 0) return;
  auto* notifier = new QSocketNotifier(g_signal_pipe[1], QSocketNotifier::Read, context);
  QObject::connect(notifier, &QSocketNotifier::activated, context, [] {
    char byte = 0;
    [[maybe_unused]] const ssize_t n = ::read(g_signal_pipe[1], &byte, 1);
    QCoreApplication::quit();
  });
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
}

int Run(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  kx::desktop::ParsedOptions parsed =
      kx::desktop::ParseHostOptions(args, ExecutableIni(argv[0]), kx::desktop::DefaultDataHome());
  if (!parsed.error.empty() || parsed.options.help) {
    if (!parsed.error.empty()) std::fprintf(stderr, "kxhost: %s\n", parsed.error.c_str());
    std::fputs(kx::desktop::HostUsage(), parsed.error.empty() ? stdout : stderr);
    return parsed.error.empty() ? 0 : 2;
  }
  kx::desktop::HostOptions options = parsed.options;
  std::string scratch;
  if (options.screenshots) {
    std::string error;
    const std::optional<std::string> copy = kx::desktop::ScratchDatabase(options, error);
    if (!copy) {
      std::fprintf(stderr, "kxhost: %s\n", error.c_str());
      return 1;
    }
    scratch = *copy;
    options.database = scratch;
    options.postgres = false;
  }

  int code = 0;
  {
    kx::desktop::HostApplication app(options);
    std::string error;
    if (!app.Start(error)) {
      std::fprintf(stderr, "kxhost: %s\n", error.c_str());
      if (!options.screenshots)
        QMessageBox::critical(nullptr, QStringLiteral("kxhost"), QString::fromStdString(error));
      code = 1;
    } else if (options.screenshots) {
      const std::vector<std::string> paths =
          kx::desktop::TakeScreenshots(app, *options.screenshots, error);
      for (const std::string& path : paths) std::printf("%s\n", path.c_str());
      if (!error.empty()) std::fprintf(stderr, "kxhost: %s", error.c_str());
      code = paths.empty() ? 1 : 0;
    } else {
      code = app.Run();
    }
  }
  if (!scratch.empty()) {
    std::error_code ec;
    std::filesystem::remove(scratch, ec);
  }
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication qt(argc, argv);
  // Qt has set the C library's locale from the environment: numbers in documents and
  // workbooks are written and read in the "C" form whatever the user's locale is.
  std::setlocale(LC_NUMERIC, "C");
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  QuitOnSignals(&qt);

  // Whatever a start-up step throws ends the program with its text, never with an abort.
  try {
    return Run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kxhost: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "kxhost: 启动失败\n");
  }
  return 1;
}
