/*
 * Serves HTTP requests over TCP, with or without TLS, from one poll loop and a pool of worker
 * threads. The loop alone owns the connections: it accepts, reads, parses and writes, while
 * workers only run the handler and format its answer. A complete request goes into `jobs`; a
 * worker puts the finished bytes into `done` and writes to a pipe that wakes the loop, which sends
 * them. `jobs_mutex` guards both queues, `tls_mutex` the context a certificate reload replaces.
 * Bind must succeed before Run, and Run must have returned before the server is destroyed.
 */
#include "kxserverd/http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "kxserverd/settings.h"

namespace kx::serverd {

namespace {

using Clock = std::chrono::steady_clock;

// Bytes read from one connection before the loop turns to the others, so one fast sender
// cannot starve the rest.
constexpr std::size_t kReadTurnBytes = 1 << 20;

// The text is both the key of `per_address` and what the handler is given. A family other than
// IPv4 and IPv6 gives an empty text.
std::string PeerAddress(const sockaddr_storage& peer) {
  char text[INET6_ADDRSTRLEN] = {};
  if (peer.ss_family == AF_INET) {
    ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(peer).sin_addr, text, sizeof text);
  } else if (peer.ss_family == AF_INET6) {
    const in6_addr& v6 = reinterpret_cast<const sockaddr_in6&>(peer).sin6_addr;
    if (IN6_IS_ADDR_V4MAPPED(&v6)) {
      // One machine counts as one address whichever way it reached an IPv6 socket.
      ::inet_ntop(AF_INET, &v6.s6_addr[12], text, sizeof text);
    } else {
      ::inet_ntop(AF_INET6, &v6, text, sizeof text);
    }
  }
  return text;
}

void SetNonBlocking(int fd) {
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

}  // namespace

struct HttpServer::Impl {
  // One client. It goes from kHandshake (TLS only) to kReading, to kWorking while a worker has its
  // request, to kWriting, then back to kReading or closed. A refusal or "100 Continue" goes from
  // kReading straight to kWriting. In kWorking it is neither polled nor expired, so nothing is
  // read from the client until the answer is out.
  struct Connection {
    enum class Phase { kHandshake, kReading, kWorking, kWriting };
    int fd = -1;
    SSL* ssl = nullptr;
    std::string address;
    Phase phase = Phase::kHandshake;
    bool wants_write = false;  // TLS needs to send before it can go on reading
    // Set with the first bytes of a request, so its deadline is fixed once and a slow trickle of
    // bytes does not push it back.
    bool request_begun = false;
    bool continue_sent = false;
    bool close_after_write = false;
    bool reading_after_write = false;  // the write was "100 Continue"; the body follows
    std::string in;
    std::string out;
    std::size_t out_done = 0;
    // Its meaning follows the phase: handshake and request arriving, the answer being taken, or
    // idling between requests.
    Clock::time_point deadline;
  };
  struct Job {
    std::uint64_t id;
    HttpRequest request;
    std::string address;
  };
  struct Done {
    std::uint64_t id;
    std::string bytes;
    bool close;
  };

  HttpServerOptions options;
  // Called from several workers at once, so it must stand concurrent calls.
  Handler handler;
  // The context new connections are made with; a reload replaces it, and each connection
  // keeps a reference to the one it was made with.
  std::mutex tls_mutex;
  SSL_CTX* tls = nullptr;
  std::vector<int> listeners;
  // A self-pipe: poll watches wake[0], and a byte written to wake[1] ends its wait.
  int wake[2] = {-1, -1};
  std::atomic<bool> stopping{false};

  // These belong to the loop's thread and are used without a lock. An id is handed out once, so a
  // late answer cannot reach a newer client; a map also keeps references to other entries valid
  // when one is erased.
  std::map<std::uint64_t, Connection> connections;
  std::map<std::string, int> per_address;
  std::uint64_t next_id = 1;
  Clock::time_point accept_paused_until;

  std::mutex jobs_mutex;
  std::condition_variable jobs_ready;
  std::deque<Job> jobs;
  std::vector<Done> done;
  std::vector<std::thread> workers;

