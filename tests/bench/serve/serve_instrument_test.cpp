/*
** The preview as an instrument, over HTTP against a real server: reset, pause,
** step and resume, the journal download replayed by `morvaltine-bench run`, a
** scenario loaded with its results by line, the refusals; events that carry only
** what changed; a client that follows a server restarted on the same port.
*/
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "bench/core/journal.h"
#include "bench/render/png.h"
#include "bench/serve/limits.h"
#include "bench/serve/serve.h"
#include "tests/bench/serve/live_server.h"

namespace {

/* A server that refuses a body with its head closes the connection while the
   client may still be sending it: an error for the client to read, not a signal
   for every test in the binary to die of. */
const bool kSigpipeIgnored = [] {
  signal(SIGPIPE, SIG_IGN);
  return true;
}();

using json = nlohmann::json;
using namespace std::chrono_literals;

using serve_test::kModule;
using Server = serve_test::LiveServer;

/* Events read on a thread of their own, each event's data parsed. */
class EventReader {
 public:
  explicit EventReader(int port) : client_("127.0.0.1", port) {
    client_.set_read_timeout(10, 0);
    thread_ = std::thread([this] {
      std::string buffer;
      client_.Get("/events", [&](const char* data, size_t n) {
        buffer.append(data, n);
        for (size_t end; (end = buffer.find("\n\n")) != std::string::npos;) {
          std::string event = buffer.substr(0, end);
          buffer.erase(0, end + 2);
          auto at = event.find("data: ");
          if (at == std::string::npos) continue;
          std::lock_guard lock(mutex_);
          events_.push_back(json::parse(event.substr(at + 6)));
          cv_.notify_all();
        }
        return !done_;
      });
      std::lock_guard lock(mutex_);
      ended_ = true;
      cv_.notify_all();
    });
  }
  ~EventReader() {
    done_ = true;
    client_.stop();
    if (thread_.joinable()) thread_.join();
  }
  /* The first event from `from` on that `pred` takes, and its position; fails after 10 s. */
  template <class Pred>
  std::pair<json, size_t> wait_for(size_t from, Pred pred) {
    std::unique_lock lock(mutex_);
    size_t at = from;
    bool found = cv_.wait_for(lock, 10s, [&] {
      for (; at < events_.size(); ++at)
        if (pred(events_[at])) return true;
      return ended_;
    });
    if (!found || at >= events_.size()) {
      ADD_FAILURE() << "no such event among " << events_.size();
      return {json(), events_.size()};
    }
    return {events_[at], at};
  }
  bool wait_ended() {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, 10s, [&] { return ended_; });
  }

 private:
  httplib::Client client_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<json> events_;
  bool ended_ = false;
  std::atomic<bool> done_{false};
};

class ServeInstrument : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = std::make_unique<Server>();
    ASSERT_GT(server_->port, 0);
    client_ = std::make_unique<httplib::Client>("127.0.0.1", server_->port);
    client_->set_read_timeout(10, 0);
  }

  httplib::Result post(const std::string& path, const std::string& body = "{}",
                       const char* type = "application/json") {
    return client_->Post(path.c_str(), body, type);
  }
  void posted(const std::string& path, const std::string& body = "{}") {
    auto r = post(path, body);
    ASSERT_TRUE(r) << path;
    ASSERT_EQ(r->status, 202) << path << ": " << r->body;
  }
  json state() { return serve_test::state_of(*client_); }
  template <class Pred>
  json wait_for(Pred pred) {
    return serve_test::wait_for_state(*client_, pred, 500);
  }
  std::string get(const char* path) {
    auto r = client_->Get(path);
    EXPECT_TRUE(r && r->status == 200) << path;
    return r ? r->body : "";
  }
  static std::string text_of(const json& s, uint32_t id) { return serve_test::variable_text(s, id); }
  static bool log_has(const json& s, const std::string& part) { return serve_test::log_has(s, part); }
  void pause() {
    posted("/api/pause");
    wait_for([](const json& s) { return s["paused"] == true; });
  }

  std::unique_ptr<Server> server_;
  std::unique_ptr<httplib::Client> client_;
};

