#pragma once
// The host's server connection to a team server (kxserverd) over HTTPS: logs in with a user
// name and password, sends each business method with the session token, and when the server
// says the session expired or was ended, asks for the password again and repeats the call
// once (the refused call was not run, so repeating it books nothing twice). The password is
// held only while a login is sent. Calls are made one at a time, as the host's UI thread
// makes them; the connection serialises them anyway.
//
// Several team servers on one database may be named, separated by commas ("https://a:8443,
// https://b:8443"): their sessions are shared, so when one does not take the connection the
// login or call goes to the next without asking the password again. Every call carries a key
// of its own, so a call whose answer was lost on the way is sent to the next server as well:
// a writing call that committed is answered with its first answer, not booked again. For the
// same reason a call the server answers with the database interruption (its database failed
// over or restarted; data::kDatabaseInterrupted) is sent again with its key after 0.5 s, 1 s
// and 2 s before the person sees the text: a booking that did commit is answered as then.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/business.h"

namespace httplib {
class Client;
}

namespace kx::host {

struct Credentials {
  std::string user;
  std::string password;
};

// Asked for a user name and password; `user` is the one to offer, `reason` why it is asked
// (empty at the first login, else the server's text). Null when the person cancels.
using CredentialsPrompt =
    std::function<std::optional<Credentials>(const std::string& user, const std::string& reason)>;

struct RemoteOptions {
  // https://host:port (http:// only for a server on this machine), or several, comma-separated
  std::string url;
  std::string ca_file;  // the certificate (or authority) to trust; empty: the system's
  long connect_seconds = 10;
  long answer_seconds = 300;  // a long list or an import may take a while
};

class RemoteServerConnection : public ServerConnection {
 public:
  // Connects and logs in, asking `prompt` until a login succeeds or the person cancels. Null
  // with `error` set when the server cannot be reached or the person cancelled.
  static std::shared_ptr<RemoteServerConnection> Connect(const RemoteOptions& options,
                                                         const std::string& user,
                                                         CredentialsPrompt prompt,
                                                         std::string& error);
  ~RemoteServerConnection() override;

  data::Answer Call(const std::string& method, const std::string& params) override;
  // The same with the caller's own call key (32 hex digits), sent once, without waiting out a
  // database interruption: for a caller that keeps its own record of what it sent and sends a
  // call again itself (a load test counting the interruptions).
  data::Answer CallWithKey(const std::string& method, const std::string& params,
                           const std::string& key);
  std::string UserName() const override;

  // Ends the session on the server (also done when the connection is destroyed).
  void Logout();

 private:
  RemoteServerConnection(const RemoteOptions& options, CredentialsPrompt prompt);
  // Asks and logs in until it works; false with `error` set when cancelled or unreachable.
  bool LogIn(const std::string& reason, std::string& error);
  // Sends on the current address and, while a server does not take the connection, on the
  // next ones in turn; the result of the last one tried.
  template <typename Send>
  auto SendToAny(const Send& send) -> decltype(send(std::declval<httplib::Client&>()));
  // One call under `key` (empty: none), with the resends of a lost answer and the login again
  // of an ended session; the mutex is held.
  data::Answer SendCall(const std::string& method, const std::string& params,
                        const std::string& key);

  RemoteOptions options_;
  CredentialsPrompt prompt_;
  std::vector<std::unique_ptr<httplib::Client>> http_;  // one for each address, in order
  std::size_t current_ = 0;                             // the address that answered last
  mutable std::mutex mutex_;
  std::string user_;
  std::string token_;
};

}  // namespace kx::host