  ~Impl() {
    for (auto& [id, c] : connections) Release(c);
    for (int fd : listeners) ::close(fd);
    for (int fd : wake) {
      if (fd >= 0) ::close(fd);
    }
    if (tls) SSL_CTX_free(tls);
  }

  // Counts the address down, so it must run just once for each counted connection. SSL_set_fd
  // leaves the descriptor to its owner, hence the separate close.
  void Release(Connection& c) {
    if (c.ssl) SSL_free(c.ssl);
    if (c.fd >= 0) ::close(c.fd);
    c.ssl = nullptr;
    c.fd = -1;
    auto it = per_address.find(c.address);
    if (it != per_address.end() && --it->second <= 0) per_address.erase(it);
  }

  void Close(std::uint64_t id) {
    auto it = connections.find(id);
    if (it == connections.end()) return;
    Release(it->second);
    connections.erase(it);
  }

  // A full pipe makes this non-blocking write fail, which can be ignored: the bytes already in it
  // will wake the loop.
  void Wake() {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(wake[1], &byte, 1);
  }

  // --- workers -----------------------------------------------------------------------------

  void Work() {
    for (;;) {
      Job job;
      {
        std::unique_lock<std::mutex> lock(jobs_mutex);
        // Requests that have arrived are still answered when stopping.
        jobs_ready.wait(lock, [&] { return stopping || !jobs.empty(); });
        if (jobs.empty()) return;
        job = std::move(jobs.front());
        jobs.pop_front();
      }
      HttpResponse response;
      // The handler runs with the lock released, so other workers and the loop go on meanwhile. A
      // std::exception becomes a 500 answer; let out of the thread it would end the process.
      try {
        response = handler(job.request, job.address);
      } catch (const std::exception&) {
        response = HttpResponse{500, "text/plain; charset=utf-8", {}, "服务器内部错误"};
      }
      // The same keep_alive decides the header and `close`, so what the client is told and what
      // the loop does agree.
      Done finished{job.id, WriteHttpResponse(response, job.request.keep_alive),
                    !job.request.keep_alive};
      {
        std::lock_guard<std::mutex> lock(jobs_mutex);
        done.push_back(std::move(finished));
      }
      Wake();
    }
  }

  // --- reading and writing -----------------------------------------------------------------

  // Starts sending `bytes`; the connection then waits for the client to take them.
  void Send(std::uint64_t id, Connection& c, std::string bytes, bool close) {
    c.out = std::move(bytes);
    c.out_done = 0;
    c.close_after_write = close;
    c.phase = Connection::Phase::kWriting;
    c.deadline = Clock::now() + options.write_deadline;
    // Tries at once instead of waiting for poll. This can finish the write, begin the next request
    // or close the connection, so after Send `c` may be gone; callers that go on look it up again
    // by id.
    OnWritable(id, c);
  }

  void Refuse(std::uint64_t id, Connection& c, int status, const std::string& text) {
    Send(id, c, WriteHttpResponse({status, "text/plain; charset=utf-8", {}, text + "\n"}, false),
         true);
  }

  // Reads what has come; false when the connection ended.
  bool Receive(Connection& c) {
    char buffer[16384];
    std::size_t taken = 0;
    c.wants_write = false;
    while (taken < kReadTurnBytes) {
      ssize_t n;
      if (c.ssl) {
        // SSL_get_error also looks at the thread's error queue; a leftover from another connection
        // would make this one seem broken.
        ERR_clear_error();
        n = SSL_read(c.ssl, buffer, sizeof buffer);
        if (n <= 0) {
          const int reason = SSL_get_error(c.ssl, static_cast<int>(n));
          if (reason == SSL_ERROR_WANT_READ) return true;
          if (reason == SSL_ERROR_WANT_WRITE) {
            c.wants_write = true;
            return true;
          }
          return false;
        }
      } else {
        n = ::recv(c.fd, buffer, sizeof buffer, 0);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return true;
        if (n <= 0) return false;
      }
      c.in.append(buffer, static_cast<std::size_t>(n));
      taken += static_cast<std::size_t>(n);
      // Nothing a request may hold lies beyond this; the reader refuses it.
      if (c.in.size() > options.limits.head_bytes + options.limits.body_bytes + 65536) break;
    }
    return true;
  }

