/*
 * Feeds whole and cut-off byte strings to the request parser and compares answers written by the
 * response writer byte for byte, with no socket involved. ParseHttpRequest is handed everything
 * received so far together with the limits, and its state says whether to wait for more bytes, act
 * on the request or refuse it with a status and a reason. The tables pair raw bytes with the
 * expected outcome, so a new rule of the parser is best added as a row. Empty braces for the
 * limits mean the defaults; the refusal test sets small ones to reach them with short input.
 */
#include "kxserverd/http_request.h"

#include <gtest/gtest.h>

namespace kx::serverd {
namespace {

using State = HttpParse::State;

TEST(HttpRequestTest, ReadsWhatTheDesktopsAndOrdinaryToolsSend) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string body;
    bool keep_alive;
  } cases[] = {
      {"a call", "POST /call?method=Host_DatabaseDate HTTP/1.1\r\nContent-Length: 3\r\n\r\n<a>",
       "<a>", true},
      {"no body", "POST /logout HTTP/1.1\r\nHost: x\r\n\r\n", "", true},
      {"bare line ends", "POST /logout HTTP/1.1\nContent-Length: 2\n\nab", "ab", true},
      {"chunks with an extension and a trailer",
       "POST /call HTTP/1.1\r\nTransfer-Encoding: "
       "Chunked\r\n\r\n3;x=y\r\n<a>\r\nA\r\n0123456789\r\n"
       "0\r\nX-Trailer: 1\r\n\r\n",
       "<a>0123456789", true},
      {"asked to close", "POST /login HTTP/1.1\r\nConnection: close\r\n\r\n", "", false},
      {"HTTP/1.0", "POST /login HTTP/1.0\r\n\r\n", "", false},
      {"HTTP/1.0 kept alive", "POST /login HTTP/1.0\r\nConnection: keep-alive\r\n\r\n", "", true},
  };
  // The rows cover both ways a body's end is found, by Content-Length and by chunks, and requests
  // that have neither and so an empty body.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // What follows the request (the next one on the connection) is not taken.
    const std::string next = "POST /logout HTTP/1.1\r\n";
    const HttpParse r = ParseHttpRequest(c.bytes + next, {});
    ASSERT_EQ(r.state, State::kComplete) << r.error;
    // The caller can drop exactly this many bytes and find the next request at the front; one too
    // many or too few would shift every later request on the connection.
    EXPECT_EQ(r.consumed, c.bytes.size());
    EXPECT_EQ(r.request.method, "POST");
    // In the chunked row the body is the data alone: 3 bytes, then A in hexadecimal, ten more,
    // thirteen in all. The extension x=y and the trailer must leave nothing in it.
    EXPECT_EQ(r.request.body, c.body);
    // HTTP/1.1 stays open unless it asks to close, HTTP/1.0 closes unless it asks to be kept
    // alive; the last three rows turn on this.
    EXPECT_EQ(r.request.keep_alive, c.keep_alive);
    // Each shorter start is only incomplete, never a different request.
    for (std::size_t cut : {std::size_t{0}, c.bytes.size() / 2, c.bytes.size() - 1}) {
      // A cut of 0 makes empty input incomplete rather than an error. The cut at size minus one
      // drops the last body byte or the final line feed, the closest a request can come to being
      // whole.
      EXPECT_EQ(ParseHttpRequest(c.bytes.substr(0, cut), {}).state, State::kIncomplete) << cut;
    }
  }
}

TEST(HttpRequestTest, ThePathTheQueryAndTheHeadersReadBack) {
  const HttpParse r = ParseHttpRequest(
      "POST /call?x=1&method=View%5FZQZYHG+Hgxx&method=second HTTP/1.1\r\n"
      "AUTHORIZATION:   Bearer abc \r\nContent-Length: 0\r\n\r\n",
      {});
  ASSERT_EQ(r.state, State::kComplete);
  EXPECT_EQ(r.request.path, "/call");
  // The query is decoded, %5F to an underscore and the plus sign to a blank, and of two parameters
  // with the same name the first wins.
  EXPECT_EQ(r.request.QueryValue("method"), "View_ZQZYHG Hgxx");
  // A missing parameter reads as empty text, so a caller cannot tell it from one given without a
  // value.
  EXPECT_EQ(r.request.QueryValue("missing"), "");
  // Header gives a pointer that has to be tested before it is read. The name was sent in capitals
  // and is found in lower case, and the blanks around the value are gone.
  ASSERT_NE(r.request.Header("authorization"), nullptr);
  EXPECT_EQ(*r.request.Header("authorization"), "Bearer abc");
  // Splitting comes before decoding, so %26 ends up as an ampersand inside the value a&b. The
  // empty piece between two ampersands is dropped, a name without an equals sign gets an empty
  // value, and %G1, not being hexadecimal, stays as written.
  const auto form = ParseFormText("user=a%26b&password=%E5%90%88+x&&flag&bad=%G1");
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"user", "a&b"}, {"password", "合 x"}, {"flag", ""}, {"bad", "%G1"}};
  EXPECT_EQ(form, expected);
}

