/*
 * Turns received bytes into requests and answers into bytes to send, with no socket and no state
 * of its own. ParseHttpRequest is called with all bytes held so far and starts from the first one
 * each time: it finds the end of the head, checks the request line and headers, then takes the
 * body by its length or through ReadChunked. The result tells the caller to wait and call again
 * with more, to drop `consumed` bytes and serve the request, or to send the refusal's status.
 * ParseFormText splits queries and form bodies, and WriteHttpResponse builds the answer.
 */
#include "kxserverd/http_request.h"

#include <algorithm>
#include <charconv>

namespace kx::serverd {

namespace {

HttpParse Refuse(int status, std::string error) {
  HttpParse out;
  out.state = HttpParse::State::kRefused;
  out.status = status;
  out.error = std::move(error);
  return out;
}

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool IsTokenChar(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// Empty text is no token, which refuses a header line starting with a colon; a blank is none
// either, so "Host : x" is refused too.
bool IsToken(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), IsTokenChar);
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// The next line without its end (CRLF, or a bare LF as many tools send); false when no line
// end has come yet.
bool NextLine(std::string_view data, std::size_t& pos, std::string_view& line) {
  // `line` is a view into `data`, good only as long as those bytes stay put. When no line end is
  // found, `pos` and `line` keep their values.
  const std::size_t end = data.find('\n', pos);
  if (end == std::string_view::npos) return false;
  line = data.substr(pos, end - pos);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  pos = end + 1;
  return true;
}

// The whole text must be digits of `base`: from_chars on an unsigned type takes no sign, leading
// blank or 0x prefix, and leftover characters fail the second check. Sixteen hex digits just fill
// 64 bits. `out` changes only on success.
bool ParseSize(std::string_view text, int base, std::size_t& out) {
  if (text.empty() || text.size() > 16) return false;
  std::size_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (ec != std::errc() || end != text.data() + text.size()) return false;
  out = value;
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "a%2Fb+c" becomes "a/b c": 2 and F give 2 * 16 + 15 = 47, the slash. A percent sign without two
// hex digits after it is kept as it stands, so "100%" stays "100%" and no input is refused.
std::string PercentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 &&
               HexDigit(text[i + 2]) >= 0) {
      out += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

// Reads a chunked body from `data` at `pos`: kIncomplete until the last chunk and the
// trailer have come; `body` holds the chunks' bytes.
HttpParse ReadChunked(std::string_view data, std::size_t pos, const HttpLimits& limits,
                      std::string& body) {
  for (;;) {
    std::string_view line;
    const std::size_t line_start = pos;
    if (!NextLine(data, pos, line)) {
      if (data.size() - line_start > 1024) return Refuse(400, "chunk size line too long");
      return {};
    }
    // An extension after the semicolon is ignored: "1a;x=y" gives "1a", 26 bytes.
    const std::string_view size_text = TrimBlanks(line.substr(0, line.find(';')));
    std::size_t size = 0;
    if (!ParseSize(size_text, 16, size)) return Refuse(400, "malformed chunk size");
    // `body` never grows past the limit, so the subtraction cannot wrap. Testing before the chunk
    // has arrived also bounds `size` for the sums below.
    if (size > limits.body_bytes - body.size()) return Refuse(413, "request body too large");
    if (size == 0) {
      // Trailer fields are read over and dropped; the empty line ends the request.
      for (;;) {
        const std::size_t trailer_start = pos;
        if (!NextLine(data, pos, line)) {
          if (data.size() - trailer_start > limits.head_bytes) {
            return Refuse(431, "trailer too large");
          }
          return {};
        }
        if (line.empty()) break;
      }
      HttpParse out;
      out.state = HttpParse::State::kComplete;
      out.consumed = pos;
      return out;
    }
    // Two bytes beyond the chunk are awaited even when its line ends in a bare LF; the next size
    // line has to follow anyway, so the second byte will come.
    if (data.size() - pos < size + 2) return {};
    body.append(data.substr(pos, size));
    pos += size;
    if (data.substr(pos, 2) == "\r\n") {
      pos += 2;
    } else if (data[pos] == '\n') {
      pos += 1;
    } else {
      return Refuse(400, "chunk not followed by a line end");
    }
  }
}

}  // namespace

const std::string* HttpRequest::Header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (key == name) return &value;
  }
  return nullptr;
}