  void OnReadable(std::uint64_t id, Connection& c) {
    if (c.phase == Connection::Phase::kHandshake) {
      ERR_clear_error();
      const int r = SSL_do_handshake(c.ssl);
      if (r != 1) {
        const int reason = SSL_get_error(c.ssl, r);
        if (reason == SSL_ERROR_WANT_READ || reason == SSL_ERROR_WANT_WRITE) {
          c.wants_write = reason == SSL_ERROR_WANT_WRITE;
          return;
        }
        Close(id);
        return;
      }
      c.wants_write = false;
      c.phase = Connection::Phase::kReading;
    }
    if (!Receive(c)) {
      Close(id);
      return;
    }
    Examine(id, c);
  }

  // Looks at the bytes received: a whole request goes to a worker.
  void Examine(std::uint64_t id, Connection& c) {
    if (c.in.empty()) return;
    if (!c.request_begun) {
      c.request_begun = true;
      c.deadline = Clock::now() + options.request_deadline;
    }
    HttpParse parse = ParseHttpRequest(c.in, options.limits);
    switch (parse.state) {
      case HttpParse::State::kIncomplete:
        if (parse.expects_continue && !c.continue_sent) {
          c.continue_sent = true;
          c.reading_after_write = true;
          // Send sets the write deadline. When the interim line went out whole and the body is
          // still awaited, the request's own deadline is put back.
          const Clock::time_point deadline = c.deadline;
          Send(id, c, "HTTP/1.1 100 Continue\r\n\r\n", false);
          if (auto it = connections.find(id); it != connections.end()) {
            if (it->second.phase == Connection::Phase::kReading) it->second.deadline = deadline;
          }
        }
        return;
      case HttpParse::State::kRefused:
        Refuse(id, c, parse.status, parse.error);
        return;
      case HttpParse::State::kComplete:
        break;
    }
    // Bytes behind this request stay in `in` for OnWritable to examine once the answer is out; one
    // request at a time keeps answers in order.
    c.in.erase(0, parse.consumed);
    c.phase = Connection::Phase::kWorking;
    {
      std::lock_guard<std::mutex> lock(jobs_mutex);
      jobs.push_back(Job{id, std::move(parse.request), c.address});
    }
    jobs_ready.notify_one();
  }

  void OnWritable(std::uint64_t id, Connection& c) {
    if (c.phase == Connection::Phase::kHandshake || c.phase == Connection::Phase::kReading) {
      OnReadable(id, c);  // TLS asked to send before it could read
      return;
    }
    while (c.out_done < c.out.size()) {
      const char* data = c.out.data() + c.out_done;
      const std::size_t left = c.out.size() - c.out_done;
      ssize_t n;
      if (c.ssl) {
        ERR_clear_error();
        // SSL_write takes an int, hence the cap. After WANT_WRITE or WANT_READ the same bytes must
        // be offered again, which holds because `out` and `out_done` do not change until it
        // succeeds.
        n = SSL_write(c.ssl, data, static_cast<int>(std::min<std::size_t>(left, 1 << 20)));
        if (n <= 0) {
          const int reason = SSL_get_error(c.ssl, static_cast<int>(n));
          if (reason == SSL_ERROR_WANT_WRITE || reason == SSL_ERROR_WANT_READ) return;
          Close(id);
          return;
        }
      } else {
        // Without MSG_NOSIGNAL a client that has gone would raise SIGPIPE, which by default ends
        // the process; with it the call returns an error.
        n = ::send(c.fd, data, left, MSG_NOSIGNAL);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
        if (n <= 0) {
          Close(id);
          return;
        }
      }
      c.out_done += static_cast<std::size_t>(n);
    }
    c.out.clear();
    c.out_done = 0;
    if (c.close_after_write) {
      Close(id);
      return;
    }
    c.phase = Connection::Phase::kReading;
    if (c.reading_after_write) {
      c.reading_after_write = false;  // the deadline of the request still runs
    } else {
      c.request_begun = false;
      c.continue_sent = false;
      c.deadline = Clock::now() + options.idle_timeout;
    }
    // A request may already wait behind the one just answered, or inside TLS's buffer.
    if (c.ssl && SSL_pending(c.ssl) > 0) {
      OnReadable(id, c);
    } else {
      Examine(id, c);
    }
  }

