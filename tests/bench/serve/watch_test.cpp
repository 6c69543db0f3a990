/*
** `serve --watch`: the debounce on its own (a file still being written waits, each
** version is loaded once), then a served session following its module file through
** a rebuild, a broken file and a recovery, with the built module copied to a folder
** of the test's own.
*/
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "bench/serve/module_watch.h"
#include "tests/bench/serve/live_server.h"

namespace {

namespace fs = std::filesystem;
using bench::serve::FileSignature;
using bench::serve::WatchDebounce;
using json = nlohmann::json;
using std::chrono::milliseconds;

/* Writes `bytes` beside `file` and renames it over, as a linker does. */
void rebuild(const fs::path& file, const std::string& bytes) {
  fs::path next = file.string() + ".new";
  {
    std::ofstream out(next, std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  fs::rename(next, file);
}

std::string module_bytes() {
  std::ifstream in(serve_test::kModule, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct WatchedServer {
  fs::path dir = fs::temp_directory_path() / ("morvaltine-watch-test-" + std::to_string(getpid()));
  fs::path file = dir / "Morvaltine.so";
  std::unique_ptr<bench::serve::PreviewServer> server;
  std::thread listener;
  int port = -1;

  WatchedServer() {
    fs::create_directories(dir);
    rebuild(file, module_bytes());
    bench::ServeOptions o{file.string(), "127.0.0.1", 0};
    o.watch = true;
    server = std::make_unique<bench::serve::PreviewServer>(o);
    port = server->bind_to_any_port();
    if (port > 0) listener = std::thread([this] { server->listen_after_bind(); });
  }
  ~WatchedServer() {
    server->stop();
    if (listener.joinable()) listener.join();
    server.reset();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

}  // namespace

TEST(watch_debounce, a_change_is_loaded_once_after_it_has_stood_still) {
  const FileSignature built{true, 1000, 7, 100};
  const FileSignature writing{true, 400, 8, 200}, written{true, 1200, 8, 300}, gone{};
  WatchDebounce::Clock::time_point t{};
  struct Look {
    FileSignature seen;
    int at_ms;
    bool load;
  } looks[] = {
      {built, 0, false},      /* the file loaded at start */
      {writing, 250, false},  /* a linker at work */
      {written, 500, false},  /* still changing */
      {written, 750, false},  /* 250 ms still */
      {written, 1050, false}, /* 550 ms */
      {written, 1100, true},  /* 600 ms: load it */
      {written, 1350, false}, /* tried once, whatever came of it */
      {gone, 1600, false},    /* removed by a clean build */
      {gone, 2250, true},     /* and said so once settled */
      {built, 2500, false},   /* back: a change again */
      {built, 3100, true},
  };
  WatchDebounce d(built);
  for (const Look& l : looks) {
    SCOPED_TRACE(l.at_ms);
    EXPECT_EQ(d.look(l.seen, t + milliseconds(l.at_ms)), l.load);
  }
}

TEST(watch_serve, follows_a_rebuild_keeps_the_last_good_module_through_a_broken_one_and_recovers) {
  WatchedServer w;
  ASSERT_GT(w.port, 0);
  httplib::Client client("127.0.0.1", w.port);
  json s = serve_test::wait_for_state(
      client, [](const json& j) { return j["frames"] >= 2; }, 200);
  EXPECT_EQ(s["module"], json::parse("{\"file\": \"" + w.file.string() + "\", \"loads\": 1}"));
  ASSERT_EQ(client.Post("/api/variable", R"({"id": 81, "value": 123})", "application/json")->status, 202);
  ASSERT_EQ(client.Post("/api/press", R"({"x": 357, "y": 339})", "application/json")->status, 202);
  ASSERT_EQ(client.Post("/api/release", "{}", "application/json")->status, 202);
  s = serve_test::wait_for_state(
      client, [](const json& j) { return j["display"] == "off"; }, 200);
  const std::string first_session = s["session"];

  /* a rebuild: the session comes back as it was, display off and heading typed */
  rebuild(w.file, module_bytes());
  s = serve_test::wait_for_state(
      client,
      [](const json& j) { return j["module"]["loads"] == 2 && serve_test::log_has(j, "module reloaded"); },
      1000);
  EXPECT_NE(s["session"], first_session);
  EXPECT_EQ(s["display"], "off");
  EXPECT_EQ(serve_test::variable_text(s, 81), "123.0");
  EXPECT_TRUE(serve_test::log_has(s, "module reloaded, ")) << s["log"].dump();
  EXPECT_FALSE(s["module"].contains("error"));
  const std::string reloaded_session = s["session"];

  /* half a file: the reason shown, the session and its picture go on */
  rebuild(w.file, module_bytes().substr(0, 1000));
  s = serve_test::wait_for_state(
      client, [](const json& j) { return j["module"].contains("error"); }, 1000);
  EXPECT_EQ(s["module"]["loads"], 2);
  EXPECT_EQ(s["session"], reloaded_session);
  EXPECT_NE(s["module"]["error"].get<std::string>().find(w.file.string()), std::string::npos)
      << s["module"]["error"];
  /* what to do first */
  EXPECT_EQ(s["module"]["error"].get<std::string>().rfind("rebuild it: the file is cut short (", 0), 0u)
      << s["module"]["error"];
  auto picture = client.Get("/frame.png");
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->status, 200);

  /* the next good file is loaded */
  rebuild(w.file, module_bytes());
  s = serve_test::wait_for_state(
      client,
      [](const json& j) { return j["module"]["loads"] == 3 && serve_test::log_has(j, "module reloaded"); },
      1000);
  EXPECT_FALSE(s["module"].contains("error"));
  EXPECT_EQ(s["display"], "off");
  EXPECT_EQ(serve_test::variable_text(s, 81), "123.0");
}