// Parses the whole query on each call. The first of several equal names wins, and a missing name
// looks the same as an empty value.
std::string HttpRequest::QueryValue(std::string_view name) const {
  for (const auto& [key, value] : ParseFormText(query)) {
    if (key == name) return value;
  }
  return {};
}

// Splits first and decodes after, so an encoded & or = stays part of its name or value.
// "a=1&&b=x=y&c" gives (a, 1), (b, x=y) and (c, empty): empty pairs are skipped and only the first
// = divides.
std::vector<std::pair<std::string, std::string>> ParseFormText(std::string_view text) {
  std::vector<std::pair<std::string, std::string>> out;
  while (!text.empty()) {
    const std::size_t amp = text.find('&');
    const std::string_view pair = text.substr(0, amp);
    text = amp == std::string_view::npos ? std::string_view() : text.substr(amp + 1);
    if (pair.empty()) continue;
    const std::size_t eq = pair.find('=');
    out.emplace_back(PercentDecode(pair.substr(0, eq)), eq == std::string_view::npos
                                                            ? std::string()
                                                            : PercentDecode(pair.substr(eq + 1)));
  }
  return out;
}

HttpParse ParseHttpRequest(std::string_view data, const HttpLimits& limits) {
  // Blank lines before a request are allowed between kept-alive requests.
  std::size_t pos = 0;
  while (pos < data.size() && (data[pos] == '\r' || data[pos] == '\n') && pos < 8) ++pos;

  std::size_t end_of_head = std::string_view::npos;
  // Looks for a line end directly followed by another, CRLF or bare LF in any mix. In "\n\r\n"
  // with the first LF at `at`, the head ends at at + 3, just behind the blank line.
  for (std::size_t at = pos; (at = data.find('\n', at)) != std::string_view::npos; ++at) {
    if (at + 1 < data.size() && data[at + 1] == '\n') {
      end_of_head = at + 2;
      break;
    }
    if (at + 2 < data.size() && data[at + 1] == '\r' && data[at + 2] == '\n') {
      end_of_head = at + 3;
      break;
    }
    if (at - pos > limits.head_bytes) break;
  }
  if (end_of_head == std::string_view::npos) {
    if (data.size() - pos > limits.head_bytes) return Refuse(431, "request head too large");
    return {};
  }
  // A head can arrive complete yet over the limit, when its end came in the same read.
  if (end_of_head - pos > limits.head_bytes) return Refuse(431, "request head too large");

  HttpParse out;
  HttpRequest& request = out.request;
  std::string_view line;
  NextLine(data, pos, line);
  // METHOD SP target SP HTTP/1.x, nothing more.
  const std::size_t sp1 = line.find(' ');
  const std::size_t sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
  if (sp2 == std::string_view::npos || line.find(' ', sp2 + 1) != std::string_view::npos) {
    return Refuse(400, "malformed request line");
  }
  request.method = std::string(line.substr(0, sp1));
  const std::string_view target = line.substr(sp1 + 1, sp2 - sp1 - 1);
  const std::string_view version = line.substr(sp2 + 1);
  if (!IsToken(request.method) || target.empty() || target[0] != '/') {
    return Refuse(400, "malformed request line");
  }
  for (char c : target) {
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) {
      return Refuse(400, "malformed request line");
    }
  }
  if (version != "HTTP/1.1" && version != "HTTP/1.0") {
    return Refuse(version.rfind("HTTP/", 0) == 0 ? 505 : 400, "unsupported HTTP version");
  }
  // The path is kept as sent, without percent-decoding; only the first question mark divides it
  // from the query.
  const std::size_t question = target.find('?');
  request.path = std::string(target.substr(0, question));
  if (question != std::string_view::npos) request.query = std::string(target.substr(question + 1));
  request.keep_alive = version == "HTTP/1.1";

  const std::string* length_value = nullptr;
  bool chunked = false;
  for (;;) {
    // Cannot run out of lines: the search above found the blank line that ends this loop.
    NextLine(data, pos, line);
    if (line.empty()) break;
    if (line[0] == ' ' || line[0] == '\t') return Refuse(400, "folded header line");
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || !IsToken(line.substr(0, colon))) {
      return Refuse(400, "malformed header line");
    }
    std::string_view value = TrimBlanks(line.substr(colon + 1));
    for (char c : value) {
      if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f) {
        return Refuse(400, "control character in a header");
      }
    }
    std::string name = Lower(line.substr(0, colon));
    if (name == "content-length") {
      // Two lengths that disagree leave the body's end in doubt.
      if (request.Header("content-length") && *request.Header("content-length") != value) {
        return Refuse(400, "conflicting Content-Length headers");
      }
    } else if (name == "transfer-encoding") {
      // Only the single coding "chunked" is read; "gzip, chunked" or a second such header is
      // refused.
      if (Lower(value) != "chunked" || chunked) {
        return Refuse(501, "unsupported transfer encoding");
      }
      chunked = true;
    } else if (name == "connection") {
      const std::string token = Lower(value);
      if (token.find("close") != std::string::npos) request.keep_alive = false;
      if (token.find("keep-alive") != std::string::npos && version == "HTTP/1.0") {
        request.keep_alive = true;
      }
    } else if (name == "expect") {
      if (Lower(value) != "100-continue") return Refuse(417, "unsupported expectation");
      out.expects_continue = true;
    }
    request.headers.emplace_back(std::move(name), std::string(value));
  }
  // Looked up only now, since adding headers moves the strings and would leave an earlier pointer
  // dangling.
  length_value = request.Header("content-length");
  const std::size_t body_start = pos;

  if (chunked) {
    // A proxy in front might read the body by the length and this server by the chunks: the
    // two would disagree on where the next request starts.
    if (length_value) return Refuse(400, "both Content-Length and chunked transfer encoding");
    HttpParse body = ReadChunked(data, body_start, limits, request.body);
    if (body.state != HttpParse::State::kComplete) {
      body.expects_continue = out.expects_continue && request.body.empty();
      return body;
    }
    out.consumed = body.consumed;
    out.state = HttpParse::State::kComplete;
    return out;
  }
  std::size_t length = 0;
  if (length_value && !ParseSize(*length_value, 10, length)) {
    return Refuse(400, "malformed Content-Length");
  }
  // Tested on the announced length, so an oversized body is refused before it is received.
  if (length > limits.body_bytes) return Refuse(413, "request body too large");
  if (data.size() - body_start < length) {
    // A fresh result goes back: the half-built request is dropped, and the next call reads the
    // head again.
    HttpParse wait;
    wait.expects_continue = out.expects_continue && data.size() == body_start;
    return wait;
  }
  request.body = std::string(data.substr(body_start, length));
  out.consumed = body_start + length;
  out.state = HttpParse::State::kComplete;
  return out;
}

