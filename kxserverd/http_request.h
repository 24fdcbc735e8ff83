// HTTP/1.1 requests and answers as kxserverd speaks them, without the network: a request is
// read from the bytes received so far, an answer is written as the bytes to send. The reader
// takes what the desktops and ordinary tools send (a body by Content-Length or chunked) and
// refuses the rest with the status the answer should carry, so a malformed or oversized
// request never reaches the service.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kx::serverd {

struct HttpRequest {
  std::string method;                                        // "POST"
  std::string path;                                          // "/call"
  std::string query;                                         // what follows '?', as sent
  std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
  std::string body;
  bool keep_alive = true;  // HTTP/1.1 unless "Connection: close"; HTTP/1.0 only when asked

  // The first header of that name (lower case), or null.
  const std::string* Header(std::string_view name) const;
  // The value of one parameter of the query (percent-decoded), or empty.
  std::string QueryValue(std::string_view name) const;
};

struct HttpLimits {
  std::size_t head_bytes = 64 * 1024;  // request line and headers
  std::size_t body_bytes = 64u << 20;  // a pledged-bond list or an import is the largest
};

struct HttpParse {
  enum class State { kIncomplete, kComplete, kRefused };
  State state = State::kIncomplete;
  std::size_t consumed = 0;       // kComplete: the request's bytes, the next one follows
  bool expects_continue = false;  // kIncomplete: the head asked for "100 Continue"
  int status = 0;                 // kRefused: 400, 413, 431, 501 or 505
  std::string error;              // kRefused: a short reason for the answer's body
  HttpRequest request;            // kComplete
};

// Reads the request at the start of `data`.
HttpParse ParseHttpRequest(std::string_view data, const HttpLimits& limits);

// The pairs of a form body or a query ("a=1&b=x%20y"), percent-decoded, '+' read as a blank.
std::vector<std::pair<std::string, std::string>> ParseFormText(std::string_view text);

struct HttpResponse {
  int status = 200;
  std::string content_type;  // none when empty
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

// The answer's bytes; "Connection: close" when the connection ends after it.
std::string WriteHttpResponse(const HttpResponse& response, bool keep_alive);

}  // namespace kx::serverd
