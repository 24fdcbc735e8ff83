// kxserverd: the business server of a team, over the network.
//
//   kxserverd <settings file>
//
// See settings.h for the file and data/serverd_protocol.h for what the desktops send.
#include <malloc.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "data/command_line.h"
#include "kxserverd/http_face.h"
#include "kxserverd/passwords.h"
#include "kxserverd/private_files.h"
#include "kxserverd/server_pool.h"
#include "kxserverd/service.h"
#include "kxserverd/settings.h"
#include "kxserverd/systemd_notify.h"
#include "server/db.h"

using namespace kx::serverd;

// The answers of lists run to megabytes, written on many threads at once. With malloc's
// defaults each such buffer is a fresh mapping: its pages are faulted in while it grows and
// unmapped when the call ends, which took a quarter of the daemon's time under 20 clients.
// Buffers up to 32 MiB come from the threads' heaps instead, and up to 64 MiB freed at the top
// of a heap stays for the next call.
static void KeepAnswerMemory() {
  mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
}

int main(int argc, char** argv) {
  KeepAnswerMemory();
  static const kx::data::CommandHelp kHelp = {
      "kxserverd", "usage: kxserverd <settings file>\n",
      "The team's business server over HTTPS; the settings file names the address, the\n"
      "database and the certificate (see kxserverd/settings.h).\n"};
  if (const auto answered = kx::data::AnswerHelpOrVersion(argc, argv, kHelp)) return *answered;
  if (argc != 2) return kx::data::WrongCommandLine(kHelp);
  if (argv[1][0] == '-') {
    return kx::data::WrongCommandLine(kHelp, std::string("没有这个选项：") + argv[1]);
  }
  if (!InitSecrets()) {
    std::fprintf(stderr, "kxserverd: libsodium cannot start\n");
    return 1;
  }
  const SettingsResult read = ReadSettings(argv[1]);
  if (!read.error.empty()) {
    std::fprintf(stderr, "kxserverd: %s: %s\n", argv[1], read.error.c_str());
    return 2;
  }
  const DaemonSettings& settings = read.settings;
  CallLog log(settings.log);
  if (!log.Ok()) {
    std::fprintf(stderr, "kxserverd: cannot open the log %s\n", settings.log.c_str());
    return 1;
  }
  if (!read.warning.empty()) {
    log.Write("warning", {{"text", read.warning}});
    // Whoever starts the daemon sees it at once, not only who reads the log later.
    if (!settings.log.empty()) std::fprintf(stderr, "kxserverd: %s\n", read.warning.c_str());
  }

  // SIGINT and SIGTERM are taken by one thread, so every other thread (the network's and the
  // database's) runs undisturbed and the daemon stops through HttpFace::Stop.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  // SIGHUP loads the certificate again (systemctl reload), on the same thread.
  sigaddset(&stop_signals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  std::string error = MakeDatabaseFilePrivate(settings.database);
  if (!error.empty()) {
    log.Write("stopped", {{"error", error}});
    std::fprintf(stderr, "kxserverd: %s\n", error.c_str());
    return 1;
  }
  std::unique_ptr<ServerPool> pool =
      ServerPool::Open(settings.database, ServerOptions(settings), settings.pool, error);
  std::unique_ptr<kx::server::Db> users =
      pool ? kx::server::Db::Open(settings.database, settings.database_schema, error) : nullptr;
  if (!users) {
    log.Write("stopped", {{"error", error}});
    std::fprintf(stderr, "kxserverd: %s\n", error.c_str());
    return 1;
  }
  Service service(std::move(users), std::move(pool), std::chrono::minutes(settings.session_minutes),
                  log);
  HttpFace face(service, settings);
  const int port = face.Bind(error);
  if (port < 0) {
    log.Write("stopped", {{"error", error}});
    std::fprintf(stderr, "kxserverd: %s\n", error.c_str());
    return 1;
  }
  log.Write("listening", {{"address", settings.address},
                          {"port", std::to_string(port)},
                          {"tls", settings.tls ? "on" : "off"},
                          {"pool", std::to_string(settings.pool)}});
  std::printf("kxserverd: listening on %s://%s:%d\n", settings.tls ? "https" : "http",
              settings.address.c_str(), port);
  std::fflush(stdout);
  NotifySystemd("READY=1");

  // Stopping ends the process once the calls in progress are answered and their answers sent;
  // idle kept-alive connections are simply closed.
  std::atomic<bool> failed{false};
  std::mutex served_mutex;
  std::condition_variable served_cv;
  bool served = false;
  // Expired sessions and quiet login counts are removed now and then, by every process that
  // serves the database; removing them twice is harmless.
  std::thread sweeper([&] {
    std::unique_lock<std::mutex> lock(served_mutex);
    while (!served_cv.wait_for(lock, std::chrono::minutes(1), [&] { return served; })) {
      lock.unlock();
      service.Sweep();
      lock.lock();
    }
  });
  std::thread stopper([&] {
    int signal_number = 0;
    sigwait(&stop_signals, &signal_number);
    while (signal_number == SIGHUP) {
      timespec now{};
      clock_gettime(CLOCK_MONOTONIC, &now);
      NotifySystemd("RELOADING=1\nMONOTONIC_USEC=" +
                    std::to_string(now.tv_sec * 1000000LL + now.tv_nsec / 1000));
      std::string reload_error;
      if (face.ReloadCertificate(reload_error)) {
        log.Write("reloaded", {{"certificate", settings.certificate}});
      } else {
        log.Write("reload failed", {{"error", reload_error}});
      }
      NotifySystemd("READY=1");
      sigwait(&stop_signals, &signal_number);
    }
    NotifySystemd("STOPPING=1");
    if (!failed) log.Write("stopping", {{"signal", std::to_string(signal_number)}});
    face.Stop();
    if (!service.WaitIdle(std::chrono::seconds(30))) log.Write("stopping", {{"calls", "cut off"}});
    {
      std::unique_lock<std::mutex> lock(served_mutex);
      served_cv.wait_for(lock, std::chrono::seconds(5), [&] { return served; });
    }
    log.Write("stopped", {});
    std::fflush(nullptr);
    std::_Exit(failed ? 1 : 0);
  });
  const bool ran = face.Run();
  {
    std::lock_guard<std::mutex> lock(served_mutex);
    served = true;
  }
  served_cv.notify_all();
  if (!ran) {
    failed = true;
    log.Write("stopped", {{"error", "serving failed"}});
    pthread_kill(stopper.native_handle(), SIGTERM);
  }
  stopper.join();
  sweeper.join();
  return failed ? 1 : 0;
}
