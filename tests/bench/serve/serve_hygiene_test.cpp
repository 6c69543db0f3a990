/*
** Requests as a hostile client writes them, byte for byte, against a real server
** on a free loopback port: each row a request and the status it must get.
*/
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "bench/serve/serve.h"
#include "tests/bench/serve/live_server.h"

namespace {

using serve_test::round_trip;

int status_of(const std::string& response) {
  // Twelve characters is the length of "HTTP/1.1 200", the shortest text that holds a whole status
  // code.
  if (response.rfind("HTTP/1.", 0) != 0 || response.size() < 12) return 0;
  // The code starts at index 9, after "HTTP/1.1 ", and atoi stops at the space behind it:
  // "HTTP/1.1 413 ..." gives 413.
  return std::atoi(response.c_str() + 9);
}

class ServeHygiene : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = std::make_unique<serve_test::LiveServer>();
    port_ = server_->port;
    ASSERT_GT(port_, 0);
  }
  // Ends in CRLF so that lines can be joined directly; with_nul also relies on those being the
  // last two bytes.
  std::string host() const { return "Host: 127.0.0.1:" + std::to_string(port_) + "\r\n"; }
  std::string origin() const { return "Origin: http://127.0.0.1:" + std::to_string(port_) + "\r\n"; }

  std::unique_ptr<serve_test::LiveServer> server_;
  int port_ = 0;
};

// Splits `total` bytes into chunks of at most 1024, each with its size in hex. 2500 gives chunks
// of 400, 400 and 1c4, then the closing 0 chunk; a total of 0 gives the closing chunk alone.
std::string chunked(size_t total) {
  std::string body;
  for (size_t left = total; left > 0;) {
    size_t n = std::min<size_t>(left, 1024);
    char size[16];
    std::snprintf(size, sizeof size, "%zx\r\n", n);
    body += size + std::string(n, 'a') + "\r\n";
    left -= n;
  }
  return body + "0\r\n\r\n";
}

/* `body` followed by spaces up to `size` bytes: still the same JSON */
std::string padded(const std::string& body, size_t size) {
  // `size` must not be less than the body's length, or the unsigned subtraction wraps to a huge
  // count. The 18 bytes of the press padded to 4096 get 4078 spaces.
  return body + std::string(size - body.size(), ' ');
}

/* A header line with `hidden` after a NUL at the end of its value. */
std::string with_nul(const std::string& line, const std::string& hidden) {
  // Cuts off the CRLF and puts it back after the hidden part. The NUL is built by count because
  // the literal "\0" would convert to an empty string.
  return line.substr(0, line.size() - 2) + std::string(1, '\0') + hidden + "\r\n";
}

