#include "kxserverd/http_face.h"

#include <httplib.h>
#include <openssl/ssl.h>

#include <mutex>

#include "kxserverd/protocol.h"

namespace kx::serverd {

namespace {

namespace p = protocol;

std::string BearerToken(const httplib::Request& request) {
  const std::string header = request.get_header_value("Authorization");
  const std::string prefix = "Bearer ";
  return header.rfind(prefix, 0) == 0 ? header.substr(prefix.size()) : std::string();
}

void Text(httplib::Response& response, int status, const std::string& text) {
  response.status = status;
  response.set_content(text, p::kTextType);
}

}  // namespace

// The certificate new connections get. The network library's own context keeps the one read
// at start; each new connection is switched, while its hello is read, to the context loaded
// last, so a reload never touches a context that connections in progress use.
struct HttpFace::Certificates {
  std::mutex mutex;
  SSL_CTX* current = nullptr;

  ~Certificates() {
    if (current) SSL_CTX_free(current);
  }
  static int OnHello(SSL* ssl, int*, void* arg) {
    auto* self = static_cast<Certificates*>(arg);
    std::lock_guard<std::mutex> lock(self->mutex);
    if (self->current) SSL_set_SSL_CTX(ssl, self->current);
    return SSL_CLIENT_HELLO_SUCCESS;
  }
};

HttpFace::HttpFace(Service& service, const DaemonSettings& settings)
    : service_(service), settings_(settings), certificates_(std::make_unique<Certificates>()) {}

HttpFace::~HttpFace() = default;

bool HttpFace::ReloadCertificate(std::string& error) {
  auto* tls = dynamic_cast<httplib::SSLServer*>(http_.get());
  if (!tls) {
    error = "TLS is off: there is no certificate to load";
    return false;
  }
  SSL_CTX* loaded = SSL_CTX_new(TLS_server_method());
  if (!loaded || SSL_CTX_use_certificate_chain_file(loaded, settings_.certificate.c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(loaded, settings_.private_key.c_str(), SSL_FILETYPE_PEM) != 1 ||
      SSL_CTX_check_private_key(loaded) != 1) {
    if (loaded) SSL_CTX_free(loaded);
    error = "无法载入证书 " + settings_.certificate + " 或私钥 " + settings_.private_key;
    return false;
  }
  std::lock_guard<std::mutex> lock(certificates_->mutex);
  if (certificates_->current) SSL_CTX_free(certificates_->current);
  certificates_->current = loaded;
  return true;
}

int HttpFace::Bind(std::string& error) {
  if (settings_.tls) {
    auto tls = std::make_unique<httplib::SSLServer>(settings_.certificate.c_str(),
                                                    settings_.private_key.c_str());
    if (!tls->is_valid()) {
      error = "无法载入证书 " + settings_.certificate + " 或私钥 " + settings_.private_key;
      return -1;
    }
    SSL_CTX_set_client_hello_cb(tls->ssl_context(), &Certificates::OnHello, certificates_.get());
    http_ = std::move(tls);
  } else {
    http_ = std::make_unique<httplib::Server>();
  }
  const std::size_t threads = static_cast<std::size_t>(settings_.threads);
  http_->new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  // A desktop keeps its connection for the whole working day.
  http_->set_keep_alive_max_count(1000000);
  // Answers go out at once, not after the client acknowledges the previous packet.
  http_->set_tcp_nodelay(true);
  http_->set_keep_alive_timeout(60);
  http_->set_read_timeout(60);
  http_->set_write_timeout(60);
  // A pledged-bond list or an import is the largest document a screen sends.
  http_->set_payload_max_length(64u << 20);

  http_->Post(p::kLoginPath, [this](const httplib::Request& request, httplib::Response& response) {
    httplib::Params form;
    if (request.get_header_value("Content-Type").rfind("application/x-www-form-urlencoded", 0) ==
        0) {
      httplib::detail::parse_query_text(request.body, form);
    }
    auto value = [&](const char* name) {
      auto it = form.find(name);
      return it == form.end() ? std::string() : it->second;
    };
    const LoginResult result =
        service_.Login(value("user"), value("password"), request.remote_addr);
    switch (result.kind) {
      case LoginResult::Kind::kOk:
        Text(response, 200, result.token + "\n" + std::to_string(result.seconds));
        break;
      case LoginResult::Kind::kRefused:
        Text(response, 401, result.error);
        break;
      case LoginResult::Kind::kThrottled:
        response.set_header("Retry-After", std::to_string(result.seconds));
        Text(response, 429, result.error);
        break;
      case LoginResult::Kind::kFailed:
        Text(response, 503, result.error);
        break;
    }
  });
  http_->Post(p::kCallPath, [this](const httplib::Request& request, httplib::Response& response) {
    const CallResult result = service_.Call(BearerToken(request), request.get_param_value("method"),
                                            request.body, request.remote_addr);
    if (result.kind == CallResult::Kind::kNoSession) {
      response.set_header(p::kSessionHeader, result.reason);
      Text(response, 401, result.error);
      return;
    }
    response.status = 200;
    response.set_header(p::kStatusHeader, std::to_string(result.answer.status));
    if (result.answer.status < 0) {
      response.set_content(result.answer.error, p::kTextType);
    } else {
      response.set_content(result.answer.result, p::kXmlType);
    }
  });
  http_->Post(p::kLogoutPath, [this](const httplib::Request& request, httplib::Response& response) {
    service_.Logout(BearerToken(request), request.remote_addr);
    response.status = 204;
  });

  int port = settings_.port;
  if (port == 0) {
    port = http_->bind_to_any_port(settings_.address);
  } else if (!http_->bind_to_port(settings_.address, port)) {
    port = -1;
  }
  if (port < 0) {
    error = "无法监听 " + settings_.address + ":" + std::to_string(settings_.port);
    return -1;
  }
  return port;
}

bool HttpFace::Run() {
  return http_ && http_->listen_after_bind();
}

void HttpFace::Stop() {
  if (http_) http_->stop();
}

}  // namespace kx::serverd
