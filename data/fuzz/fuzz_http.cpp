// libFuzzer entry for the team server's request path: the bytes a client sends on one
// connection are read request by request, as kxserverd's connection loop reads them, and each
// request that arrives whole is answered by the routes over a real Service (a pool over a
// SQLite file with the demo data, a logged-in admin). "@T" in the input stands for that
// admin's token, so calls get past the session check. A finding is a crash, a sanitizer
// report, or an answer that breaks the protocol: a status the routes never give, a request
// that reads differently from the bytes it was said to take, or a refusal the connection loop
// could not send.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "kxserverd/call_log.h"
#include "kxserverd/http_face.h"
#include "kxserverd/http_request.h"
#include "kxserverd/passwords.h"
#include "kxserverd/server_pool.h"
#include "kxserverd/service.h"
#include "kxserverd/users.h"
#include "server/db.h"

namespace {

using namespace kx::serverd;

struct World {
  std::unique_ptr<CallLog> log;
  std::unique_ptr<Service> service;
  std::string token;
};

World& TheWorld() {
  static World* world = [] {
    auto* w = new World;
    if (!InitSecrets()) std::abort();
    const std::string folder =
        std::filesystem::temp_directory_path() / ("kx-fuzz-http-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string target = folder + "/kx.sqlite";
    std::string error;
    auto pool = ServerPool::Open(target, {}, 2, error);
    auto db = kx::server::Db::Open(target, "", error);
    if (!pool || !db) std::abort();
    if (!SetPasswordHash(*db, "admin", HashPassword("fuzz admin 1")).empty()) std::abort();
    w->log = std::make_unique<CallLog>("/dev/null");
    w->service = std::make_unique<Service>(kx::server::Db::Open(target, "", error), std::move(pool),
                                           std::chrono::minutes(60), *w->log);
    const LoginResult login = w->service->Login("admin", "fuzz admin 1", "127.0.0.1");
    if (login.kind != LoginResult::Kind::kOk) std::abort();
    w->token = login.token;
    return w;
  }();
  return *world;
}

std::string WithToken(std::string_view input, const std::string& token) {
  std::string out;
  out.reserve(input.size());
  for (std::size_t i = 0; i < input.size(); ++i) {
    if (input[i] == '@' && i + 1 < input.size() && input[i + 1] == 'T') {
      out += token;
      ++i;
    } else {
      out += input[i];
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  World& world = TheWorld();
  const std::string bytes =
      WithToken(std::string_view(reinterpret_cast<const char*>(data), size), world.token);
  HttpLimits limits;
  limits.head_bytes = 4096;  // small, so the fuzzer reaches the limits too
  limits.body_bytes = 1 << 16;
  static const std::set<int> kAnswers = {200, 204, 401, 404, 405, 429, 503};
  static const std::set<int> kRefusals = {400, 413, 417, 431, 501, 505};

  std::string_view rest = bytes;
  for (int requests = 0; requests < 16 && !rest.empty(); ++requests) {
    const HttpParse parse = ParseHttpRequest(rest, limits);
    if (parse.state == HttpParse::State::kIncomplete) break;
    if (parse.state == HttpParse::State::kRefused) {
      if (!kRefusals.count(parse.status) || parse.error.empty()) __builtin_trap();
      break;
    }
    if (parse.consumed == 0 || parse.consumed > rest.size()) __builtin_trap();
    // The bytes said to be the request read as the same request on their own.
    const HttpParse again = ParseHttpRequest(rest.substr(0, parse.consumed), limits);
    if (again.state != HttpParse::State::kComplete || again.consumed != parse.consumed ||
        again.request.body != parse.request.body || again.request.path != parse.request.path) {
      __builtin_trap();
    }
    if (parse.request.body.size() > limits.body_bytes) __builtin_trap();
    const HttpResponse response = HttpFace::Answer(*world.service, parse.request, "10.0.0.1");
    if (!kAnswers.count(response.status)) __builtin_trap();
    const std::string written = WriteHttpResponse(response, parse.request.keep_alive);
    if (written.rfind("HTTP/1.1 " + std::to_string(response.status) + " ", 0) != 0) {
      __builtin_trap();
    }
    if (!parse.request.keep_alive) break;
    rest.remove_prefix(parse.consumed);
  }
  // A logout may have ended the admin's session: a new one for the inputs to come (a password
  // check costs a tenth of a second, so only when it did), when the throttle allows; the
  // inputs' own logins count against the admin too.
  if (world.service->SessionCount() == 0) {
    const LoginResult login = world.service->Login("admin", "fuzz admin 1", "127.0.0.1");
    if (login.kind == LoginResult::Kind::kOk) world.token = login.token;
  }
  return 0;
}
