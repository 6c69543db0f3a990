/*
** The preview server over HTTP: a real server on a free loopback port, driven by
** httplib's client, with the native module loaded on its panel thread.
*/
#include <gtest/gtest.h>
#include <httplib.h>

#include <nlohmann/json.hpp>
#include <thread>

#include "bench/core/click_sound.h"
#include "bench/serve/limits.h"
#include "bench/serve/serve.h"
#include "tests/bench/serve/live_server.h"

namespace {

using json = nlohmann::json;

// Runs each test against its own server and drives it through one HTTP client. A 202 says only
// that a post was accepted, not that the panel has acted on it, so the tests read a state before,
// post, and then poll with wait_for until the expected change shows. Where nothing may change
// there is nothing to poll for, and they compare the states after a pause or after a later post
// has taken effect.
class ServeHttp : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = std::make_unique<serve_test::LiveServer>();
    port_ = server_->port;
    // A fatal failure in SetUp makes gtest skip the test body, so no test goes on with a null
    // client_.
    ASSERT_GT(port_, 0);
    client_ = std::make_unique<httplib::Client>("127.0.0.1", port_);
    // Five seconds and no microseconds: a server that stops answering gives an empty Result
    // instead of hanging the test.
    client_->set_read_timeout(5, 0);
  }

  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

  // The Result is empty when no response arrived, and its status must not be read then.
  httplib::Result post(const std::string& path, const std::string& body, httplib::Headers headers = {}) {
    return client_->Post(path.c_str(), headers, body, "application/json");
  }

  json state() { return serve_test::state_of(*client_); }
  template <class Pred>
  json wait_for(Pred pred) {
    return serve_test::wait_for_state(*client_, pred, 250);
  }
  static std::string variable_text(const json& s, uint32_t id) { return serve_test::variable_text(s, id); }
  static bool log_has(const json& s, const std::string& part) { return serve_test::log_has(s, part); }

  // Members are destroyed in reverse order, so client_ drops its connection before the server goes
  // down. Keep the server declared first.
  std::unique_ptr<serve_test::LiveServer> server_;
  int port_ = 0;
  std::unique_ptr<httplib::Client> client_;
};

TEST_F(ServeHttp, requests_naming_another_host_are_refused_before_any_route) {
  const std::string p = std::to_string(port_);
  struct Case {
    std::string host;
    int status;
  } cases[] = {{"127.0.0.1:" + p, 200},
               {"localhost:" + p, 200},
               {"evil.example:" + p, 403},
               {"127.0.0.1", 403},
               {"127.0.0.1:1", 403}};
  for (const auto& c : cases) {
    for (const char* path : {"/", "/state.json", "/frame.png"}) {
      auto r = client_->Get(path, {{"Host", c.host}});
      ASSERT_TRUE(r) << path;
      EXPECT_EQ(r->status, c.status) << path << " Host: " << c.host;
    }
  }
  auto before = state();
  // The knob test presses this same point and sees variable 617 change, so 617 is the value that
  // would give away a press that got through.
  auto r = post("/api/press", R"({"x": 25, "y": 22})", {{"Host", "evil.example:" + p}});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 403);
  // A missing change cannot be waited for; the pause gives the panel thread time to apply a press
  // that was wrongly queued.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(variable_text(state(), 617), variable_text(before, 617));
}

