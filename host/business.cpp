/*
 * Sends named business calls through one shared connection slot and turns each outcome into a
 * status with texts. CallBusinessMethod takes its own reference to the connection and is where a
 * missing connection or an exception from Call becomes a negative status. Both BussinessMethod
 * forms only unpack its answer, and SessionUser reads the same slot.
 */
#include "host/business.h"

#include <exception>

#include "host/installed.h"
#include "host/unicode.h"

namespace kx::host {
namespace {

// Built on first use, so a caller running during static initialisation still finds it constructed.
Installed<ServerConnection>& Connection() {
  static Installed<ServerConnection> connection;
  return connection;
}

}  // namespace

void SetServerConnection(std::shared_ptr<ServerConnection> connection) {
  Connection().Set(std::move(connection));
}

std::shared_ptr<ServerConnection> GetServerConnection() {
  return Connection().Get();
}

std::string SessionUser() {
  const auto connection = GetServerConnection();
  if (!connection) return {};
  try {
    return connection->UserName();
  } catch (...) {
    return {};
  }
}

data::Answer CallBusinessMethod(const std::string& name, const std::string& params) {
  // Held for the call, so a connection replaced meanwhile stays alive until it answers.
  const auto connection = GetServerConnection();
  if (!connection) return {kNoConnection, {}, "未连接业务服务器，无法执行“" + name + "”"};
  data::Answer answer;
  try {
    answer = connection->Call(name, params);
  } catch (const std::exception& e) {
    return {kConnectionFailed, {}, "业务方法“" + name + "”调用失败：" + e.what()};
  } catch (...) {
    return {kConnectionFailed, {}, "业务方法“" + name + "”调用失败"};
  }
  // Drops whatever came with a negative status, so callers need not tell a partial result from a
  // real one.
  if (answer.status < 0) answer.result.clear();
  return answer;
}

int BussinessMethod(const std::string& name, const std::string& params, std::string& result,
                    std::string& error) {
  // Cleared before the inputs are read, so the outputs must be other objects than name and params.
  result.clear();
  error.clear();
  data::Answer answer = CallBusinessMethod(name, params);
  result = std::move(answer.result);
  error = std::move(answer.error);
  return answer.status;
}

int BussinessMethod(const std::u16string& name, const std::u16string& params,
                    std::u16string& result, std::u16string& error) {
  result.clear();
  error.clear();
  const data::Answer answer = CallBusinessMethod(Utf16ToUtf8(name), Utf16ToUtf8(params));
  result = Utf8ToUtf16(answer.result);
  error = Utf8ToUtf16(answer.error);
  return answer.status;
}

}  // namespace kx::host