std::string WriteHttpResponse(const HttpResponse& response, bool keep_alive) {
  const char* reason = "OK";
  switch (response.status) {
    case 100:
      reason = "Continue";
      break;
    case 204:
      reason = "No Content";
      break;
    case 400:
      reason = "Bad Request";
      break;
    case 401:
      reason = "Unauthorized";
      break;
    case 404:
      reason = "Not Found";
      break;
    case 405:
      reason = "Method Not Allowed";
      break;
    case 408:
      reason = "Request Timeout";
      break;
    case 413:
      reason = "Payload Too Large";
      break;
    case 417:
      reason = "Expectation Failed";
      break;
    case 429:
      reason = "Too Many Requests";
      break;
    case 431:
      reason = "Request Header Fields Too Large";
      break;
    case 501:
      reason = "Not Implemented";
      break;
    case 503:
      reason = "Service Unavailable";
      break;
    case 505:
      reason = "HTTP Version Not Supported";
      break;
    default:
      break;
  }
  std::string out = "HTTP/1.1 " + std::to_string(response.status) + " " + reason + "\r\n";
  if (!response.content_type.empty()) out += "Content-Type: " + response.content_type + "\r\n";
  for (const auto& [name, value] : response.headers) out += name + ": " + value + "\r\n";
  // Written for an empty body too: on a connection kept open the length is how the client finds
  // the end of the answer.
  out += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
  if (!keep_alive) out += "Connection: close\r\n";
  out += "\r\n";
  out += response.body;
  return out;
}

}  // namespace kx::serverd