TEST_F(ServeHttp, posts_from_another_origin_are_refused_and_change_nothing) {
  auto before = state();
  // Browsers send "null" for a page with an opaque origin. The last one has the right host but
  // another port, which makes it another origin.
  for (const char* o : {"http://evil.example", "null", "http://127.0.0.1:1"}) {
    auto r = post("/api/variable", R"({"id": 617, "value": "130.00"})", {{"Origin", o}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 403) << o;
  }
  // This post goes out after the refused ones. Once its value shows, a refused post that had been
  // queued ahead of it would have shown too, so no pause is needed.
  auto own = post("/api/variable", R"({"id": 81, "value": 123})", {{"Origin", origin()}});
  ASSERT_TRUE(own);
  EXPECT_EQ(own->status, 202);
  auto after = wait_for([](const json& s) { return variable_text(s, 81) == "123.0"; });
  EXPECT_EQ(variable_text(after, 617), variable_text(before, 617));
}

// Each row fails for one reason only. "12x" starts with a valid number, so a parser that stops at
// the first bad character would take it; the padded press is valid JSON at a valid point, so only
// its size can refuse it.
TEST_F(ServeHttp, bad_bodies_get_a_reason_and_change_nothing) {
  auto before = state();
  struct Case {
    const char* path;
    std::string body;
    int status;
    const char* reason;
  } cases[] = {
      {"/api/variable", "{\"id\": 617, ", 400, "malformed JSON"},
      {"/api/variable", R"({"id": 5, "value": 1})", 400, "unknown variable"},
      {"/api/variable", R"({"id": 617, "value": "12x"})", 400, "bad value"},
      {"/api/press", R"({"x": 418, "y": 22})", 400, "out of the panel"},
      {"/api/press", "{\"x\": 25, \"y\": 22, \"pad\": \"" + std::string(5000, 'a') + "\"}", 413, "too large"},
      {"/api/overlay", "true", 400, "object"},
  };
  for (const auto& c : cases) {
    auto r = post(c.path, c.body);
    ASSERT_TRUE(r) << c.path;
    EXPECT_EQ(r->status, c.status) << c.path << " " << c.body.substr(0, 60);
    EXPECT_NE(r->body.find(c.reason), std::string::npos) << r->body;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  auto after = state();
  EXPECT_EQ(after["variables"], before["variables"]);
  EXPECT_EQ(after["frame"], before["frame"]);
  EXPECT_EQ(after["overlay"], false);
}

TEST_F(ServeHttp, a_click_on_a_knob_area_sends_its_event_and_changes_the_frame) {
  auto before = wait_for([](const json& s) { return s["frame"].get<int>() >= 1; });
  auto png_before = client_->Get("/frame.png");
  ASSERT_TRUE(png_before && png_before->status == 200);
  // A PNG starts with the byte 0x89 and then these three letters, hence the offset of 1.
  EXPECT_EQ(png_before->body.substr(1, 3), "PNG");
  ASSERT_EQ(post("/api/press", R"({"x": 25, "y": 22})")->status, 202);
  ASSERT_EQ(post("/api/release", "{}")->status, 202);
  /* the release is its own event: wait until the state shows it, not just a new frame */
  auto after = wait_for([&](const json& s) {
    return log_has(s, "key event 0x10065") && s["frame"] != before["frame"] && !s["held"].get<bool>() &&
           variable_text(s, 617) != variable_text(before, 617);
  });
  auto png_after = client_->Get("/frame.png");
  ASSERT_TRUE(png_after);
  EXPECT_NE(png_after->body, png_before->body);
  EXPECT_NE(variable_text(after, 617), variable_text(before, 617)); /* the radio model tuned the standby */
  EXPECT_FALSE(after["held"].get<bool>());
}

TEST_F(ServeHttp, the_power_switch_asks_for_the_click_that_the_bench_serves) {
  ASSERT_EQ(post("/api/press", R"({"x": 358, "y": 339})")->status, 202);
  ASSERT_EQ(post("/api/release", "{}")->status, 202);
  auto s = wait_for([](const json& j) {
    for (const auto& e : j["log"])
      if (e["kind"] == "sound") return true;
    return false;
  });
  std::string url;
  // The loop has no break, so the last sound entry in the log gives the URL.
  for (const auto& e : s["log"])
    if (e["kind"] == "sound") url = e["sound"];
  EXPECT_EQ(url, "/sound/click2.wav");
  auto wav = client_->Get(url.c_str());
  ASSERT_TRUE(wav);
  EXPECT_EQ(wav->status, 200);
  EXPECT_EQ(wav->get_header_value("Content-Type"), "audio/wav");
  const std::vector<uint8_t> click = bench::click_wav(); /* the one click the page plays on both back ends */
  // Built from iterators, the string keeps the zero bytes of the WAV data, and the comparison
  // covers the length as well.
  EXPECT_EQ(wav->body, std::string(click.begin(), click.end()));
}

TEST_F(ServeHttp, the_event_stream_carries_the_state_with_its_frame_number) {
  std::string received;
  auto r = client_->Get("/events", [&](const char* data, size_t n) {
    received.append(data, n);
    // A blank line ends an event. Returning false there makes the client drop the stream, which
    // would otherwise go on; httplib reports that as a cancelled request, so the test looks at the
    // received text and not at r.
    return received.find("\n\n") == std::string::npos;
  });
  ASSERT_NE(received.find("\n\n"), std::string::npos) << received;
  auto data = received.find("data: ");
  ASSERT_NE(data, std::string::npos);
  // The JSON lies between the 6 characters of "data: " and the blank line. With data at 10 and the
  // blank line at 50, it is the 34 characters from 16 on. This needs the data to be the last line
  // of the event.
  auto j = json::parse(received.substr(data + 6, received.find("\n\n") - data - 6));
  EXPECT_GE(j["frame"].get<int>(), 1);
  EXPECT_EQ(j["areas"].size(), 26u);
}

TEST_F(ServeHttp, too_many_posts_in_a_second_are_refused) {
  /* The bucket refills while the posts go out, so a slow (sanitized, loaded) run
     needs more of them than the burst; the bound keeps the test finite. */
  int refused = 0;
  // The loop ends at the first 429, so refused is 1 at the end, or 0 if the bound was reached
  // without a refusal.
  for (int i = 0; i < 20 * bench::serve::kMaxPostsPerSecond && refused == 0; ++i) {
    auto r = post("/api/release", "{}");
    ASSERT_TRUE(r);
    if (r->status == 429) ++refused;
  }
  EXPECT_EQ(refused, 1);
}

TEST(serve_start, a_server_without_a_bound_address_says_so_and_does_not_run) {
  // Built directly and not through LiveServer, with no bind before start. listen_after_bind has to
  // return false here; if it began to serve, the test would block.
  bench::serve::PreviewServer server(bench::ServeOptions{serve_test::kModule, "127.0.0.1", 0});
  std::string why;
  EXPECT_FALSE(server.start(why));
  EXPECT_EQ(why, "no address bound");
  EXPECT_FALSE(server.listen_after_bind());
}

}  // namespace