TEST_F(ServeInstrument, reset_loads_the_module_again_with_defaults_an_empty_journal_and_a_new_session) {
  const json first = state();
  pause(); /* the panel then stands on a frame that a fresh session's second frame equals */
  const std::string fresh_png = get("/frame.png");
  posted("/api/resume");
  posted("/api/variable", R"({"id": 617, "value": "130.00"})");
  posted("/api/press", R"({"x": 358, "y": 339})"); /* the power switch: the module's own state */
  posted("/api/release");
  wait_for([](const json& s) { return text_of(s, 617) == "130.00" && log_has(s, "sound"); });
  EXPECT_TRUE(get("/frame.png") != fresh_png) << "the power switch changed nothing";
  ASSERT_NE(get("/api/journal").find("set 617"), std::string::npos);

  posted("/api/reset");
  json after = wait_for([&](const json& s) { return s["session"] != first["session"]; });
  EXPECT_EQ(text_of(after, 617), text_of(first, 617));
  EXPECT_EQ(after["variables"], first["variables"]);
  EXPECT_FALSE(log_has(after, "sound")); /* the log is the new session's */
  const std::string journal = get("/api/journal");
  EXPECT_EQ(journal.find("set "), std::string::npos) << journal;
  EXPECT_EQ(journal.find("press "), std::string::npos) << journal;
  /* the display is lit again: the module's power state started afresh too */
  pause();
  posted("/api/reset");
  json paused = wait_for([&](const json& s) { return s["session"] != after["session"]; });
  posted("/api/step");
  wait_for([&](const json& s) { return s["session"] == paused["session"] && s["frames"] == 2; });
  EXPECT_TRUE(get("/frame.png") == fresh_png) << "the second frame after a reset is not a fresh one";
}

TEST_F(ServeInstrument, step_runs_exactly_one_frame_of_a_paused_panel_and_resume_runs_on) {
  auto refused = post("/api/step");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 409);
  EXPECT_NE(refused->body.find("not paused"), std::string::npos) << refused->body;

  pause();
  const uint64_t at = state()["frames"];
  for (int i = 0; i < 3; ++i) posted("/api/step");
  json s = wait_for([&](const json& j) { return j["frames"].get<uint64_t>() >= at + 3; });
  EXPECT_EQ(s["frames"].get<uint64_t>(), at + 3);
  /* a change while paused waits for the step, and lands before its frame */
  posted("/api/variable", R"({"id": 81, "value": 123})");
  posted("/api/step");
  s = wait_for([&](const json& j) { return j["frames"].get<uint64_t>() >= at + 4; });
  EXPECT_EQ(s["frames"].get<uint64_t>(), at + 4);
  EXPECT_EQ(text_of(s, 81), "123.0");

  posted("/api/resume");
  s = wait_for([&](const json& j) { return j["frames"].get<uint64_t>() > at + 4; });
  EXPECT_EQ(s["paused"], false);
  refused = post("/api/step");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 409);
}

