#include "host/remote/remote_connection.h"

#include <httplib.h>
#include <openssl/rand.h>
#include <pthread.h>
#include <signal.h>

#include <chrono>
#include <ctime>
#include <thread>

#include "data/serverd_protocol.h"

namespace kx::host {

namespace {

namespace p = kx::serverd::protocol;

// Writing through a volatile pointer keeps the compiler from dropping the zeroing as dead stores;
// clear() alone would only reset the length and leave the characters in memory.
void Wipe(std::string& secret) {
  volatile char* bytes = secret.data();
  for (std::size_t i = 0; i < secret.size(); ++i) bytes[i] = 0;
  secret.clear();
}

// A server that went away makes the next write raise SIGPIPE, which would end the host. The
// signal is held back on this thread while a request is sent, and one it raised is taken
// away again, so the request just fails; the process's own handling of SIGPIPE is left alone.
class NoBrokenPipeSignal {
 public:
  NoBrokenPipeSignal() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    // Remembers a SIGPIPE that was already waiting, because that one belongs to somebody else and
    // must still be delivered. Guards nest when Call logs in again: the inner one then leaves a
    // signal raised earlier for the outer one to take.
    was_pending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe_, &saved_);
  }
  ~NoBrokenPipeSignal() {
    sigset_t pending;
    sigpending(&pending);
    if (!was_pending_ && sigismember(&pending, SIGPIPE) == 1) {
      // The zero timeout makes this a poll, so it cannot hang. It has to come before the mask is
      // restored, or the pending signal would be delivered at that moment.
      const timespec now{0, 0};
      sigtimedwait(&pipe_, nullptr, &now);
    }
    pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
  }
  NoBrokenPipeSignal(const NoBrokenPipeSignal&) = delete;
  NoBrokenPipeSignal& operator=(const NoBrokenPipeSignal&) = delete;

 private:
  sigset_t pipe_{};
  sigset_t saved_{};
  bool was_pending_ = false;
};

// http://127.x.x.x, http://localhost or http://[::1], with or without a port and path.
bool IsLoopbackUrl(const std::string& url) {
  std::string host = url.substr(url.find("//") + 2);
  host = host.substr(0, host.find('/'));
  if (host.rfind("[::1]", 0) == 0) return host.size() == 5 || host[5] == ':';
  host = host.substr(0, host.find(':'));
  return host == "localhost" ||
         (host.rfind("127.", 0) == 0 && host.find_first_not_of("0123456789.") == std::string::npos);
}

std::string TransportError(const httplib::Result& result) {
  return "无法连接服务器：" + httplib::to_string(result.error());
}

// A fresh key for one call: 16 random bytes in hex; empty when no random bytes can be had.
std::string NewCallKey() {
  unsigned char bytes[16];
  if (RAND_bytes(bytes, sizeof bytes) != 1) return {};
  static const char* const kHex = "0123456789abcdef";
  std::string key;
  for (unsigned char b : bytes) {
    key += kHex[b >> 4];
    key += kHex[b & 15];
  }
  return key;
}

// The addresses of a comma-separated list, blanks around each dropped.
std::vector<std::string> SplitAddresses(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(',', start);
    std::string part = text.substr(start, comma == std::string::npos ? comma : comma - start);
    const std::size_t first = part.find_first_not_of(" \t");
    part = first == std::string::npos
               ? ""
               : part.substr(first, part.find_last_not_of(" \t") - first + 1);
    if (!part.empty()) out.push_back(std::move(part));
    if (comma == std::string::npos) return out;
    start = comma + 1;
  }
}

}  // namespace

RemoteServerConnection::RemoteServerConnection(const RemoteOptions& options,
                                               CredentialsPrompt prompt)
    : options_(options), prompt_(std::move(prompt)) {}

RemoteServerConnection::~RemoteServerConnection() {
  Logout();
}

std::shared_ptr<RemoteServerConnection> RemoteServerConnection::Connect(
    const RemoteOptions& options, const std::string& user, CredentialsPrompt prompt,
    std::string& error) {
  const std::vector<std::string> urls = SplitAddresses(options.url);
  if (urls.empty()) {
    error = "服务器地址须以 https:// 开头：" + options.url;
    return nullptr;
  }
  std::shared_ptr<RemoteServerConnection> connection(
      new RemoteServerConnection(options, std::move(prompt)));
  for (const std::string& url : urls) {
    const bool https = url.rfind("https://", 0) == 0;
    if (!https && url.rfind("http://", 0) != 0) {
      error = "服务器地址须以 https:// 开头：" + url;
      return nullptr;
    }
    // Without TLS the password would cross the network readable by anyone on the way.
    if (!https && !IsLoopbackUrl(url)) {
      error = "不加密的 http:// 只能连接本机的服务器，请使用 https://：" + url;
      return nullptr;
    }
    auto http = std::make_unique<httplib::Client>(url);
    if (!http->is_valid()) {
      error = "服务器地址不正确：" + url;
      return nullptr;
    }
    if (https) {
      if (!options.ca_file.empty()) http->set_ca_cert_path(options.ca_file.c_str());
      http->enable_server_certificate_verification(true);
    }
    http->set_connection_timeout(options.connect_seconds);
    http->set_read_timeout(options.answer_seconds);
    http->set_write_timeout(options.answer_seconds);
    http->set_keep_alive(true);
    http->set_tcp_nodelay(true);
    connection->http_.push_back(std::move(http));
  }
  connection->user_ = user;
  std::lock_guard<std::mutex> lock(connection->mutex_);
  if (!connection->LogIn("", error)) return nullptr;
  return connection;
}

