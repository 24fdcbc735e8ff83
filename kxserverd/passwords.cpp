/*
 * Wraps libsodium for password hashing, random secrets and wiping. InitSecrets has to succeed
 * before the rest is used; stored hashes then go through VerifyPassword, while session tokens are
 * kept as digests.
 */
#include "kxserverd/passwords.h"

#include <sodium.h>

namespace kx::serverd {

bool InitSecrets() {
  return sodium_init() >= 0;
}

std::string HashPassword(const std::string& password) {
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str_alg(out, password.data(), password.size(),
                            crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE,
                            crypto_pwhash_ALG_ARGON2ID13) != 0) {
    return {};
  }
  return out;
}

bool VerifyPassword(const std::string& hash, const std::string& password) {
  // The limit counts the terminating NUL, so a valid hash is always shorter.
  if (hash.empty() || hash.size() >= crypto_pwhash_STRBYTES) return false;
  return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

void VerifyNothing(const std::string& password) {
  static const std::string dummy = HashPassword(RandomPassword());
  (void)VerifyPassword(dummy, password);
}

std::string RandomPassword() {
  static const char kAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
  std::string out;
  // Subtracting 1 leaves out the literal's NUL; the uniform draw favours no character.
  for (int i = 0; i < 16; ++i) out += kAlphabet[randombytes_uniform(sizeof kAlphabet - 1)];
  return out;
}

namespace {

std::string Hex(const unsigned char* bytes, std::size_t size) {
  // sodium_bin2hex also writes a NUL, hence the extra byte removed below: 32 bytes need 65,
  // leaving 64 digits.
  std::string out(size * 2 + 1, '\0');
  sodium_bin2hex(out.data(), out.size(), bytes, size);
  out.pop_back();
  return out;
}

}  // namespace

std::string NewToken() {
  unsigned char bytes[32];
  randombytes_buf(bytes, sizeof bytes);
  std::string token = Hex(bytes, sizeof bytes);
  sodium_memzero(bytes, sizeof bytes);
  return token;
}

// Unkeyed, so the same token always gives the same digest.
std::string TokenDigest(const std::string& token) {
  unsigned char digest[crypto_generichash_BYTES];
  crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(token.data()),
                     token.size(), nullptr, 0);
  return Hex(digest, sizeof digest);
}

void Wipe(std::string& secret) {
  // Must precede clear, which sets the size to zero.
  if (!secret.empty()) sodium_memzero(secret.data(), secret.size());
  secret.clear();
}

}  // namespace kx::serverd
