/*
** The frame source protocol: its encodings, the requests a child takes or refuses,
** a remote session over a server in the same process (the native module on both
** ends, so the answers can be compared with a session of its own), and replies a
** parent refuses.
*/
#include "bench/core/frame_source.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "bench/base/error.h"
#include "bench/core/frame_json.h"
#include "bench/core/frame_source_server.h"
#include "bench/core/live_session.h"
#include "bench/core/page_state.h"
#include "bench/core/remote_source.h"
#include "bench/core/session.h"

namespace {

// Tests both ends of a protocol in which a parent asks a child for a gauge's frames, one request
// and one reply at a time. The parent end, RemoteSource, is built from the child's hello and a
// callback that turns a request into a reply, so a plain function call can stand in for the link
// between processes. Some tests put a real FrameSourceServer behind that callback; others script
// the replies, to break them or to record the requests. The hello has to come first, and later
// replies carry what changed since the one before.
constexpr const char* kModule = MORVALTINE_BIN_DIR "/Morvaltine.so";

TEST(frame_source, doubles_travel_as_their_bits) {
  struct Case {
    double value;
    const char* bits;
  };
  // 118.25 is 1.84765625 times 2 to the 6th: the exponent 1023 + 6 gives 405 and the fraction
  // starts d9. Negative zero differs from zero in the top bit alone.
  const Case cases[] = {
      {1.0, "3ff0000000000000"},
      {-0.0, "8000000000000000"},
      {118.25, "405d900000000000"},
      {std::numeric_limits<double>::infinity(), "7ff0000000000000"},
      {std::numeric_limits<double>::quiet_NaN(), "7ff8000000000000"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bench::double_bits(c.value), c.bits);
    auto back = bench::parse_double_bits(c.bits);
    ASSERT_TRUE(back) << c.bits;
    // Bits are compared because NaN is not equal to itself, and -0.0 equals 0.0 even when the sign
    // is lost.
    EXPECT_EQ(bench::double_bits(*back), c.bits);
  }
  EXPECT_TRUE(std::signbit(*bench::parse_double_bits("8000000000000000")));
  // Exactly 16 lower-case hex digits are taken. One digit fewer or more, capitals, a 0x prefix or
  // a letter past f gives an empty result.
  for (const char* bad : {"", "3ff000000000000", "3ff00000000000000", "3FF0000000000000", "0x3ff00000000000",
                          "3ff000000000000g"})
    EXPECT_FALSE(bench::parse_double_bits(bad)) << bad;
}

TEST(frame_source, base64_round_trips_and_refuses_what_is_not) {
  // This stops at the first NUL, so inputs that hold a zero byte are written as lists instead.
  auto bytes = [](const char* s) { return std::vector<uint8_t>(s, s + std::strlen(s)); };
  EXPECT_EQ(bench::base64({}), "");
  EXPECT_EQ(bench::base64(bytes("M")), "TQ==");
  EXPECT_EQ(bench::base64(bytes("Ma")), "TWE=");
  EXPECT_EQ(bench::base64(bytes("Man")), "TWFu");
  // The three bytes split into the six-bit values 0, 15, 63 and 62, which brings in the last two
  // characters of the alphabet, '/' and '+'.
  EXPECT_EQ(bench::base64({0x00, 0xFF, 0xFE}), "AP/+");
  EXPECT_EQ(bench::parse_base64("TWFuTQ=="), bytes("ManM"));
  EXPECT_EQ(bench::parse_base64("AP/+"), (std::vector<uint8_t>{0x00, 0xFF, 0xFE}));
  // Refused are lengths that are not a multiple of four, too much padding, data after padding, a
  // character outside the alphabet and padding at the front.
  for (const char* bad : {"TQ=", "T===", "TQ==TWFu", "TW@u", "TWF", "=QWE"})
    EXPECT_FALSE(bench::parse_base64(bad)) << bad;
}

TEST(frame_source, a_request_survives_its_encoding) {
  bench::SourceRequest q;
  q.op = bench::SourceRequest::Op::click;
  // A negative coordinate is a valid request and must keep its sign.
  q.x = -3;
  q.y = 365;
  q.button = bench::MouseButton::right;
  q.repeats = 7;
  // The pairs must keep their order, and -0.0 its sign, which the signbit check at the end looks
  // for.
  q.sets = {{617, 122.5}, {81, -0.0}};
  bench::SourceRequest back = bench::parse_request(bench::encode_request(q));
  EXPECT_EQ(back.op, bench::SourceRequest::Op::click);
  EXPECT_EQ(back.x, -3);
  EXPECT_EQ(back.y, 365);
  EXPECT_EQ(back.button, bench::MouseButton::right);
  EXPECT_EQ(back.repeats, 7);
  ASSERT_EQ(back.sets.size(), 2u);
  EXPECT_EQ(back.sets[0].first, 617u);
  EXPECT_EQ(back.sets[0].second, 122.5);
  EXPECT_TRUE(std::signbit(back.sets[1].second));
}

// Several rows sit just past a limit: 100001 for x and for repeats, 0 repeats, and 4294967296, one
// more than 32 bits hold. A variable's value given as a plain number is refused as well, because
// values travel as hex bits.
TEST(frame_source, malformed_requests_are_refused_with_the_reason) {
  struct Case {
    const char* line;
    const char* says;
  };
  const Case cases[] = {
      {"", "request is not JSON"},
      {"frame", "request is not JSON"},
      {"[]", "request is not a JSON object"},
      {R"({})", "request: op is missing"},
      {R"({"op": "jump"})", "must be frame, click, notify or quit, not 'jump'"},
      {R"({"op": 3})", "request: op must be a string"},
      {R"({"op": "click", "x": 1, "y": 2, "button": "left"})", "request: repeats is missing"},
      {R"({"op": "click", "x": 100001, "y": 2, "button": "left", "repeats": 1})",
       "request: x is out of range"},
      {R"({"op": "click", "x": 1, "y": 2.5, "button": "left", "repeats": 1})",
       "request: y must be a whole number"},
      {R"({"op": "click", "x": 1, "y": 2, "button": "middle", "repeats": 1})",
       "button must be left or right"},
      {R"({"op": "click", "x": 1, "y": 2, "button": "left", "repeats": 0})",
       "request: repeats is out of range"},
      {R"({"op": "click", "x": 1, "y": 2, "button": "left", "repeats": 100001})", "repeats is out of range"},
      {R"({"op": "notify", "n": -1})", "request: n is out of range"},
      {R"({"op": "notify", "n": 4294967296})", "request: n is out of range"},
      {R"({"op": "frame", "set": [[617]]})", "set must hold [ID, BITS] pairs"},
      {R"({"op": "frame", "set": [[617, 122.5]]})", "set must be 16 hex digits"},
      {R"({"op": "frame", "set": [[-1, "3ff0000000000000"]]})", "set is out of range"},
      {R"({"op": "frame", "set": {}})", "set must be a list"},
  };
  for (const Case& c : cases) {
    try {
      // Reaching the next line means nothing was thrown. ADD_FAILURE records that and lets the
      // remaining rows run.
      bench::parse_request(c.line);
      ADD_FAILURE() << c.line << " was taken";
    } catch (const bench::BenchError& e) {
      // Only part of the message is looked for, so the wording around the reason may change
      // without breaking a row.
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << c.line << ": " << e.what();
    }
  }
}

/* A remote session whose child is a server in this process. */
struct Pair {
  // The order of these members matters. The server is built on the child and the parent's factory
  // calls the server, so each needs the ones above it; destruction then runs the other way.
  bench::Session child{kModule};
  bench::FrameSourceServer server{child};
  // The callbacks keep a pointer to this Pair, so it has to stay where it was made. The store and
  // log handed in are the parent's own, separate from the child's.
  bench::Session parent{[this](bench::VariableStore& variables, std::vector<std::string>& log) {
    return std::make_unique<bench::RemoteSource>(
        server.hello(), [this](const std::string& request) { return server.answer(request); }, variables,
        log);
  }};
};

// Elements are numbered from 1, while the vector starts at 0. An index of 0 wraps to a huge
// number, and at() throws instead of reading outside the list.
const bench::FrameElement& element(const bench::Session& s, int index) {
  return s.frame().elements.at(static_cast<size_t>(index) - 1);
}

TEST(frame_source, a_remote_session_shows_what_the_gauge_does) {
  Pair p;
  bench::Session& s = p.parent;
  EXPECT_FALSE(s.in_process());
  // The parent has no module loaded in it, so asking for its host is an error rather than a null.
  EXPECT_THROW(s.host(), bench::BenchError);
  EXPECT_EQ(s.frame().gauge, "Morvaltine");
  ASSERT_EQ(s.mouse_areas().size(), 26u);
  EXPECT_EQ(s.mouse_areas()[1].name, "power_switch");
  EXPECT_EQ(s.mouse_areas()[1].box.x, 340);
  // A function's address in the child would mean nothing in another process, so the parent sees
  // null.
  EXPECT_EQ(s.mouse_areas()[1].function, nullptr);
  EXPECT_EQ(s.bitmaps().size(), 18u);
  EXPECT_EQ(s.bitmaps(), p.child.module().bitmaps());

  s.run_frame();
  s.run_frame();
  EXPECT_EQ(element(s, 3).text, "121.50");
  EXPECT_EQ(element(s, 24).image, 1); /* the display is on */

  /* a variable set here reaches the gauge; the radio model's answer comes back */
  s.variables().set(81, 12.0);
  // The value set just above has not been sent yet; it must reach the child with this click or the
  // frame after it. Three presses of the increment take 121.50 to 124.50.
  bench::ClickResult up = s.click(25, 22, bench::MouseButton::left, 3);
  EXPECT_EQ(up.area, 10);
  EXPECT_EQ(up.name, "com1_whole_inc");
  EXPECT_EQ(up.calls, 3);
  EXPECT_EQ(up.x, 25);
  // The texts are read from the frame, so a frame has to run before the click shows in them.
  s.run_frame();
  EXPECT_EQ(element(s, 13).text, "012");
  EXPECT_EQ(element(s, 3).text, "124.50");
  // The hex digits 2450 are the decimal digits of 124.50 without the leading 1.
  EXPECT_EQ(s.variables().get(617), double(0x2450));
  EXPECT_EQ(p.child.variables().get(81), 12.0);

  bench::ClickResult centre = s.click(240, 300, bench::MouseButton::left, 1);
  // Areas are numbered from 1, so the last of the 26 is 26, and 0 is left to mean no area.
  EXPECT_EQ(centre.area, 26);
  ASSERT_EQ(s.log.size(), 1u);
  EXPECT_EQ(s.log[0], "key event 0x1001C: not a radio event, nothing changes");

  s.click(350, 335, bench::MouseButton::left, 1); /* ON/OFF */
  s.run_frame();
  EXPECT_EQ(element(s, 24).image, 0);
  ASSERT_EQ(s.frame().sound_calls.size(), 1u);
  // A sound call keeps its other arguments along with the file, while the sounds list holds file
  // names only.
  EXPECT_EQ(s.frame().sound_calls[0], (bench::SoundCall{"sound\\click2.wav", 0, 0x20001}));
  EXPECT_EQ(s.frame().sounds, std::vector<std::string>{"sound\\click2.wav"});

  // The first three come from the three increments and the last from the click in the centre. The
  // ON/OFF click adds none.
  std::vector<bench::KeyEvent> keys = {{0x10065, 0}, {0x10065, 0}, {0x10065, 0}, {0x1001C, 0}};
  EXPECT_EQ(s.frame().key_events, keys);
  /* the child sends each only once */
  EXPECT_TRUE(p.child.frame().key_events.empty());
  // One entry at most is kept in each list: of four key events three go, and the single sound
  // stays.
  EXPECT_EQ(s.trim_record(1), (std::pair<size_t, size_t>{3, 0}));
  EXPECT_EQ(s.frame().key_events.size(), 1u);
}

/* The same steps on a session of the module's own and on a remote one: the same frames. */
TEST(frame_source, a_live_session_runs_the_same_over_the_protocol) {
  // Runs one fixed script on whichever session it is given and returns the frames as JSON text.
  // Comparing text also lets a NaN match a NaN, which comparing the values would not.
  auto drive = [](bench::Session& s) {
    bench::LiveSession live(s);
    std::vector<std::string> frames;
    // Negative zero and NaN are among the steps because they are the values most easily altered on
    // the way. The second press is never released, so the script ends with it still held.
    const bench::PanelEvent steps[] = {bench::Press{25, 22}, bench::SetVariable{50, -0.0},
                                       bench::SetVariable{81, std::nan("")}, bench::Release{},
                                       bench::Press{240, 300}};
    for (const bench::PanelEvent& e : steps) {
      // The event goes in alone, and an empty tick follows before the frame is taken, so each
      // stored frame belongs to one step.
      live.tick({&e, 1});
      live.tick({});
      frames.push_back(bench::dump(bench::to_json(live.frame())));
    }
    for (int i = 0; i < 12; ++i) live.tick({}); /* the hold repeats, then lapses on release */
    frames.push_back(bench::dump(bench::to_json(live.frame())));
    frames.push_back(bench::full_json(bench::observe(live)));
    return frames;
  };
  std::vector<std::string> local;
  {
    // The braces end this session before the Pair opens the same module, so the two runs do not
    // overlap.
    bench::Session s(kModule);
    local = drive(s);
  }
  Pair p;
  EXPECT_EQ(drive(p.parent), local);
}

TEST(frame_source, a_failed_request_is_a_reply_and_the_child_goes_on) {
  bench::Session child(kModule);
  bench::FrameSourceServer server(child);
  server.hello();
  // The parser throws on this request. The server has to turn that into a reply with ok false,
  // because an exception here would end the child.
  std::string refused = server.answer("{\"op\": \"jump\"}");
  EXPECT_NE(refused.find("\"ok\":false"), std::string::npos) << refused;
  EXPECT_NE(refused.find("not 'jump'"), std::string::npos) << refused;
  // The same server must still answer a good request after refusing a bad one.
  std::string frame = server.answer(R"({"op": "frame"})");
  EXPECT_NE(frame.find("\"ok\":true"), std::string::npos) << frame;
  EXPECT_FALSE(server.quit());
  server.answer(R"({"op": "quit"})");
  // Answering a quit request only raises this flag. Whoever runs the server has to look at it and
  // stop.
  EXPECT_TRUE(server.quit());
}

/* An idle frame is answered with the short line only while nothing at all changed;
   each kind of news makes the full reply, as the general encoding writes it. */
TEST(frame_source, only_a_frame_with_no_news_gets_the_unchanged_reply) {
  // The short reply is a fixed text, so it has to match byte for byte what the JSON encoder writes
  // for the same empty lists. A field added to one and not the other fails here.
  EXPECT_EQ(std::string(bench::kUnchangedReply), bench::wire::json({{"ok", true},
                                                                    {"variables", bench::wire::json::array()},
                                                                    {"keys", bench::wire::json::array()},
                                                                    {"sounds", bench::wire::json::array()},
                                                                    {"log", bench::wire::json::array()}})
                                                     .dump());
  // A default request is a frame with nothing set, so the fixed idle text has to be exactly its
  // encoding, and the parser must read it back the same way.
  EXPECT_EQ(bench::encode_request({}), std::string(bench::kIdleFrameRequest));
  EXPECT_EQ(bench::parse_request(bench::kIdleFrameRequest).op, bench::SourceRequest::Op::frame);
  EXPECT_TRUE(bench::parse_request(bench::kIdleFrameRequest).sets.empty());
  struct Case {
    const char* what;
    // Makes one change on the child or in the request, and returns the server's next reply.
    std::function<std::string(bench::Session&, bench::FrameSourceServer&)> step;
    const char* says; /* nullptr: the unchanged reply */
  };
  const std::string idle(bench::kIdleFrameRequest);
  const Case cases[] = {
      {"nothing", [&](bench::Session&, bench::FrameSourceServer& server) { return server.answer(idle); },
       nullptr},
      {"a line of the radio model's",
       [&](bench::Session& child, bench::FrameSourceServer& server) {
         child.log.push_back("tuned");
         return server.answer(idle);
       },
       R"("log":["tuned"])"},
      {"a variable the gauge's side changed",
       [&](bench::Session& child, bench::FrameSourceServer& server) {
         // 12.0 is 1.5 times 2 to the 3rd, so its bits start with 402 for the exponent and 8 for
         // the half.
         child.variables().set(81, 12.0);
         return server.answer(idle);
       },
       R"("variables":[[81,"4028000000000000"]])"},
      {"a variable no element shows",
       [&](bench::Session& child, bench::FrameSourceServer& server) {
         // Comparing the drawn elements alone would miss this change, so the server has to watch
         // the variables as well.
         child.variables().set(9999, 1.0);
         return server.answer(idle);
       },
       R"("variables":[[9999,"3ff0000000000000"]])"},
      {"a variable set by the request, shown again",
       [&](bench::Session&, bench::FrameSourceServer& server) {
         // The value came from the parent itself; the news it is owed is the redrawn elements.
         return server.answer(R"({"op":"frame","set":[[81,"4028000000000000"]]})");
       },
       R"("elements")"},
      {"a click on nothing",
       [&](bench::Session&, bench::FrameSourceServer& server) {
         // Nothing lies at this point, yet the reply still has to carry the click's result, with
         // area 0.
         return server.answer(R"({"op":"click","x":1,"y":1,"button":"left","repeats":1})");
       },
       R"("click":{"area":0)"},
      {"a click that presses a key",
       [&](bench::Session& child, bench::FrameSourceServer& server) {
         // The event 0x1001C appears in the reply in decimal, as 65564.
         child.click(240, 300, bench::MouseButton::left, 1);
         return server.answer(idle);
       },
       R"("keys":[[65564,0]])"},
      {"a key pressed, its log line already taken",
       [&](bench::Session& child, bench::FrameSourceServer& server) {
         child.click(240, 300, bench::MouseButton::left, 1);
         // Clearing the log leaves the key event as the only news, so this row fails if the server
         // decides by the log alone.
         child.log.clear();
         return server.answer(idle);
       },
       R"("keys":[[65564,0]])"},
      {"a sound, the display switched off and on again",
       [&](bench::Session& child, bench::FrameSourceServer& server) {
         child.click(350, 335, bench::MouseButton::left, 1);
         // The second press puts the display back as it was, so comparing the elements finds
         // nothing and the sounds must count as news by themselves.
         child.click(350, 335, bench::MouseButton::left, 1);
         child.log.clear();
         return server.answer(idle);
       },
       R"("sounds":[{"file":"sound\\click2.wav")"},
      {"a failed request",
       [&](bench::Session&, bench::FrameSourceServer& server) { return server.answer(R"({"op":"jump"})"); },
       R"("ok":false)"},
  };
  for (const Case& c : cases) {
    // Each row gets a fresh child, so news left over from one row cannot reach the next.
    bench::Session child(kModule);
    bench::FrameSourceServer server(child);
    server.hello();
    // Two idle frames let the gauge settle and hand over its first news. Without them the row
    // where nothing happens would still get a full reply.
    server.answer(idle);
    server.answer(idle);
    const std::string reply = c.step(child, server);
    if (c.says == nullptr)
      EXPECT_EQ(reply, bench::kUnchangedReply) << c.what;
    else
      EXPECT_NE(reply.find(c.says), std::string::npos) << c.what << ": " << reply;
  }
}

/* A parent over a scripted child: the hello, then the replies given. */
std::string error_of(const std::string& hello, const std::vector<std::string>& replies,
                     int* status = nullptr) {
  // Counts the scripted replies used so far. Once they run out the child answers with an empty
  // object.
  size_t next = 0;
  bench::VariableStore variables;
  std::vector<std::string> log;
  try {
    // A bad hello throws from this constructor, so it is built inside the try, where its error is
    // caught like that of a bad reply.
    bench::RemoteSource source(
        hello,
        [&](const std::string&) { return next < replies.size() ? replies[next++] : std::string("{}"); },
        variables, log);
    // One frame is run for each reply, so a case without replies tests the hello alone.
    for (size_t i = 0; i < replies.size(); ++i) source.run_frame();
  } catch (const bench::BenchError& e) {
    // The status is written only when something fails; otherwise the caller's value stays as it
    // was.
    if (status) *status = e.exit_status();
    return e.what();
  }
  // Empty text means the hello and every reply were accepted.
  return "";
}

/* The short reply stands for "nothing changed" only where nothing more is owed: a
   click's reply must say what was clicked. */
TEST(frame_source, a_click_answered_with_the_unchanged_reply_is_refused) {
  const std::string ok_hello =
      R"({"protocol":"morvaltine-frames 1","ok":true,"variables":[],"keys":[],"sounds":[],"log":[],)"
      R"("gauge":"Morvaltine","areas":[],"bitmaps":[]})";
  bench::VariableStore variables;
  std::vector<std::string> log;
  bench::RemoteSource source(
      ok_hello, [](const std::string&) { return std::string(bench::kUnchangedReply); }, variables, log);
  // The short line is a good answer to a frame, so the refusal below is due to the click and not
  // to the reply as such.
  source.run_frame();
  try {
    source.click(1, 1, bench::MouseButton::left, 1);
    ADD_FAILURE() << "the click was taken";
  } catch (const bench::BenchError& e) {
    EXPECT_NE(std::string(e.what()).find("click is missing"), std::string::npos) << e.what();
  }
}

TEST(frame_source, a_parent_refuses_a_foreign_or_broken_child) {
  const std::string ok_hello =
      R"({"protocol":"morvaltine-frames 1","ok":true,"variables":[],"keys":[],"sounds":[],"log":[],)"
      R"("gauge":"Morvaltine","areas":[],"bitmaps":[]})";
  const std::string good = R"({"ok":true,"variables":[],"keys":[],"sounds":[],"log":[]})";
  // This hello and reply pass when nothing is wrong with them, so the failures below come from
  // what each case changes.
  EXPECT_EQ(error_of(ok_hello, {good}), "");
  struct Case {
    std::string hello;
    std::vector<std::string> replies;
    const char* says;
  };
  const Case cases[] = {
      {"wine: could not load kernel32.dll", {}, "the gauge source's hello is not JSON"},
      {R"({"protocol":"morvaltine-frames 2","ok":true})", {}, "speaks 'morvaltine-frames 2'"},
      {R"({"protocol":"morvaltine-frames 1","ok":false,"error":"cannot load module X","status":2})",
       {},
       "cannot load module X"},
      {R"({"protocol":"morvaltine-frames 1","ok":true,"gauge":"Morvaltine","areas":[],)"
       R"("bitmaps":[{"id":4352,"dib":"%%%"}]})",
       {},
       "dib is not base64"},
      {ok_hello, {"{"}, "the gauge source's reply is not JSON"},
      {ok_hello, {R"({"ok":true})"}, "the gauge source's reply: variables is missing"},
      {ok_hello,
       {R"({"ok":true,"variables":[],"keys":[[1]],"sounds":[],"log":[]})"},
       "keys must hold [ID, PARAM] pairs"},
      {ok_hello,
       {R"({"ok":true,"variables":[],"keys":[],"sounds":[],"log":["\u0100"]})"},
       "log holds a character beyond one byte"},
      {ok_hello,
       {R"({"ok":true,"elements":[{"kind":"dial"}],"variables":[],"keys":[],"sounds":[],"log":[]})"},
       "element 1: kind is not static, string, icon or slider"},
      {ok_hello,
       {R"({"ok":false,"error":"element 2 wrote past the 8-byte text buffer the host gives it","status":2,)"
        R"("variables":[],"keys":[],"sounds":[],"log":[]})"},
       "element 2 wrote past the 8-byte text buffer the host gives it"},
      /* a failure always carries a failing status: 0 would read as success */
      {ok_hello,
       {R"({"ok":false,"error":"x","status":0,"variables":[],"keys":[],"sounds":[],"log":[]})"},
       "status is out of range"},
      {R"({"protocol":"morvaltine-frames 1","ok":false,"error":"x","status":0})",
       {},
       "status is out of range"},
  };
  for (const Case& c : cases) {
    std::string got = error_of(c.hello, c.replies);
    EXPECT_NE(got.find(c.says), std::string::npos) << "got: " << got;
  }
  int status = 0;
  // The child's own status must come out of the error, so a caller can pass it on as the exit
  // status. The 0 set above shows that it was really written.
  error_of(R"({"protocol":"morvaltine-frames 1","ok":false,"error":"x","status":1})", {}, &status);
  EXPECT_EQ(status, 1);
}

TEST(frame_source, every_change_of_a_variable_reaches_the_child_by_its_bits) {
  const std::string hello =
      R"({"protocol":"morvaltine-frames 1","ok":true,"variables":[],"keys":[],"sounds":[],"log":[],)"
      R"("gauge":"Morvaltine","areas":[],"bitmaps":[]})";
  std::vector<std::string> requests;
  bench::VariableStore variables;
  std::vector<std::string> log;
  bench::RemoteSource source(
      hello,
      [&](const std::string& request) {
        // The requests are kept for the checks below. The reply never brings news, so only the
        // test itself changes the store.
        requests.push_back(request);
        return std::string(R"({"ok":true,"variables":[],"keys":[],"sounds":[],"log":[]})");
      },
      variables, log);
  /* 0.0 then -0.0 compare equal as values, not as bits: the second is a change too */
  for (double v : {0.0, -0.0, -0.0, std::nan("")}) {
    variables.set(81, v);
    source.run_frame();
  }
  // One request goes out per frame, even for the frame in which nothing changed.
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_NE(requests[0].find(R"([81,"0000000000000000"])"), std::string::npos) << requests[0];
  EXPECT_NE(requests[1].find(R"([81,"8000000000000000"])"), std::string::npos) << requests[1];
  // Setting the same bits again is not a change. The bare number is enough to search for, because
  // this request has no other variable in it.
  EXPECT_EQ(requests[2].find("81"), std::string::npos) << requests[2];
  // Only the start is checked, since the low bits of a NaN may differ between libraries.
  EXPECT_NE(requests[3].find(R"([81,"7ff8)"), std::string::npos) << requests[3];
}

TEST(frame_source, a_text_is_one_byte_a_character_and_nothing_else_is_taken) {
  // No value in the second field means the text is refused, which is not the same as an empty
  // text.
  struct Case {
    const char* utf8;
    std::optional<std::string> bytes;
  } cases[] = {
      {"plain", "plain"},
      {"\xC3\xA9\xC3\xBF", "\xE9\xFF"},
      {"\xC2\x80", "\x80"},
      {"\xC1\x81", std::nullopt}, /* 'A' in two bytes: overlong */
      {"\xC0\x80", std::nullopt}, /* NUL in two bytes */
      {"\xC4\x80", std::nullopt}, /* U+0100: beyond one byte */
      {"\xE2\x82\xAC", std::nullopt},
      {"\xC3", std::nullopt},
      {"\xC3\x41", std::nullopt},
  };
  // A byte from 0x80 up travels as two: 0xE9 becomes C3 A9. Only the lead bytes C2 and C3 stand
  // for values up to 0xFF; C0 and C1 would be overlong, and C4 starts at 256.
  for (const Case& c : cases) EXPECT_EQ(bench::wire::text_in(c.utf8), c.bytes) << c.utf8;
  // Zero is included, so both directions have to go by the length of the string and not stop at a
  // NUL.
  for (int b = 0; b < 256; ++b) {
    std::string one(1, static_cast<char>(b));
    EXPECT_EQ(bench::wire::text_in(bench::wire::text_out(one)), one) << b;
  }
}

TEST(frame_source, texts_keep_every_byte) {
  /* a text of Windows-1252 bytes, as a gauge may write, and back */
  bench::Session child(kModule);
  // The server is here only for its hello, which comes from a real module. The replies are
  // scripted below.
  bench::FrameSourceServer server(child);
  std::string hello = server.hello();
  bench::VariableStore variables;
  std::vector<std::string> log;
  std::string reply =
      R"({"ok":true,"variables":[],"keys":[],"sounds":[{"file":"sound\\\u00e9\u00ff.wav","module":0,"flags":1}],"log":[]})";
  bench::RemoteSource source(
      hello, [&](const std::string&) { return reply; }, variables, log);
  source.run_frame();
  ASSERT_EQ(source.frame().sounds.size(), 1u);
  // The doubled backslash of the JSON is one character by now, followed by the two high bytes, one
  // each.
  EXPECT_EQ(source.frame().sounds[0], "sound\\\xE9\xFF.wav");
}

}  // namespace
