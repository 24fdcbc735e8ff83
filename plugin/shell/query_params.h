#pragma once
// The query-parameter callback a list frame is given by its creator, with the creator's user
// data, held as one value the frame keeps for its whole life.
#include <cstdint>
#include <optional>
#include <string>

#include "plugin/shell/kxTradeMng_VIVIVOD.h"

namespace kx::plugin {

class QueryParams {
 public:
  QueryParams() = default;  // no callback: there is never a document
  QueryParams(kxQueryParamsCallback callback, std::intptr_t user_data)
      : callback_(callback), user_data_(user_data) {}

  // The creator's current parameter document, or none when there is no callback or it
  // reports none. A callback that throws counts as reporting none.
  std::optional<std::string> Fetch() const;

  bool HasCallback() const { return callback_ != nullptr; }
  kxQueryParamsCallback Callback() const { return callback_; }
  std::intptr_t UserData() const { return user_data_; }

 private:
  kxQueryParamsCallback callback_ = nullptr;
  std::intptr_t user_data_ = 0;
};

// For a callback written in C++: hands a UTF-8 text to the sink the frame passed in.
inline void WriteQueryParams(kxTextSink write, void* sink, const std::string& text) {
  write(sink, text.data(), text.size());
}

}  // namespace kx::plugin
