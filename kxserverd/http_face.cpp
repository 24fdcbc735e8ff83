/*
 * Translates HTTP requests into calls on Service and its results back into HTTP responses. Bind
 * builds the HttpServer from the settings and hands it a callback into Answer, which picks login,
 * call or logout by path; Run, Stop and ReloadCertificate then act on that server, so Bind has to
 * come first. Login turns a form into a token, which call and logout expect back as a bearer
 * header.
 */
#include "kxserverd/http_face.h"

#include "data/serverd_protocol.h"
#include "kxserverd/http_server.h"
#include "kxserverd/passwords.h"

namespace kx::serverd {

namespace {

namespace p = protocol;

// The prefix match is exact, so "bearer abc" or a missing header gives an empty token, which is
// still passed on to Service.
std::string BearerToken(const HttpRequest& request) {
  const std::string* header = request.Header("authorization");
  const std::string prefix = "Bearer ";
  return header && header->rfind(prefix, 0) == 0 ? header->substr(prefix.size()) : std::string();
}

HttpResponse Text(int status, std::string text) {
  return HttpResponse{status, p::kTextType, {}, std::move(text)};
}

// The prefix test on the content type also accepts a trailing "; charset=UTF-8". With another type
// the form stays empty, and Service gets an empty user and password.
HttpResponse Login(Service& service, const HttpRequest& request, const std::string& address) {
  std::vector<std::pair<std::string, std::string>> form;
  const std::string* type = request.Header("content-type");
  if (type && type->rfind("application/x-www-form-urlencoded", 0) == 0) {
    form = ParseFormText(request.body);
  }
  // The first field of that name wins when a form repeats it; an absent one reads as empty.
  auto value = [&](const char* name) {
    for (const auto& [key, text] : form) {
      if (key == name) return text;
    }
    return std::string();
  };
  const LoginResult result = service.Login(value("user"), value("password"), address);
  for (auto& [key, text] : form) Wipe(text);
  switch (result.kind) {
    case LoginResult::Kind::kOk:
      return Text(200, result.token + "\n" + std::to_string(result.seconds));
    case LoginResult::Kind::kRefused:
      return Text(401, result.error);
    case LoginResult::Kind::kThrottled: {
      HttpResponse response = Text(429, result.error);
      // The same seconds field is the second line of the body after a successful login.
      response.headers.emplace_back("Retry-After", std::to_string(result.seconds));
      return response;
    }
    case LoginResult::Kind::kFailed:
      break;
  }
  return Text(503, result.error);
}

// HTTP 401 means only that there is no session. A method that ran and refused still answers 200: a
// status of -1 goes into the status header with the error as plain text, while 0 or more brings
// the XML result.
HttpResponse Call(Service& service, const HttpRequest& request, const std::string& address) {
  const std::string* key = request.Header("x-kx-call-key");
  CallResult result = service.Call(BearerToken(request), request.QueryValue("method"), request.body,
                                   address, key ? *key : std::string());
  if (result.kind == CallResult::Kind::kNoSession) {
    HttpResponse response = Text(401, result.error);
    response.headers.emplace_back(p::kSessionHeader, result.reason);
    return response;
  }
  HttpResponse response;
  response.status = 200;
  response.headers.emplace_back(p::kStatusHeader, std::to_string(result.answer.status));
  if (result.answer.status < 0) {
    response.content_type = p::kTextType;
    response.body = std::move(result.answer.error);
  } else {
    // A list's answer runs to megabytes: handed on, not copied.
    response.content_type = p::kXmlType;
    response.body = std::move(result.answer.result);
  }
  return response;
}

}  // namespace

HttpFace::HttpFace(Service& service, const DaemonSettings& settings)
    : service_(service), settings_(settings) {}

HttpFace::~HttpFace() = default;

// The path is checked before the verb, so a GET to an unknown path gets 404 and a GET to a known
// one 405.
HttpResponse HttpFace::Answer(Service& service, const HttpRequest& request,
                              const std::string& address) {
  const bool login = request.path == p::kLoginPath;
  const bool call = request.path == p::kCallPath;
  const bool logout = request.path == p::kLogoutPath;
  if (!login && !call && !logout) return Text(404, "没有这个地址");
  if (request.method != "POST") {
    HttpResponse response = Text(405, "只接受 POST");
    response.headers.emplace_back("Allow", "POST");
    return response;
  }
  if (login) return Login(service, request, address);
  if (call) return Call(service, request, address);
  service.Logout(BearerToken(request), address);
  return HttpResponse{204, {}, {}, {}};
}

int HttpFace::Bind(std::string& error) {
  HttpServerOptions options;
  options.address = settings_.address;
  options.port = settings_.port;
  // Without TLS the server is restricted to loopback.
  options.loopback_only = !settings_.tls;
  if (settings_.tls) {
    options.certificate = settings_.certificate;
    options.private_key = settings_.private_key;
  }
  options.workers = settings_.threads;
  options.connections_per_address = settings_.connections_per_address;
  options.request_deadline = std::chrono::seconds(settings_.request_seconds);
  // The callback holds this, so the face must outlive the server's use of it.
  http_ = std::make_unique<HttpServer>(
      options, [this](const HttpRequest& request, const std::string& address) {
        return Answer(service_, request, address);
      });
  return http_->Bind(error);
}

// Takes the paths from settings_, as Bind does, so a renewed certificate must be at those paths.
bool HttpFace::ReloadCertificate(std::string& error) {
  if (!settings_.tls || !http_) {
    error = "TLS is off: there is no certificate to load";
    return false;
  }
  return http_->ReloadCertificate(settings_.certificate, settings_.private_key, error);
}

bool HttpFace::Run() {
  return http_ && http_->Run();
}

void HttpFace::Stop() {
  if (http_) http_->Stop();
}

}  // namespace kx::serverd
