/*
** The preview outlives its module: the module runs in a child process, as `serve`
** runs it, and a module that crashes or loops ends the child, never the server. The
** state says why, no frame runs and no input is taken until a reset or a rebuild,
** and with --watch the fixed rebuild replays the journal without the step that
** crashed. The module is the tests' own faulty gauge (tests/bench/serve/faulty_gauge.cpp).
*/
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/cli/wine_source.h"
#include "tests/bench/serve/live_server.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

constexpr const char* kFaulty = TEST_LIB_DIR "/test_faulty_gauge.so";
constexpr const char* kFixed = TEST_LIB_DIR "/test_fixed_gauge.so";

std::string bytes_of(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

/* Writes `bytes` beside `file` and renames it over, as a linker does. */
void rebuild(const fs::path& file, const std::string& bytes) {
  fs::path next = file.string() + ".new";
  std::ofstream(next, std::ios::binary | std::ios::trunc) << bytes;
  fs::rename(next, file);
}

/* A server on the faulty module, run in a child as `serve` runs it. */
struct ChildServer {
  fs::path dir = fs::temp_directory_path() / ("morvaltine-crash-test-" + std::to_string(getpid()));
  fs::path file = dir / "faulty.so";
  std::vector<std::string> said; /* the lines for the terminal */
  std::mutex said_mutex;
  std::unique_ptr<bench::serve::PreviewServer> server;
  std::thread listener;
  int port = -1;

  explicit ChildServer(bool watch, const std::string& first = bytes_of(kFaulty)) {
    fs::create_directories(dir);
    rebuild(file, first);
    bench::ServeOptions o{file.string(), "127.0.0.1", 0};
    o.watch = watch;
    o.open = bench::child_session_opener({"", MORVALTINE_BIN_DIR "/morvaltine-bench"});
    o.on_module = [this](const std::string& line) {
      std::lock_guard lock(said_mutex);
      said.push_back(line);
    };
    server = std::make_unique<bench::serve::PreviewServer>(o);
    port = server->bind_to_any_port();
    if (port > 0) listener = std::thread([this] { server->listen_after_bind(); });
  }
  ~ChildServer() {
    server->stop();
    if (listener.joinable()) listener.join();
    server.reset();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  std::vector<std::string> lines() {
    std::lock_guard lock(said_mutex);
    return said;
  }
};

int post(httplib::Client& client, const char* path, const std::string& body) {
  auto r = client.Post(path, body, "application/json");
  return r ? r->status : -1;
}

size_t log_count(const json& s, const std::string& part) {
  size_t n = 0;
  for (const auto& e : s["log"]) n += e["text"].get<std::string>().find(part) != std::string::npos;
  return n;
}

bool stopped(const json& s) { return s["module"].value("running", true) == false; }

std::string text_of(const json& s) {
  return s["texts"].empty() ? "" : s["texts"][0]["text"].get<std::string>();
}

}  // namespace

TEST(module_crash, a_crash_stops_the_module_not_the_server_and_the_fixed_rebuild_replays_without_it) {
  ChildServer w(true);
  ASSERT_GT(w.port, 0);
  httplib::Client client("127.0.0.1", w.port);
  ASSERT_EQ(post(client, "/api/variable", R"({"id": 81, "value": 12})"), 202);
  json s = serve_test::wait_for_state(
      client, [](const json& j) { return serve_test::variable_text(j, 81) == "12.0"; }, 500);
  ASSERT_EQ(post(client, "/api/press", R"({"x": 5, "y": 5})"), 202);
  ASSERT_EQ(post(client, "/api/release", "{}"), 202);
  const std::string first_session = s["session"];
  EXPECT_EQ(s["texts"][0]["name"], "") << "a gauge of another layout has none of the known gauge's names";

  /* heading 13: the text's callback writes through a null pointer in the child */
  ASSERT_EQ(post(client, "/api/variable", R"({"id": 81, "value": 13})"), 202);
  s = serve_test::wait_for_state(client, stopped, 500);
  const std::string error = s["module"]["error"];
  EXPECT_NE(error.find("the module crashed (SIGSEGV) in faulty_text_cb, element 1, during update of frame"),
            std::string::npos)
      << error;
  EXPECT_EQ(s["session"], first_session);
  EXPECT_EQ(text_of(s), "ok") << "the last good picture stays";
  EXPECT_EQ(log_count(s, "the module crashed"), 1u) << s["log"].dump();
  auto picture = client.Get("/frame.png");
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->status, 200);

  /* nothing is taken while no module runs, and the answer says why */
  auto refused = client.Post("/api/press", R"({"x": 5, "y": 5})", "application/json");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 409);
  EXPECT_NE(refused->body.find("crashed (SIGSEGV) in faulty_text_cb"), std::string::npos) << refused->body;
  /* frames stop with it: the log says it once */
  s = serve_test::wait_for_state(
      client, [](const json& j) { return j["frames"].is_number(); }, 5);
  EXPECT_EQ(log_count(s, "the module crashed"), 1u);

  /* the journal keeps the frames and leaves out the input that led to the crash */
  auto journal = client.Get("/api/journal");
  ASSERT_TRUE(journal);
  EXPECT_NE(journal->body.find("set 81 12\n"), std::string::npos) << journal->body;
  EXPECT_EQ(journal->body.find("set 81 13"), std::string::npos) << journal->body;

  /* the fixed rebuild: the session replayed without the heading that crashed it */
  rebuild(w.file, bytes_of(kFixed));
  s = serve_test::wait_for_state(
      client,
      [](const json& j) { return j["module"]["loads"] == 2 && serve_test::log_has(j, "module reloaded"); },
      1000);
  EXPECT_FALSE(stopped(s));
  EXPECT_FALSE(s["module"].contains("error"));
  EXPECT_TRUE(serve_test::log_has(s, "(set 81 13) led the previous version to crash and was left out"))
      << s["log"].dump();
  EXPECT_EQ(serve_test::variable_text(s, 81), "12.0");
  EXPECT_FALSE(stopped(s));
  EXPECT_EQ(post(client, "/api/press", R"({"x": 5, "y": 5, "button": "right"})"), 202);

  /* a version whose load never returns: ended after 2 s, said, the session goes on */
  const std::string session = s["session"];
  setenv("FAULTY_GAUGE_LOAD", "loop", 1);
  rebuild(w.file, bytes_of(kFaulty));
  s = serve_test::wait_for_state(
      client, [](const json& j) { return j["module"].contains("error"); }, 1000);
  unsetenv("FAULTY_GAUGE_LOAD");
  EXPECT_NE(s["module"]["error"].get<std::string>().find(
                "the module did not return within 2 s: in faulty_initialize, during load"),
            std::string::npos)
      << s["module"]["error"];
  EXPECT_EQ(s["session"], session);
  EXPECT_FALSE(stopped(s)) << "the last good version runs on";
  EXPECT_EQ(post(client, "/api/variable", R"({"id": 81, "value": 12})"), 202);

  const auto lines = w.lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[0].find("the module crashed (SIGSEGV)"), std::string::npos) << lines[0];
  EXPECT_EQ(lines[1].rfind("loaded ", 0), 0u) << lines[1];
  EXPECT_EQ(lines[2].rfind("not loaded: the module did not return within 2 s", 0), 0u) << lines[2];
}

