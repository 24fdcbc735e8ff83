// The reference business server: answers the plug-in's business methods over SQL.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "data/answer.h"

namespace kx::server {

class AccessCache;
class Db;
class Registry;

// The handlers and the server say `Answer` for data/answer.h's type: the one every connection
// hands on as it is.
using data::Answer;

// Status of a call whose network session was ended by the user tool (see CallForSession).
inline constexpr int kSessionEnded = -2001;

// A call that met a broken database connection (data/answer.h; call keys in call_keys.h).
using data::kDatabaseInterrupted;
using data::kDatabaseInterruptedText;

// What a database that has no tables yet is filled with.
enum class DemoData {
  kNone,       // schema only
  kReference,  // account sets, users and rights, parameters, calendar, lookups, securities
  kFull,       // reference data plus a handful of contracts with all their records
};

struct OpenOptions {
  DemoData demo_data = DemoData::kFull;
  // PostgreSQL only: work inside this schema, created when missing (letters, digits and '_').
  // Lets several test runs share one database without seeing each other.
  std::string pg_schema;
};

// Owns one database session. Calls are serialised by an internal mutex, so one Server may be
// shared by threads; separate Server objects over the same database are separate sessions.
// Never throws from Call: database failures become a negative status with a readable text.
class Server {
 public:
  // target: a SQLite file path, ":memory:", or a PostgreSQL connection string
  // ("postgresql://..." or "dbname=... host=..."). Applies pending schema migrations and, on an
  // empty database, the demo data. Returns null with `error` set when it cannot open.
  static std::unique_ptr<Server> Open(const std::string& target, std::string& error);
  static std::unique_ptr<Server> Open(const std::string& target, const OpenOptions& options,
                                      std::string& error);
  ~Server();

  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Runs one business method for the session user `user` with the parameter document
  // `paramsXml` (one element whose attributes are the parameters; may be empty). A disabled
  // user is refused like an unknown one.
  Answer Call(const std::string& user, const std::string& method, const std::string& paramsXml);

  // The same for a network session opened when the user's session epoch was `session_epoch`.
  // The user tool moves the epoch when it disables a user or sets a password; a call of an
  // older session, or of a disabled user, is refused with kSessionEnded, checked inside the
  // call's transaction, so a disabled user's sessions end with their next call. A writing
  // call with a `call_key` (call_keys.h) that committed before is answered as then.
  Answer CallForSession(const std::string& user, long long session_epoch, const std::string& method,
                        const std::string& paramsXml, const std::string& call_key = {});

  // True when `method` is known and changes rows (it takes the database's write lock).
  bool IsWriteMethod(const std::string& method) const;

  // True when `method` changes rows and no other write may run beside it: a whole-schema write,
  // or any write on SQLite, whose file has one writer. Writes of one contract on PostgreSQL run
  // beside each other.
  bool WritesAlone(const std::string& method) const;

 private:
  Server(std::unique_ptr<Db> db, std::unique_ptr<Registry> registry);
  Answer Dispatch(const std::string& user, const long long* session_epoch,
                  const std::string& method, const std::string& paramsXml,
                  const std::string& call_key);
  static Answer Finish(Answer answer);

  std::mutex mutex_;
  std::unique_ptr<Db> db_;
  std::unique_ptr<Registry> registry_;
  std::unique_ptr<AccessCache> access_;
};

}  // namespace kx::server
