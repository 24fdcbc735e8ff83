#pragma once
// FlagScope: raises a bool for the length of a scope and puts its old value back after, so that
// a change made by program does not start the handling a person's change starts (and nested
// scopes keep the outer one's flag raised).
namespace kx::plugin {

class FlagScope {
 public:
  explicit FlagScope(bool& flag) : flag_(flag), saved_(flag) { flag_ = true; }
  ~FlagScope() { flag_ = saved_; }
  FlagScope(const FlagScope&) = delete;
  FlagScope& operator=(const FlagScope&) = delete;

 private:
  bool& flag_;
  bool saved_;
};

}  // namespace kx::plugin