/* PNG files compared by their pixels. */
bench::Rgba8Image pixels(const std::string& bytes) {
  return bench::decode_png({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
}

TEST_F(ServeInstrument, the_downloaded_journal_replays_with_run_to_the_served_frame) {
  posted("/api/variable", R"({"id": 617, "value": "0x1825"})");
  posted("/api/variable", R"({"id": 81, "value": "-0.0"})");
  posted("/api/press", R"({"x": 25, "y": 22})"); /* a knob area held, so that its repeats count */
  /* held until the area has repeated: the press's call and two more */
  wait_for([](const json& s) {
    int calls = 0;
    for (const auto& e : s["log"])
      calls += e["text"].get<std::string>().find("key event 0x10065") != std::string::npos;
    return calls >= 3;
  });
  posted("/api/release");
  wait_for([](const json& s) { return s["held"] == false; });
  pause();

  auto r = client_->Get("/api/journal");
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 200);
  EXPECT_EQ(r->get_header_value("Content-Disposition"), "attachment; filename=\"morvaltine-session.scn\"");
  EXPECT_EQ(r->get_header_value("Content-Type").rfind("text/plain", 0), 0u);
  const std::string served = get("/frame.png");

  auto dir = std::filesystem::temp_directory_path() / ("serve-journal-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  {
    std::ofstream scn(dir / "session.scn", std::ios::binary);
    scn << r->body << "png " << (dir / "replayed.png").string() << "\n";
  }
  std::string command = std::string(MORVALTINE_BIN_DIR "/morvaltine-bench --module ") + kModule + " run " +
                        (dir / "session.scn").string() + " 2>&1";
  FILE* p = popen(command.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string said;
  char buffer[512];
  while (size_t n = fread(buffer, 1, sizeof buffer, p)) said.append(buffer, n);
  int status = pclose(p);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << said << "\n" << r->body;
  std::ifstream in(dir / "replayed.png", std::ios::binary);
  std::string replayed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove_all(dir);
  EXPECT_TRUE(pixels(replayed).rgba == pixels(served).rgba) << r->body;
}

TEST_F(ServeInstrument, a_loaded_scenario_runs_on_the_session_and_reports_each_line) {
  const std::string scenario =
      "# one expectation holds, one does not\n"
      "set 617 0x1200\n"
      "frame 2\n"
      "expect text 3 \"120.00\"\n"
      "expect text 3 \"112.00\"\n"
      "frame\n";
  auto r = post("/api/scenario", scenario, "text/plain");
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 202) << r->body;
  json s = wait_for([](const json& j) { return j["scenario"]["state"] == "done"; });
  const json& results = s["scenario"]["results"];
  ASSERT_EQ(results.size(), 5u) << s["scenario"].dump();
  EXPECT_EQ(s["scenario"]["failed"], 1);
  json failed;
  for (const auto& x : results)
    if (x["status"] != "ok") failed = x;
  EXPECT_EQ(failed["line"], 4);
  EXPECT_EQ(failed["status"], "failed");
  EXPECT_EQ(failed["expected"], "\"120.00\"");
  EXPECT_EQ(failed["actual"], "\"112.00\"");
  EXPECT_TRUE(log_has(s, "scenario:4: expectation failed"));
  /* it ran on the page's session: the change is there and in its journal */
  EXPECT_EQ(text_of(s, 617), "112.00");
  EXPECT_NE(get("/api/journal").find("set 617 0x1200"), std::string::npos);
}

TEST_F(ServeInstrument, refusals_say_why_and_change_nothing) {
  /* as long as the journal of a long session the page saved itself */
  std::string big_but_allowed;
  while (big_but_allowed.size() < bench::kJournalLimitBytes) big_but_allowed += std::string(99, '#') + "\n";
  big_but_allowed += "frame\n";
  struct Case {
    const char* method;
    const char* path;
    std::string body;
    int status;
    const char* reason;
  } cases[] = {
      {"POST", "/api/step", "{}", 409, "not paused"},
      {"POST", "/api/scenario", "frame\nfly 3\n", 400, "scenario:2: "},
      {"POST", "/api/scenario", "frame\npng out.png\n", 400, "scenario:2: png names a file"},
      {"POST", "/api/scenario", "frame\nexpect png golden.png\n", 400, "scenario:2: expect png names a file"},
      {"POST", "/api/scenario", "# nothing\n", 400, "scenario: no commands"},
      /* named by the file's own name; a folder, a control byte or nothing: "scenario" */
      {"POST", "/api/scenario?name=bad_line.scn", "frame\nfly 3\n", 400, "bad_line.scn:2: "},
      {"POST", "/api/scenario?name=C%3A%5Cpanels%2Fbad%20line.scn", "fly\n", 400, "bad line.scn:1: "},
      {"POST", "/api/scenario?name=bad%0Aline.scn", "fly\n", 400, "scenario:1: "},
      {"POST", "/api/scenario?name=", "fly\n", 400, "scenario:1: "},
      {"POST", "/api/press", std::string(5000, ' '), 413, "at most 4096 bytes"},
      {"POST", "/api/journal", "{}", 405, "GET"},
      {"GET", "/api/reset", "", 405, "POST"},
      {"GET", "/api/scenario", "", 405, "POST"},
  };
  const json before = state();
  for (const auto& c : cases) {
    auto r = std::string(c.method) == "GET" ? client_->Get(c.path) : post(c.path, c.body, "text/plain");
    ASSERT_TRUE(r) << c.path;
    EXPECT_EQ(r->status, c.status) << c.method << " " << c.path << " " << c.body.substr(0, 40);
    EXPECT_NE(r->body.find(c.reason), std::string::npos) << c.path << ": " << r->body;
  }
  /* without a length the body could not be cut at the limit: refused with the head,
     which is all this client sends (a body sent after it would meet a closed socket) */
  std::string chunked = serve_test::round_trip(
      server_->port, "POST /api/scenario HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server_->port) +
                         "\r\nTransfer-Encoding: chunked\r\n\r\n");
  EXPECT_EQ(chunked.rfind("HTTP/1.1 413", 0), 0u) << chunked;
  EXPECT_NE(chunked.find("Content-Length of at most 1048576 bytes"), std::string::npos) << chunked;
  /* a byte past 1 MiB: refused with the head too */
  std::string too_big = serve_test::round_trip(
      server_->port, "POST /api/scenario HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server_->port) +
                         "\r\nContent-Length: " + std::to_string(bench::serve::kMaxScenarioBodyBytes + 1) +
                         "\r\n\r\n");
  EXPECT_EQ(too_big.rfind("HTTP/1.1 413", 0), 0u) << too_big;
  EXPECT_NE(too_big.find("at most 1048576 bytes"), std::string::npos) << too_big;
  auto foreign = client_->Post("/api/reset", {{"Origin", "http://evil.example"}}, "{}", "application/json");
  ASSERT_TRUE(foreign);
  EXPECT_EQ(foreign->status, 403);
  /* a scenario over the 4096 bytes of the other routes, up to 1 MiB, is taken on its own route */
  auto big = post("/api/scenario", big_but_allowed, "text/plain");
  ASSERT_TRUE(big);
  EXPECT_EQ(big->status, 202) << big->body;
  json s = wait_for([](const json& j) { return j["scenario"]["state"] == "done"; });
  EXPECT_EQ(s["session"], before["session"]);
  EXPECT_EQ(s["variables"], before["variables"]);
  EXPECT_EQ(s["scenario"]["commands"], 1);
}

TEST_F(ServeInstrument, after_the_first_event_an_event_carries_only_what_changed) {
  EventReader reader(server_->port);
  auto [first, at] = reader.wait_for(0, [](const json&) { return true; });
  EXPECT_EQ(first["full"], true);
  EXPECT_EQ(first["areas"].size(), 26u);
  EXPECT_EQ(first["variables"].size(), 23u);
  const uint64_t last_seq = first["log"].empty() ? 0 : first["log"].back()["seq"].get<uint64_t>();

  posted("/api/variable", R"({"id": 81, "value": 123})");
  auto [change, _] = reader.wait_for(at + 1, [](const json& e) { return !e["variables"].empty(); });
  EXPECT_EQ(change["session"], first["session"]);
  EXPECT_FALSE(change.contains("full"));
  EXPECT_FALSE(change.contains("areas"));
  EXPECT_FALSE(change.contains("repeat"));
  ASSERT_EQ(change["variables"].size(), 1u) << change.dump();
  EXPECT_EQ(change["variables"][0]["id"], 81);
  EXPECT_FALSE(change["variables"][0].contains("name"));
  for (const auto& e : change["log"]) EXPECT_GT(e["seq"].get<uint64_t>(), last_seq);
  /* the heading's text follows in the same event or a later one, alone */
  auto [text, __] = reader.wait_for(at + 1, [](const json& e) { return e.contains("texts"); });
  ASSERT_EQ(text["texts"].size(), 1u) << text.dump();
  EXPECT_EQ(text["texts"][0]["name"], "hdg_text");
  EXPECT_EQ(text["texts"][0]["text"], "123");
}

TEST(serve_restart, a_client_reading_events_follows_a_server_restarted_on_the_same_port) {
  std::string first_session;
  int port = 0;
  {
    Server a;
    ASSERT_GT(a.port, 0);
    port = a.port;
    EventReader reader(port);
    first_session = reader.wait_for(0, [](const json&) { return true; }).first["session"];
    a.server.stop();
    EXPECT_TRUE(reader.wait_ended()); /* the stream ends with its server */
  }
  Server b(port);
  ASSERT_EQ(b.port, port);
  EventReader reader(port); /* as a page's EventSource reconnects */
  json e = reader.wait_for(0, [](const json&) { return true; }).first;
  EXPECT_NE(e["session"], first_session);
  EXPECT_EQ(e["full"], true);
}

}  // namespace