  // Takes clients until accept4 reports none left, which needs a non-blocking listener. The limits
  // are checked after accepting, since a client turned away must leave the queue or the listener
  // would stay readable.
  void Accept(int listener) {
    for (;;) {
      sockaddr_storage peer{};
      socklen_t size = sizeof peer;
      const int fd = ::accept4(listener, reinterpret_cast<sockaddr*>(&peer), &size,
                               SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) {
        // Out of descriptors: the waiting connections stay queued until some close, and the
        // loop does not spin on a listener that stays readable meanwhile.
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
          accept_paused_until = Clock::now() + std::chrono::milliseconds(100);
        }
        return;
      }
      const std::string address = PeerAddress(peer);
      if (static_cast<int>(connections.size()) >= options.max_connections ||
          per_address[address] >= options.connections_per_address) {
        if (per_address[address] == 0) per_address.erase(address);
        ::close(fd);
        continue;
      }
      ++per_address[address];
      const int one = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      const std::uint64_t id = next_id++;
      Connection& c = connections[id];
      c.fd = fd;
      c.address = address;
      c.deadline = Clock::now() + options.request_deadline;
      c.request_begun = true;  // the handshake and the first request share one deadline
      SSL_CTX* context = nullptr;
      {
        std::lock_guard<std::mutex> lock(tls_mutex);
        context = tls;
        // SSL_new takes its own reference to the context, under the lock, so a reload right after
        // cannot free it from under the connection.
        if (context) c.ssl = SSL_new(context);
      }
      if (context) {
        if (!c.ssl || SSL_set_fd(c.ssl, fd) != 1) {
          Close(id);
          continue;
        }
        SSL_set_accept_state(c.ssl);
        c.phase = Connection::Phase::kHandshake;
      } else {
        c.phase = Connection::Phase::kReading;
      }
    }
  }

  void TakeFinished() {
    char drain[256];
    // The pipe is emptied before `done` is taken. The other way round, an answer queued in between
    // would lose its wake byte and lie there until the loop woke for another reason.
    while (::read(wake[0], drain, sizeof drain) > 0) {
    }
    std::vector<Done> finished;
    {
      std::lock_guard<std::mutex> lock(jobs_mutex);
      finished.swap(done);
    }
    for (Done& d : finished) {
      auto it = connections.find(d.id);
      if (it == connections.end()) continue;
      Send(d.id, it->second, std::move(d.bytes), d.close);
    }
  }

  void Expire() {
    const Clock::time_point now = Clock::now();
    // Gathered first, because closing erases from the map being walked. Handling one late
    // connection closes no other, so the lookup below always finds its id.
    std::vector<std::uint64_t> late;
    for (auto& [id, c] : connections) {
      if (c.phase != Connection::Phase::kWorking && now >= c.deadline) late.push_back(id);
    }
    for (std::uint64_t id : late) {
      auto it = connections.find(id);
      Connection& c = it->second;
      // A request that began and did not arrive in time is told so; a silent or handshaking
      // connection, or one that would not take its answer, is simply closed.
      if (c.phase == Connection::Phase::kReading && !c.in.empty()) {
        Refuse(id, c, 408, "request not received in time");
        if (auto again = connections.find(id); again != connections.end()) {
          // The client gets one short chance to take the answer.
          again->second.deadline = now + std::chrono::seconds(1);
        }
      } else {
        Close(id);
      }
    }
  }

