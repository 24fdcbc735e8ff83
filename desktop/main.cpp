// kxhost: the desktop host of the repo back-office plug-in.
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QLocale>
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
#include "desktop/platform/print_backend.h"
#include "desktop/platform/qt_translations.h"

namespace {

std::string ProgramIni(const char* argv0) {
  std::error_code ec;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) self = argv0;
  return self.replace_extension(".ini").string();
}

// Ctrl+C and a polite kill end every event loop, the modal ones of the login, a message box or
// an editor included, so the host still frees its windows, closes the database and removes
// its display block. The handler only notes the signal and writes to a socket.
int g_signal_pipe[2] = {-1, -1};
volatile std::sig_atomic_t g_stop_signal = 0;

void OnSignal(int signal_number) {
  g_stop_signal = signal_number;
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = ::write(g_signal_pipe[0], &byte, 1);
}

// Installed before Qt starts, so that a signal at any moment is noted rather than killing the
// process half way through its start.
void CatchStopSignals() {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signal_pipe) != 0) return;
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
}

bool Stopping() {
  return g_stop_signal != 0;
}

// The exit code of a host ended by a signal, as a shell reports a program that a signal ended.
int StoppedCode() {
  return 128 + static_cast<int>(g_stop_signal);
}

void QuitOnSignals(QObject* context) {
  if (g_signal_pipe[1] < 0) return;
  auto* notifier = new QSocketNotifier(g_signal_pipe[1], QSocketNotifier::Read, context);
  QObject::connect(notifier, &QSocketNotifier::activated, context, [] {
    char byte = 0;
    [[maybe_unused]] const ssize_t n = ::read(g_signal_pipe[1], &byte, 1);
    // exit, not quit: it ends the nested loops of open dialogs too, and every loop begun
    // afterwards returns at once, so the start-up steps unwind to Run's checks.
    QCoreApplication::exit(StoppedCode());
  });
  // A signal that came before the notifier existed is waiting in the socket.
}

int Run(const kx::desktop::ParsedOptions& parsed) {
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
      if (Stopping()) {
        code = StoppedCode();
      } else {
        std::fprintf(stderr, "kxhost: %s\n", error.c_str());
        // The box is for a person at a display; a host without one (offscreen, from a
        // script) has said it on the standard error and ends.
        if (!options.screenshots && kx::desktop::QtReportBackend::HasDisplay())
          QMessageBox::critical(nullptr, QStringLiteral("kxhost"), QString::fromStdString(error));
        code = Stopping() ? StoppedCode() : 1;
      }
    } else if (Stopping()) {
      code = StoppedCode();
    } else if (options.screenshots) {
      const std::vector<std::string> paths =
          kx::desktop::TakeScreenshots(app, *options.screenshots, error);
      for (const std::string& path : paths) std::printf("%s\n", path.c_str());
      if (!error.empty()) std::fprintf(stderr, "kxhost: %s", error.c_str());
      code = Stopping() ? StoppedCode() : paths.empty() ? 1 : 0;
    } else {
      code = app.Run();
      if (Stopping()) code = StoppedCode();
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
  CatchStopSignals();
  // The command line is judged before Qt opens a display: --help, --version and a wrong
  // option are answered from a shell with no display at all.
  const std::vector<std::string> args =
      kx::desktop::WithoutQtOptions(std::vector<std::string>(argv + 1, argv + argc));
  kx::desktop::ParsedOptions parsed;
  try {
    parsed = kx::desktop::ParseHostOptions(args, kx::desktop::DefaultIniFile(),
                                           kx::desktop::DefaultDataHome(), ProgramIni(argv[0]));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kxhost: %s\n", e.what());
    return 1;
  }
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "kxhost: %s\n", parsed.error.c_str());
    std::fputs(kx::desktop::HostUsage(), stderr);
    return 2;
  }
  if (parsed.options.help || parsed.options.version) {
    std::fputs(parsed.options.help ? kx::desktop::HostUsage() : kx::desktop::HostVersion().c_str(),
               stdout);
    return 0;
  }

  QApplication qt(argc, argv);
  // Qt has set the C library's locale from the environment: numbers in documents and
  // workbooks are written and read in the "C" form whatever the user's locale is.
  std::setlocale(LC_NUMERIC, "C");
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  kx::desktop::QtTranslations translations;
  translations.Install(QLocale::system());
  QuitOnSignals(&qt);

  // Whatever a start-up step throws ends the program with its text, never with an abort.
  try {
    return Run(parsed);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kxhost: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "kxhost: 启动失败\n");
  }
  return 1;
}
