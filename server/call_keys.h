// A writing call may carry a key of its caller's choosing (the team server's desktops send a
// fresh one with every call), kept with the call's answer in the call's own transaction. A
// caller that lost an answer sends the call again with the same key, to the same server or
// another on the database, and gets the first answer back instead of a second booking.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "server/server.h"

namespace kx::server {

class Db;

// Whether `key` can be a call key: 32 to 64 lower-case hex digits.
bool IsCallKey(const std::string& key);

// Asks, ahead of the call's next statement (Db::QueryAhead), for the answer kept for `key`;
// `kept` is called with it when there is one (an answer refusing the call when the key is
// another user's), and may throw to end the call there.
void AskKeptAnswer(Db& db, const std::string& key, const std::string& user,
                   std::function<void(const Answer&)> kept);

// Keeps the answer of a call that is about to commit; on PostgreSQL the insert goes with the
// commit (Db::ExecAhead), and a failure of it fails the commit. Two calls with one key that run
// at once cannot both commit: the second fails on the key and rolls back.
void KeepAnswer(Db& db, const std::string& key, const std::string& user, const std::string& method,
                const Answer& answer);

// Drops the keys kept longer than `age`; a caller repeats a call within minutes, not days.
void ForgetCallKeys(Db& db, std::chrono::system_clock::duration age);

}  // namespace kx::server