  // Stopping: nothing new is taken, idle connections go, and the answers of the requests that
  // have arrived are still sent; true once none is left.
  bool Drained() {
    // On later calls the list is already empty. A kept-alive connection that finishes writing with
    // nothing more waiting returns to kReading and is closed on the next pass.
    for (int fd : listeners) ::close(fd);
    listeners.clear();
    std::vector<std::uint64_t> idle;
    for (auto& [id, c] : connections) {
      if (c.phase != Connection::Phase::kWorking && c.phase != Connection::Phase::kWriting) {
        idle.push_back(id);
      }
    }
    for (std::uint64_t id : idle) Close(id);
    return connections.empty();
  }

  bool Loop() {
    std::vector<pollfd> polled;
    std::vector<std::uint64_t> ids;
    for (;;) {
      if (stopping && Drained()) break;
      polled.clear();
      ids.clear();
      polled.push_back({wake[0], POLLIN, 0});
      const bool accepting = Clock::now() >= accept_paused_until;
      // poll skips a descriptor of -1. A paused listener still takes its slot, so slot 1 + i stays
      // listener i and the connections start at 1 + listeners.size().
      for (int fd : listeners) polled.push_back({accepting ? fd : -1, POLLIN, 0});
      Clock::time_point next = Clock::now() + std::chrono::seconds(accepting ? 1 : 0) +
                               std::chrono::milliseconds(accepting ? 0 : 100);
      for (auto& [id, c] : connections) {
        if (c.phase == Connection::Phase::kWorking) continue;
        const bool out = c.phase == Connection::Phase::kWriting || c.wants_write;
        polled.push_back({c.fd, static_cast<short>(out ? POLLOUT : POLLIN), 0});
        ids.push_back(id);
        next = std::min(next, c.deadline);
      }
      const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now());
      // The cast drops fractions, so 1 ms is added: with 0.4 ms left, a wait of 0 would spin until
      // the deadline. A deadline 5 ms past gives -4, raised to 0.
      const int timeout = static_cast<int>(std::clamp<long long>(wait.count() + 1, 0, 1000));
      if (::poll(polled.data(), polled.size(), timeout) < 0 && errno != EINTR) return false;
      if (polled[0].revents) TakeFinished();
      for (std::size_t i = 0; i < listeners.size(); ++i) {
        if (polled[1 + i].revents & POLLIN) Accept(listeners[i]);
      }
      for (std::size_t i = 0; i < ids.size(); ++i) {
        const pollfd& p = polled[1 + listeners.size() + i];
        if (!p.revents) continue;
        auto it = connections.find(ids[i]);
        if (it == connections.end() || it->second.fd != p.fd) continue;
        Connection& c = it->second;
        if (c.phase == Connection::Phase::kWorking) continue;
        if (p.revents & (POLLOUT | POLLERR | POLLHUP)) {
          if (c.phase == Connection::Phase::kWriting || c.wants_write) {
            OnWritable(ids[i], c);
            continue;
          }
        }
        if (p.revents & (POLLIN | POLLERR | POLLHUP)) OnReadable(ids[i], c);
      }
      Expire();
    }
    return true;
  }
};

HttpServer::HttpServer(HttpServerOptions options, Handler handler)
    : impl_(std::make_unique<Impl>()) {
  impl_->options = std::move(options);
  impl_->handler = std::move(handler);
}

// Workers use Impl until they return, so they are joined before it goes; Stop lets them leave once
// the queue is empty.
HttpServer::~HttpServer() {
  Stop();
  {
    std::lock_guard<std::mutex> lock(impl_->jobs_mutex);
    impl_->jobs_ready.notify_all();
  }
  for (std::thread& t : impl_->workers) t.join();
}

