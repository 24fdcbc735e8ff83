// kxserverd's connections: one thread reads and writes every socket without blocking (TLS
// handshakes included), and a fixed number of workers answer the requests that have fully
// arrived. A connection that sends nothing, sends slowly or reads slowly costs a socket and
// no worker, so it cannot keep the desktops' calls waiting. Each request must arrive whole
// (headers and body) within a deadline; each address may hold a bounded number of
// connections; a kept-alive connection that stays idle is closed.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "kxserverd/http_request.h"

namespace kx::serverd {

struct HttpServerOptions {
  std::string address = "127.0.0.1";
  int port = 0;                // 0: any free port
  bool loopback_only = false;  // refuse to bind a name that resolves beyond this machine
  std::string certificate;     // PEM; TLS is off when both are empty
  std::string private_key;
  int workers = 16;  // requests answered at once
  int connections_per_address = 32;
  int max_connections = 4096;
  std::chrono::seconds request_deadline{60};  // for a request's head and body together
  std::chrono::seconds idle_timeout{60};      // a kept-alive connection between requests
  std::chrono::seconds write_deadline{60};    // for an answer to be taken by the client
  HttpLimits limits;
};

class HttpServer {
 public:
  // Answers one request from `address` (the peer's IP as text). Called on a worker thread,
  // several at once.
  using Handler =
      std::function<HttpResponse(const HttpRequest& request, const std::string& address)>;

  HttpServer(HttpServerOptions options, Handler handler);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Loads the certificate and binds; the port (the one chosen when options say 0), or -1
  // with `error` set.
  int Bind(std::string& error);
  // Loads another certificate and key for the connections accepted from now on; those already
  // open keep theirs. False with `error` set, and the certificate in use kept, when they do not
  // load or TLS is off. Safe from any thread.
  bool ReloadCertificate(const std::string& certificate, const std::string& private_key,
                         std::string& error);
  // Serves until Stop; false when it could not start.
  bool Run();
  // Safe from any thread: no connection is taken any more, and Run returns once the requests
  // that had arrived are answered.
  void Stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kx::serverd