TEST(module_crash, a_module_that_loops_is_ended_and_a_reset_starts_it_again) {
  ChildServer w(false);
  ASSERT_GT(w.port, 0);
  httplib::Client client("127.0.0.1", w.port);
  client.set_read_timeout(10, 0);
  /* heading 14: the text's callback never returns; the child's watchdog ends it */
  ASSERT_EQ(post(client, "/api/variable", R"({"id": 81, "value": 14})"), 202);
  json s = serve_test::wait_for_state(client, stopped, 500);
  const std::string error = s["module"]["error"];
  EXPECT_NE(error.find("the module did not return within 2 s: in faulty_text_cb, element 1, during update"),
            std::string::npos)
      << error;
  /* the server still answers, and a reset starts the module afresh */
  ASSERT_EQ(post(client, "/api/reset", "{}"), 202);
  s = serve_test::wait_for_state(
      client, [](const json& j) { return !stopped(j) && text_of(j) == "ok"; }, 500);
  EXPECT_EQ(s["module"]["loads"], 2);
  /* a right press crashes the button's function: named, with its area */
  ASSERT_EQ(post(client, "/api/press", R"({"x": 5, "y": 5, "button": "right"})"), 202);
  s = serve_test::wait_for_state(client, stopped, 500);
  EXPECT_NE(s["module"]["error"].get<std::string>().find("crashed (SIGSEGV) in faulty_press, area 1"),
            std::string::npos)
      << s["module"]["error"];
}