// A chunked body gets 413 even at 18 bytes, because its head declares no length. A repeated Host
// or Origin gets 400 although the first one is right, while a single foreign Origin gets 403.
TEST_F(ServeHygiene, each_malformed_or_foreign_request_gets_its_status) {
  // One long line, so this request has few headers and can be refused only for their size. The 65
  // short ones below test the count instead; with Host, 66 go out.
  std::string many_headers, big_header = "X-Big: " + std::string(17 * 1024, 'b') + "\r\n";
  for (int i = 0; i < 65; ++i) many_headers += "X-" + std::to_string(i) + ": y\r\n";
  std::string million;
  // The lines are 8 to 12 bytes long and add up to about 1.2 MB of head.
  for (int i = 0; i < 100000; ++i) million += "X-" + std::to_string(i) + ": y\r\n";
  // These are 18 bytes, hex 12, which the small chunked body writes out as its chunk size. Change
  // both together.
  const std::string press = R"({"x": 25, "y": 22})";
  struct Case {
    const char* what;
    std::string request;
    int status;
  } cases[] = {
      {"plain GET", "GET / HTTP/1.1\r\n" + host() + "\r\n", 200},
      {"own Origin on a GET", "GET /state.json HTTP/1.1\r\n" + host() + origin() + "\r\n", 200},
      {"chunked body of 8 KB",
       "POST /api/press HTTP/1.1\r\n" + host() + "Transfer-Encoding: chunked\r\n\r\n" + chunked(8192), 413},
      /* answered with the head, before any of the 64 MB is sent */
      {"chunked body of 64 MB, head only",
       "POST /api/press HTTP/1.1\r\n" + host() + "Transfer-Encoding: chunked\r\n\r\n" + "4000000\r\n", 413},
      {"declared body of 1 GB",
       "POST /api/press HTTP/1.1\r\n" + host() + "Content-Length: 1000000000\r\n\r\n", 413},
      {"small chunked body",
       "POST /api/press HTTP/1.1\r\n" + host() + "Transfer-Encoding: chunked\r\n\r\n" + "12\r\n" + press +
           "\r\n0\r\n\r\n",
       413},
      {"65 headers", "GET / HTTP/1.1\r\n" + host() + many_headers + "\r\n", 431},
      {"17 KiB of header", "GET / HTTP/1.1\r\n" + host() + big_header + "\r\n", 431},
      {"100,000 headers", "GET / HTTP/1.1\r\n" + host() + million + "\r\n", 431},
      {"two different Content-Length",
       "POST /api/release HTTP/1.1\r\n" + host() + "Content-Length: 2\r\nContent-Length: 3\r\n\r\n{} ", 400},
      {"two Host, the second foreign", "GET / HTTP/1.1\r\n" + host() + "Host: evil.example\r\n\r\n", 400},
      {"no Host", "GET / HTTP/1.1\r\n\r\n", 400},
      {"empty Origin on a GET", "GET /state.json HTTP/1.1\r\n" + host() + "Origin:\r\n\r\n", 403},
      {"empty Origin on a POST",
       "POST /api/release HTTP/1.1\r\n" + host() + "Origin:\r\nContent-Length: 2\r\n\r\n{}", 403},
      {"foreign Origin on /events",
       "GET /events HTTP/1.1\r\n" + host() + "Origin: http://evil.example\r\n\r\n", 403},
      {"foreign Origin on /", "GET / HTTP/1.1\r\n" + host() + "Origin: http://evil.example\r\n\r\n", 403},
      {"foreign Origin on /frame.png", "GET /frame.png HTTP/1.1\r\n" + host() + "Origin: null\r\n\r\n", 403},
      {"GET on a POST route", "GET /api/press HTTP/1.1\r\n" + host() + "\r\n", 405},
      {"unknown method", "DELETE / HTTP/1.1\r\n" + host() + "\r\n", 405},
      /* the page and its files are GET only, like the routes */
      {"POST on the page", "POST / HTTP/1.1\r\n" + host() + "Content-Length: 2\r\n\r\n{}", 405},
      {"POST on a page file", "POST /favicon.svg HTTP/1.1\r\n" + host() + "Content-Length: 2\r\n\r\n{}", 405},
      {"unknown route", "GET /etc/passwd HTTP/1.1\r\n" + host() + "\r\n", 404},
      {"HTTP/1.0 without Host", "GET /state.json HTTP/1.0\r\n\r\n", 400},
      {"a second, foreign Origin",
       "GET /state.json HTTP/1.1\r\n" + host() + origin() + "Origin: http://evil.example\r\n\r\n", 400},
      /* taken as no body, the chunks would be read as the next request */
      {"space before the colon of Transfer-Encoding",
       "POST /api/release HTTP/1.1\r\n" + host() + "Transfer-Encoding : chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n",
       400},
      {"a body of exactly the limit",
       "POST /api/press HTTP/1.1\r\n" + host() + "Content-Length: 4096\r\n\r\n" + padded(press, 4096), 202},
      {"a body a byte past the limit",
       "POST /api/press HTTP/1.1\r\n" + host() + "Content-Length: 4097\r\n\r\n" + padded(press, 4097), 413},
      {"the icon browsers ask for", "GET /favicon.ico HTTP/1.1\r\n" + host() + "\r\n", 200},
      /* the library cuts a value at a NUL and reports the cut length: the head's size tells */
      {"a NUL inside the Host", "GET /state.json HTTP/1.1\r\n" + with_nul(host(), ".evil.example") + "\r\n",
       400},
      {"a NUL inside the Origin", "GET /state.json HTTP/1.1\r\n" + host() + with_nul(origin(), "x") + "\r\n",
       400},
      {"no space after the colon",
       "GET /state.json HTTP/1.1\r\nHost:127.0.0.1:" + std::to_string(port_) + "\r\n\r\n", 200},
      {"an escaped target with a query",
       "GET /st%61te.json?whole=1 HTTP/1.1\r\n" + host() + origin() + "\r\n", 200},
  };
  for (const Case& c : cases) {
    std::string got = round_trip(port_, c.request);
    // EXPECT lets the remaining rows run after a failure, and the cut at 200 characters keeps a
    // whole page or picture out of the message.
    EXPECT_EQ(status_of(got), c.status) << c.what << ": " << got.substr(0, 200);
  }
}

TEST_F(ServeHygiene, head_of_the_event_stream_has_no_body) {
  // An HTTP/1.1 connection stays open after the reply by default; this header asks the server to
  // end it.
  std::string got = round_trip(port_, "HEAD /events HTTP/1.1\r\n" + host() + "Connection: close\r\n\r\n");
  ASSERT_EQ(status_of(got), 200) << got.substr(0, 200);
  auto body = got.find("\r\n\r\n");
  ASSERT_NE(body, std::string::npos);
  EXPECT_NE(got.find("text/event-stream"), std::string::npos) << got;
  // Skips the four bytes of the blank line. When nothing follows, the offset equals the size and
  // substr returns an empty string without throwing.
  EXPECT_EQ(got.substr(body + 4), "") << got;
}

TEST_F(ServeHygiene, an_http_1_0_event_stream_is_not_chunked) {
  std::string got = round_trip(port_, "GET /events HTTP/1.0\r\n" + host() + "\r\n");
  ASSERT_EQ(status_of(got), 200) << got.substr(0, 200);
  auto body = got.find("\r\n\r\n");
  ASSERT_NE(body, std::string::npos);
  // HTTP/1.0 has no chunked coding, so such a client would read the chunk sizes as part of the
  // events. Only the head is searched, as the word could also occur in the state text.
  EXPECT_EQ(got.substr(0, body).find("chunked"), std::string::npos) << got.substr(0, body);
  // The body has to open with the event's own id line; with chunk framing a hex size would stand
  // here.
  EXPECT_EQ(got.substr(body + 4, 4), "id: ") << got.substr(body + 4, 40);
}

}  // namespace
