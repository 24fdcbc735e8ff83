// Secrets of the team server, all through libsodium: password hashes (argon2id, in the
// self-describing form of crypto_pwhash_str, so stronger limits later still verify older
// hashes), generated passwords, and session tokens.
#pragma once

#include <string>

namespace kx::serverd {

// Initialises libsodium; false when the library cannot start (no random source).
bool InitSecrets();

// The argon2id hash of `password` with libsodium's interactive limits; empty when hashing
// failed (out of memory).
std::string HashPassword(const std::string& password);

// True when `password` matches `hash`; a malformed hash matches nothing.
bool VerifyPassword(const std::string& hash, const std::string& password);

// Spends the same time as a VerifyPassword that fails, for logins of unknown users, so the
// answer's timing does not tell which user names exist.
void VerifyNothing(const std::string& password);

// A random password of 16 letters and digits (about 95 bits), for the demo set-up.
std::string RandomPassword();

// A new session token (32 random bytes as 64 hex digits) and the digest under which the
// server keeps it, so a copy of the session table holds no usable token.
std::string NewToken();
std::string TokenDigest(const std::string& token);

// Overwrites a string's bytes before it is freed.
void Wipe(std::string& secret);

}  // namespace kx::serverd