template <typename Send>
auto RemoteServerConnection::SendToAny(const Send& send)
    -> decltype(send(std::declval<httplib::Client&>())) {
  for (std::size_t tried = 0;; ++tried) {
    NoBrokenPipeSignal quiet;
    auto result = send(*http_[current_]);
    // A refused or unreachable connection sent nothing, so the next server may take the
    // request; what to do when it may have reached a server is the caller's to decide.
    const bool unsent = !result && (result.error() == httplib::Error::Connection ||
                                    result.error() == httplib::Error::ConnectionTimeout);
    if (!unsent || tried + 1 >= http_.size()) return result;
    current_ = (current_ + 1) % http_.size();
  }
}

bool RemoteServerConnection::LogIn(const std::string& first_reason, std::string& error) {
  std::string reason = first_reason;
  for (;;) {
    std::optional<Credentials> given = prompt_ ? prompt_(user_, reason) : std::nullopt;
    if (!given) {
      error = reason.empty() ? "登录已取消" : reason;
      return false;
    }
    httplib::Params form{{"user", given->user}, {"password", given->password}};
    Wipe(given->password);
    httplib::Result result =
        SendToAny([&](httplib::Client& http) { return http.Post(p::kLoginPath, form); });
    for (auto& [name, value] : form) Wipe(value);
    if (!result) {
      error = TransportError(result);
      return false;
    }
    if (result->status == 200) {
      const std::size_t newline = result->body.find('\n');
      user_ = given->user;
      token_ = result->body.substr(0, newline);
      return true;
    }
    if (result->status != 401 && result->status != 429) {
      error = result->body.empty() ? "服务器拒绝登录（HTTP " + std::to_string(result->status) + "）"
                                   : result->body;
      return false;
    }
    // A wrong password or too many failures: ask again with the server's reason.
    user_ = given->user;
    reason = result->body;
  }
}

data::Answer RemoteServerConnection::Call(const std::string& method, const std::string& params) {
  std::lock_guard<std::mutex> lock(mutex_);
  // One key for every sending of this call: the server answers a writing call that committed
  // under it with its first answer, so the call may be sent again when its answer was lost.
  const std::string key = NewCallKey();
  data::Answer answer = SendCall(method, params, key);
  // Without a key a booking whose commit the break cut off could be booked twice.
  constexpr int kInterruptedResends = 3;
  for (int n = 0;
       answer.status == data::kDatabaseInterrupted && !key.empty() && n < kInterruptedResends;
       ++n) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500 << n));
    answer = SendCall(method, params, key);
  }
  return answer;
}

data::Answer RemoteServerConnection::CallWithKey(const std::string& method,
                                                 const std::string& params,
                                                 const std::string& key) {
  std::lock_guard<std::mutex> lock(mutex_);
  return SendCall(method, params, key);
}

data::Answer RemoteServerConnection::SendCall(const std::string& method, const std::string& params,
                                              const std::string& key) {
  const std::string path =
      std::string(p::kCallPath) + "?method=" + httplib::detail::encode_query_param(method);
  std::size_t resent = 0;
  for (int attempt = 0;; ++attempt) {
    if (token_.empty()) return {kConnectionFailed, {}, "未登录服务器"};
    httplib::Headers headers{{"Authorization", "Bearer " + token_}};
    if (!key.empty()) headers.emplace(p::kCallKeyHeader, key);
    httplib::Result result = SendToAny(
        [&](httplib::Client& http) { return http.Post(path, headers, params, p::kXmlType); });
    if (!result) {
      // The answer was lost on the way (the server may have gone down after the call): the
      // other servers are asked in turn, each once, with the same key.
      const bool lost =
          result.error() == httplib::Error::Read || result.error() == httplib::Error::Write;
      if (lost && !key.empty() && ++resent < http_.size()) {
        current_ = (current_ + 1) % http_.size();
        --attempt;
        continue;
      }
      return {kConnectionFailed, {}, TransportError(result)};
    }
    if (result->status == 401 && attempt == 0) {
      token_.clear();
      std::string error;
      if (!LogIn(result->body, error)) return {kConnectionFailed, {}, error};
      continue;
    }
    if (result->status != 200 || !result->has_header(p::kStatusHeader)) {
      return {kConnectionFailed,
              {},
              result->body.empty()
                  ? "服务器应答不正确（HTTP " + std::to_string(result->status) + "）"
                  : result->body};
    }
    data::Answer answer;
    try {
      answer.status = std::stoi(result->get_header_value(p::kStatusHeader));
    } catch (const std::exception&) {
      return {kConnectionFailed, {}, "服务器应答不正确"};
    }
    (answer.status < 0 ? answer.error : answer.result) = std::move(result->body);
    return answer;
  }
}

std::string RemoteServerConnection::UserName() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return user_;
}

void RemoteServerConnection::Logout() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (token_.empty() || http_.empty()) return;
  SendToAny([&](httplib::Client& http) {
    return http.Post(p::kLogoutPath, httplib::Headers{{"Authorization", "Bearer " + token_}}, "",
                     p::kTextType);
  });
  Wipe(token_);
}

}  // namespace kx::host