namespace {

// A server context with the certificate and key, or null with `error` set.
SSL_CTX* LoadContext(const std::string& certificate, const std::string& private_key,
                     std::string& error) {
  // The first failing step ends the chain, and the half-built context is freed. The last step
  // checks that the key belongs to the certificate.
  SSL_CTX* context = SSL_CTX_new(TLS_server_method());
  if (!context || SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION) != 1 ||
      SSL_CTX_use_certificate_chain_file(context, certificate.c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(context, private_key.c_str(), SSL_FILETYPE_PEM) != 1 ||
      SSL_CTX_check_private_key(context) != 1) {
    if (context) SSL_CTX_free(context);
    error = "无法载入证书 " + certificate + " 或私钥 " + private_key;
    return nullptr;
  }
  // Writes resume with whatever part of the answer is left, from a buffer that may move.
  SSL_CTX_set_mode(context, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  return context;
}

}  // namespace

bool HttpServer::ReloadCertificate(const std::string& certificate, const std::string& private_key,
                                   std::string& error) {
  Impl& s = *impl_;
  {
    std::lock_guard<std::mutex> lock(s.tls_mutex);
    if (!s.tls) {
      error = "TLS is off: there is no certificate to load";
      return false;
    }
  }
  // Read outside the lock, so the loop can go on accepting while the files load; a failure leaves
  // `tls` as it was.
  SSL_CTX* loaded = LoadContext(certificate, private_key, error);
  if (!loaded) return false;
  std::lock_guard<std::mutex> lock(s.tls_mutex);
  SSL_CTX_free(s.tls);  // connections made with it hold their own reference
  s.tls = loaded;
  return true;
}

int HttpServer::Bind(std::string& error) {
  Impl& s = *impl_;
  const HttpServerOptions& o = s.options;
  // Either path alone turns TLS on, so a certificate without its key makes Bind fail rather than
  // serve plain HTTP.
  if (!o.certificate.empty() || !o.private_key.empty()) {
    s.tls = LoadContext(o.certificate, o.private_key, error);
    if (!s.tls) return -1;
  }
  const std::string where = o.address + ":" + std::to_string(o.port);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE;
  addrinfo* found = nullptr;
  const std::string port_text = std::to_string(o.port);
  if (::getaddrinfo(o.address.c_str(), port_text.c_str(), &hints, &found) != 0 || !found) {
    error = "无法监听 " + where + "：地址无法解析";
    return -1;
  }
  int port = -1;
  for (const addrinfo* a = found; a && port < 0; a = a->ai_next) {
    // Checked again on what is bound, so a name that changed since the settings were read
    // cannot carry plain HTTP off this machine.
    if (o.loopback_only && !IsLoopback(a->ai_addr)) continue;
    const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(fd, a->ai_addr, a->ai_addrlen) != 0 || ::listen(fd, 1024) != 0) {
      ::close(fd);
      continue;
    }
    // Read back from the socket, since a configured port of 0 lets the system choose.
    sockaddr_storage bound{};
    socklen_t size = sizeof bound;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &size);
    port = bound.ss_family == AF_INET6
               ? ntohs(reinterpret_cast<const sockaddr_in6&>(bound).sin6_port)
               : ntohs(reinterpret_cast<const sockaddr_in&>(bound).sin_port);
    // A client that vanished between poll and accept must not block the loop.
    SetNonBlocking(fd);
    s.listeners.push_back(fd);
  }
  ::freeaddrinfo(found);
  if (port < 0) {
    error = "无法监听 " + where;
    return -1;
  }
  if (::pipe2(s.wake, O_NONBLOCK | O_CLOEXEC) != 0) {
    error = "无法监听 " + where + "：" + std::strerror(errno);
    return -1;
  }
  return port;
}

// Starts the workers and runs the loop in the calling thread until Stop has been called and the
// last answers are out. Returns false at once without a bound listener. The workers are joined
// only in the destructor.
bool HttpServer::Run() {
  Impl& s = *impl_;
  if (s.listeners.empty()) return false;
  for (int i = 0; i < std::max(1, s.options.workers); ++i)
    s.workers.emplace_back([&s] { s.Work(); });
  return s.Loop();
}

void HttpServer::Stop() {
  impl_->stopping = true;
  if (impl_->wake[1] >= 0) impl_->Wake();
  // Taking the lock before notifying matters: a worker that has just found `stopping` false holds
  // it until it sleeps, so the notice cannot slip in between and be missed.
  std::lock_guard<std::mutex> lock(impl_->jobs_mutex);
  impl_->jobs_ready.notify_all();
}

}  // namespace kx::serverd