TEST(HttpRequestTest, RefusesWhatCouldBeReadMoreThanOneWayOrIsTooLarge) {
  // An array rather than a plain literal in the table, because a string built from a literal would
  // end at the NUL. Further down sizeof minus one keeps the bytes behind it and leaves out the
  // terminator.
  static constexpr char kNulInHeader[] = "POST /call HTTP/1.1\r\nX: a\0b\r\n\r\n";
  HttpLimits small;
  small.head_bytes = 256;
  // Both body rows go one byte over: Content-Length 1001, and chunk size 3E9, which is 3*256 +
  // 14*16 + 9 = 1001.
  small.body_bytes = 1000;
  struct Case {
    const char* name;
    std::string bytes;
    int status;
    std::string error;
  } cases[] = {
      {"length and chunks",
       "POST /call HTTP/1.1\r\nContent-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
       400, "both Content-Length and chunked transfer encoding"},
      {"lengths that disagree",
       "POST /call HTTP/1.1\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\n", 400,
       "conflicting Content-Length headers"},
      {"a length that is no number", "POST /call HTTP/1.1\r\nContent-Length: +5\r\n\r\n", 400,
       "malformed Content-Length"},
      {"a body too large", "POST /call HTTP/1.1\r\nContent-Length: 1001\r\n\r\n", 413,
       "request body too large"},
      {"a length beyond any number",
       "POST /call HTTP/1.1\r\nContent-Length: 99999999999999999999\r\n\r\n", 400,
       "malformed Content-Length"},
      {"chunks too large", "POST /call HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n3E9\r\n", 413,
       "request body too large"},
      {"a chunk size that is no number",
       "POST /call HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", 400,
       "malformed chunk size"},
      {"a chunk longer than it said",
       "POST /call HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n1\r\nab\r\n0\r\n\r\n", 400,
       "chunk not followed by a line end"},
      {"another transfer encoding",
       "POST /call HTTP/1.1\r\nTransfer-Encoding: gzip, chunked\r\n\r\n", 501,
       "unsupported transfer encoding"},
      {"a head too large", "POST /call HTTP/1.1\r\nX: " + std::string(300, 'a'), 431,
       "request head too large"},
      {"a folded header", "POST /call HTTP/1.1\r\nX: a\r\n b\r\n\r\n", 400, "folded header line"},
      {"a header without a colon", "POST /call HTTP/1.1\r\nnonsense\r\n\r\n", 400,
       "malformed header line"},
      {"a blank before the colon", "POST /call HTTP/1.1\r\nContent-Length : 5\r\n\r\n", 400,
       "malformed header line"},
      {"a control character", std::string(kNulInHeader, sizeof kNulInHeader - 1), 400,
       "control character in a header"},
      {"no version", "POST /call\r\n\r\n", 400, "malformed request line"},
      {"a target that is no path", "POST call HTTP/1.1\r\n\r\n", 400, "malformed request line"},
      {"two blanks", "POST  /call HTTP/1.1\r\n\r\n", 400, "malformed request line"},
      {"another version", "POST /call HTTP/2.0\r\n\r\n", 505, "unsupported HTTP version"},
      {"an expectation not known", "POST /call HTTP/1.1\r\nExpect: magic\r\n\r\n", 417,
       "unsupported expectation"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Several rows stop before the request is whole, and must be refused all the same: the sizes
    // are judged from the header or the chunk's size line, and the 300 letters pass 256 bytes with
    // no end of the head in sight.
    const HttpParse r = ParseHttpRequest(c.bytes, small);
    EXPECT_EQ(r.state, State::kRefused);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.error, c.error);
  }
}

TEST(HttpRequestTest, AskingToContinueIsToldOnceTheHeadHasCome) {
  const std::string head =
      "POST /call HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 3\r\n\r\n";
  // The head is whole and none of the 3 announced bytes has come, which is when a client may be
  // holding the body back until it is told to go on.
  EXPECT_TRUE(ParseHttpRequest(head, {}).expects_continue);
  EXPECT_FALSE(ParseHttpRequest(head + "a", {}).expects_continue);  // the body is on its way
  EXPECT_EQ(ParseHttpRequest(head + "abc", {}).state, State::kComplete);
}

TEST(HttpRequestTest, AnAnswerCarriesItsLengthAndSaysWhenTheConnectionCloses) {
  // With true the connection stays open and no Connection line is written. Extra headers stand
  // between the type and the length, and the length is counted from the body, 4 for "wait".
  EXPECT_EQ(WriteHttpResponse({429, "text/plain", {{"Retry-After", "2"}}, "wait"}, true),
            "HTTP/1.1 429 Too Many Requests\r\nContent-Type: text/plain\r\nRetry-After: 2\r\n"
            "Content-Length: 4\r\n\r\nwait");
  // An empty content type leaves its line out altogether, and false adds the line that announces
  // the close.
  EXPECT_EQ(WriteHttpResponse({204, "", {}, ""}, false),
            "HTTP/1.1 204 No Content\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
}

}  // namespace
}  // namespace kx::serverd