TEST(module_crash, restart_after_a_crash_keeps_the_session_without_the_input_that_crashed_it) {
  ChildServer w(false);
  ASSERT_GT(w.port, 0);
  httplib::Client client("127.0.0.1", w.port);
  ASSERT_EQ(post(client, "/api/variable", R"({"id": 81, "value": 12})"), 202);
  serve_test::wait_for_state(
      client, [](const json& j) { return serve_test::variable_text(j, 81) == "12.0"; }, 500);
  ASSERT_EQ(post(client, "/api/variable", R"({"id": 81, "value": 13})"), 202);
  json s = serve_test::wait_for_state(client, stopped, 500);
  /* the log: the change, then the crash it led to, once */
  size_t change = 0, crash = 0;
  for (size_t i = 0; i < s["log"].size(); ++i) {
    const std::string text = s["log"][i]["text"];
    if (text.find("= 13") != std::string::npos) change = i;
    if (text.find("the module crashed") != std::string::npos) crash = i;
  }
  EXPECT_LT(change, crash) << s["log"].dump();
  EXPECT_EQ(log_count(s, "the module crashed"), 1u) << s["log"].dump();
  /* without --watch too, the terminal hears of the crash */
  {
    const auto lines = w.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("the module crashed (SIGSEGV) in faulty_text_cb"), std::string::npos) << lines[0];
  }
  ASSERT_EQ(post(client, "/api/restart", "{}"), 202);
  s = serve_test::wait_for_state(
      client,
      [](const json& j) { return j["module"]["loads"] == 2 && serve_test::log_has(j, "module reloaded"); },
      1000);
  EXPECT_FALSE(stopped(s));
  EXPECT_EQ(serve_test::variable_text(s, 81), "12.0") << "the tuned state stays, without the crash";
  EXPECT_TRUE(serve_test::log_has(s, "(set 81 13) led the previous version to crash and was left out"))
      << s["log"].dump();
  EXPECT_EQ(post(client, "/api/press", R"({"x": 5, "y": 5})"), 202) << "the module runs again";
  const auto lines = w.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[1].find("keeping the session (restart)"), std::string::npos) << lines[1];
}

