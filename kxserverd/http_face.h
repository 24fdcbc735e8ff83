// kxserverd's network face: HTTPS (or plain HTTP on a loopback address when the settings
// turn TLS off) in front of the Service. Every request is answered; nothing is logged here
// beyond what the Service logs, so no header or body, and thus no password or token, reaches
// the log.
#pragma once

#include <memory>
#include <string>

#include "kxserverd/http_request.h"
#include "kxserverd/service.h"
#include "kxserverd/settings.h"

namespace kx::serverd {

class HttpServer;

class HttpFace {
 public:
  HttpFace(Service& service, const DaemonSettings& settings);
  ~HttpFace();

  // Loads the certificate and binds the address; returns the port (the one chosen when the
  // settings say 0), or -1 with `error` set.
  int Bind(std::string& error);
  // Loads the certificate and key of the settings again: connections made from now on get
  // them, connections already open and every session stay as they are. False with `error`
  // set, and the certificate in use kept, when the files do not load.
  bool ReloadCertificate(std::string& error);
  // Serves until Stop; false when serving could not start.
  bool Run();
  void Stop();

  // The answer to one request that has fully arrived from `address`: the routes of
  // data/serverd_protocol.h over the service.
  static HttpResponse Answer(Service& service, const HttpRequest& request,
                             const std::string& address);

 private:
  Service& service_;
  DaemonSettings settings_;
  std::unique_ptr<HttpServer> http_;
};

}  // namespace kx::serverd