TEST(module_crash, a_replay_that_crashes_again_stops_there_says_so_once_and_keeps_the_rest) {
  struct Case {
    const char* what;
    bool later_change; /* heading 12 set after the 13 a faulty version crashes on */
    const char* kept;  /* what the log says of the steps after the crash, or null */
    size_t lines;      /* in the journal after the crashed replay */
    const char* after; /* heading once the fixed version has replayed it */
  } cases[] = {
      {"in the middle", true, "(the 2 steps after it stay in the journal for the next build)", 4, "12.0"},
      {"in its last step", false, nullptr, 2, "275.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ChildServer w(true, bytes_of(kFixed));
    ASSERT_GT(w.port, 0);
    httplib::Client client("127.0.0.1", w.port);
    /* the fixed version takes heading 13; a version with the fault back in crashes on it */
    ASSERT_EQ(post(client, "/api/variable", R"({"id": 81, "value": 13})"), 202);
    serve_test::wait_for_state(
        client, [](const json& j) { return text_of(j) == "fixed"; }, 500);
    if (c.later_change) {
      ASSERT_EQ(post(client, "/api/variable", R"({"id": 81, "value": 12})"), 202);
      serve_test::wait_for_state(
          client, [](const json& j) { return serve_test::variable_text(j, 81) == "12.0"; }, 500);
    }
    rebuild(w.file, bytes_of(kFaulty));
    json s = serve_test::wait_for_state(client, stopped, 1000);
    EXPECT_EQ(s["module"]["loads"], 2);
    /* frame, set 81 13, then the frame it crashes in */
    EXPECT_EQ(log_count(s, "2 steps replayed; the replay stopped at step 3, where this version crashed too"),
              1u)
        << s["log"].dump();
    EXPECT_EQ(log_count(s, "the module crashed"), 1u) << s["log"].dump();
    EXPECT_EQ(log_count(s, "stay in the journal"), c.kept ? 1u : 0u) << s["log"].dump();
    if (c.kept) {
      EXPECT_TRUE(serve_test::log_has(s, c.kept)) << s["log"].dump();
    }
    {
      /* what the replay ran (its crashing frame the last), then from the command after
         the crashing one on, with the crash's input left out */
      auto journal = client.Get("/api/journal");
      ASSERT_TRUE(journal);
      std::vector<std::string> lines;
      std::istringstream in(journal->body);
      for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#') lines.push_back(line);
      ASSERT_EQ(lines.size(), c.lines) << journal->body;
      EXPECT_EQ(lines[0].rfind("frame ", 0), 0u) << journal->body;
      EXPECT_EQ(lines[1], "frame 1") << journal->body;
      if (c.later_change) {
        EXPECT_EQ(lines[2], "set 81 12") << journal->body;
        EXPECT_EQ(lines[3].rfind("frame ", 0), 0u) << journal->body;
      }
    }
    /* no loop: the stopped module is not loaded again until something changes */
    s = serve_test::wait_for_state(
        client, [](const json& j) { return j["frames"].is_number(); }, 5);
    EXPECT_EQ(s["module"]["loads"], 2);
    EXPECT_EQ(log_count(s, "the module crashed"), 1u);
    /* the next build gets the whole session but the step that crashed: the change
       after it too, which the crashed replay never reached */
    rebuild(w.file, bytes_of(kFixed));
    s = serve_test::wait_for_state(
        client,
        [](const json& j) { return j["module"]["loads"] == 3 && serve_test::log_has(j, "module reloaded"); },
        1000);
    EXPECT_FALSE(stopped(s)) << s["log"].dump();
    EXPECT_EQ(serve_test::variable_text(s, 81), c.after) << s["log"].dump();
    EXPECT_TRUE(serve_test::log_has(s, "(set 81 13) led the previous version to crash and was left out"))
        << s["log"].dump();
  }
}

TEST(module_crash, a_watched_file_that_does_not_load_at_the_start_is_waited_for) {
  struct Case {
    const char* what;
    std::string first; /* the file when the server starts */
    const char* load;  /* FAULTY_GAUGE_LOAD for that first load */
    const char* says;  /* in the state's error, which tells what to do */
  } cases[] = {
      {"cut short", bytes_of(kFaulty).substr(0, 600), nullptr, "rebuild it: the file is cut short"},
      {"crashes in its load", bytes_of(kFaulty), "crash",
       "the module crashed (SIGSEGV) in faulty_initialize, during load; rebuild it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.load) setenv("FAULTY_GAUGE_LOAD", c.load, 1);
    ChildServer w(true, c.first);
    ASSERT_GT(w.port, 0) << "the server starts";
    httplib::Client client("127.0.0.1", w.port);
    json s = serve_test::wait_for_state(
        client, [](const json& j) { return j.contains("error"); }, 500);
    unsetenv("FAULTY_GAUGE_LOAD");
    EXPECT_NE(s["error"].get<std::string>().find(c.says), std::string::npos) << s["error"];
    EXPECT_EQ(s["module"]["error"], s["error"]);
    EXPECT_EQ(s["module"]["loads"], 0);
    auto refused = client.Post("/api/press", R"({"x": 5, "y": 5})", "application/json");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 409);
    {
      const auto lines = w.lines();
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_EQ(lines[0].rfind("not loaded: ", 0), 0u) << lines[0];
      EXPECT_NE(lines[0].find("; waiting for a good build"), std::string::npos) << lines[0];
    }
    /* the good build loads and runs */
    rebuild(w.file, bytes_of(kFixed));
    s = serve_test::wait_for_state(
        client, [](const json& j) { return j["module"]["loads"] == 1 && text_of(j) == "ok"; }, 1000);
    EXPECT_FALSE(s.contains("error")) << s.dump();
    EXPECT_FALSE(s["module"].contains("error"));
    EXPECT_EQ(post(client, "/api/variable", R"({"id": 81, "value": 13})"), 202);
    s = serve_test::wait_for_state(
        client, [](const json& j) { return text_of(j) == "fixed"; }, 500);
    EXPECT_FALSE(stopped(s));
    const auto lines = w.lines();
    ASSERT_EQ(lines.size(), 2u) << testing::PrintToString(lines);
    EXPECT_EQ(lines[1].rfind("loaded ", 0), 0u) << lines[1];
  }
}

namespace {

struct Ran {
  int status = -1;
  std::string err;
};

/* The bench run with `args` on the faulty module; its status and standard error. */
Ran run_bench(const std::string& args) {
  const std::string err =
      (fs::temp_directory_path() / ("crash-test-err-" + std::to_string(getpid()))).string();
  const std::string command = std::string(MORVALTINE_BIN_DIR "/morvaltine-bench --module ") + kFaulty + " " +
                              args + " >/dev/null 2>" + err;
  Ran r;
  int raw = std::system(command.c_str());
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.err = bytes_of(err.c_str());
  fs::remove(err);
  return r;
}

}  // namespace

TEST(module_crash, frame_run_and_render_name_what_crashed_and_exit_3) {
  const fs::path dir = fs::temp_directory_path() / ("crash-cli-test-" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "right.scn") << "frame 3\nclick 5 5 right\n";
  std::ofstream(dir / "fine.scn") << "set 81 12\nframe 3\nexpect text 1 \"ok\"\n";
  std::ofstream(dir / "exits.scn") << "frame 2\nset 81 16\nframe\nexpect text 1 \"never\"\n";
  /* heading 13 as a request, for a frame source started by hand, with no record shared */
  std::ofstream(dir / "crash.request") << R"({"op": "frame", "set": [[81, "402a000000000000"]]})"
                                       << "\n";
  const std::string update1 = ") in faulty_text_cb, element 1, during update of frame 1\n";
  struct Case {
    std::string args;
    const char* load; /* FAULTY_GAUGE_LOAD */
    int status;
    std::string says; /* the whole of standard error, or its start */
  } cases[] = {
      {"frame --set 81=12", nullptr, 0, ""},
      {"frame --set 81=13", nullptr, 3, "morvaltine-bench: the module crashed (SIGSEGV" + update1},
      {"frame --set 81=15", nullptr, 3,
       "morvaltine-bench: the module crashed (SIGABRT) in faulty_text_cb, element 1"},
      /* an exit inside a call is a crash like a signal, whatever status it gives */
      {"frame --set 81=16", nullptr, 3, "morvaltine-bench: the module ended the process (exit 0" + update1},
      {"frame --set 81=17", nullptr, 3, "morvaltine-bench: the module ended the process (exit 1" + update1},
      {"frame --set 81=18", nullptr, 3, "morvaltine-bench: the module ended the process (exit 5" + update1},
      {"frame --set 81=14", nullptr, 3,
       "morvaltine-bench: the module did not return within 2 s: in faulty_text_cb, element 1, during update "
       "of "
       "frame 1\n"},
      {"frame --set 81=21", nullptr, 3,
       "morvaltine-bench: the module crashed (SIGSEGV) in faulty_draw, during draw of frame 1\n"},
      /* what the module prints is standard error's, never the frame's */
      {"frame --set 81=19", nullptr, 0,
       "{\"ok\": true, \"variables\": []}\nfaulty: heading 19\n{\"ok\": true, \"variables\": []}\nfaulty: "
       "heading "
       "19\n"},
      {"frame", "constructor", 3,
       "morvaltine-bench: the module crashed (SIGSEGV) in the module's constructors, during load\n"},
      {"frame", "exit", 3,
       "morvaltine-bench: the module ended the process (exit 1) in faulty_initialize, during load\n"},
      {"run " + (dir / "right.scn").string(), nullptr, 3,
       "morvaltine-bench: the module crashed (SIGSEGV) in faulty_press, area 1, during a click after frame "
       "3\n"},
      {"run " + (dir / "fine.scn").string(), nullptr, 0, ""},
      {"run " + (dir / "exits.scn").string(), nullptr, 3,
       "morvaltine-bench: the module ended the process (exit 0) in faulty_text_cb, element 1, during update "
       "of "
       "frame 3\n"},
      /* a frame source with no parent's record to write says it itself */
      {"frame-source < " + (dir / "crash.request").string(), nullptr, 3,
       "morvaltine-bench: the module crashed (SIGSEGV" + update1},
      /* serve without --watch: a module that crashes in its load is no preview */
      {"serve --port 0", "crash", 3,
       "morvaltine-bench: the module crashed (SIGSEGV) in faulty_initialize, during load"},
      {"render --set 81=13 --png " + (dir / "x.png").string(), nullptr, 3,
       "morvaltine-bench: the module crashed (SIGSEGV" + update1},
      {"render --set 81=17 --png " + (dir / "x.png").string(), nullptr, 3,
       "morvaltine-bench: the module ended the process (exit 1" + update1},
  };
  for (const Case& c : cases) {
    if (c.load)
      setenv("FAULTY_GAUGE_LOAD", c.load, 1);
    else
      unsetenv("FAULTY_GAUGE_LOAD");
    Ran r = run_bench(c.args);
    EXPECT_EQ(r.status, c.status) << c.args << ": " << r.err;
    if (c.says.empty() || c.says.back() == '\n')
      EXPECT_EQ(r.err, c.says) << c.args;
    else
      EXPECT_EQ(r.err.substr(0, c.says.size()), c.says) << c.args;
  }
  EXPECT_FALSE(fs::exists(dir / "x.png")) << "render writes no picture of a module that stopped";
  unsetenv("FAULTY_GAUGE_LOAD");
  fs::remove_all(dir);
}

TEST(module_crash, what_the_module_prints_goes_to_the_log_and_never_delays_a_reply) {
  ChildServer w(false);
  ASSERT_GT(w.port, 0);
  httplib::Client client("127.0.0.1", w.port);
  /* heading 19: a line on standard output shaped like a reply, and one on standard
     error, at every call of the text's callback */
  ASSERT_EQ(post(client, "/api/variable", R"({"id": 81, "value": 19})"), 202);
  json s = serve_test::wait_for_state(
      client, [](const json& j) { return serve_test::log_has(j, "module: faulty: heading 19"); }, 500);
  EXPECT_TRUE(serve_test::log_has(s, R"(module: {"ok": true, "variables": []})")) << s["log"].dump();
  EXPECT_FALSE(stopped(s));
  /* paused, a value and one step: that step's frame shows it, as on a module that
     prints nothing */
  ASSERT_EQ(post(client, "/api/pause", "{}"), 202);
  s = serve_test::wait_for_state(
      client, [](const json& j) { return j["paused"] == true; }, 500);
  const int frames = s["frames"];
  ASSERT_EQ(post(client, "/api/variable", R"({"id": 81, "value": 12})"), 202);
  ASSERT_EQ(post(client, "/api/step", "{}"), 202);
  s = serve_test::wait_for_state(
      client, [&](const json& j) { return j["frames"] == frames + 1; }, 500);
  EXPECT_EQ(text_of(s), "ok") << s.dump();
  EXPECT_FALSE(stopped(s));
}

TEST(module_crash, a_signal_stops_the_preview_at_once_while_the_module_loops) {
  for (int signal_number : {SIGTERM, SIGINT}) {
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string bench = MORVALTINE_BIN_DIR "/morvaltine-bench";
    const char* argv[] = {bench.c_str(), "--module", kFaulty, "serve", "--port", "0", nullptr};
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, bench.c_str(), &actions, nullptr, const_cast<char**>(argv), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string line;
    for (char c = 0; line.find('\n') == std::string::npos && read(out[0], &c, 1) == 1;) line += c;
    close(out[0]);
    const int port = std::atoi(line.c_str() + line.rfind(':') + 1);
    ASSERT_GT(port, 0) << line;
    httplib::Client client("127.0.0.1", port);
    ASSERT_EQ(post(client, "/api/variable", R"({"id": 81, "value": 14})"), 202);
    /* the next frame calls the looping callback; the panel thread waits on its child */
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto start = std::chrono::steady_clock::now();
    kill(pid, signal_number);
    int status = -1;
    while (waitpid(pid, &status, WNOHANG) == 0 &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(10))
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 1.0) << "signal " << signal_number;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "signal " << signal_number;
    if (!WIFEXITED(status)) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
  }
}
