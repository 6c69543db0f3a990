/*
** The server's choices about connections and event streams, without sockets: which
** connection is closed to make room near the limit or past the per-address limit,
** which ones are past their deadline, which stream has stalled and which one gives
** its slot to a new stream.
*/
#include <gtest/gtest.h>

#include <vector>

#include "bench/serve/connections.h"
#include "bench/serve/event_stream.h"

namespace s = bench::serve;
using namespace std::chrono_literals;

namespace {

const s::Clock::time_point t0 = s::Clock::time_point{} + 1h;

TEST(serve_connections, near_the_limit_the_oldest_idle_connection_makes_room) {
  s::ConnectionTable table({10, 2, 0}); /* eviction from 9 open */
  std::vector<s::Connection*> c;
  std::vector<int> shut;
  for (int fd = 100; fd < 108; ++fd)
    c.push_back(table.open(fd, "127.0.0.1", t0 + (fd - 100) * 1s, t0 + 1h, shut));
  EXPECT_TRUE(shut.empty());
  /* the two oldest are busy with a request: the third oldest goes */
  s::ConnectionTable::begin_request(c[0], t0 + 1h);
  s::ConnectionTable::begin_request(c[1], t0 + 1h);
  table.open(108, "127.0.0.1", t0 + 10s, t0 + 1h, shut);
  EXPECT_EQ(shut, std::vector<int>{102});
  /* a connection answered is idle from then on, the youngest of the idle */
  s::ConnectionTable::end_request(c[0], t0 + 11s, t0 + 1h);
  table.open(109, "127.0.0.1", t0 + 12s, t0 + 1h, shut);
  EXPECT_EQ(shut, (std::vector<int>{102, 103}));
  EXPECT_EQ(table.open_count(), 8u);
}

TEST(serve_connections, an_address_past_its_limit_gives_up_its_own_oldest_idle_or_the_newcomer) {
  s::ConnectionTable table({1000, 16, 2});
  std::vector<int> shut;
  s::Connection* a1 = table.open(1, "10.0.0.9", t0, t0 + 1h, shut);
  s::Connection* a2 = table.open(2, "10.0.0.9", t0 + 1s, t0 + 1h, shut);
  table.open(3, "10.0.0.8", t0 + 2s, t0 + 1h, shut);
  EXPECT_TRUE(shut.empty());
  table.open(4, "10.0.0.9", t0 + 3s, t0 + 1h, shut);
  EXPECT_EQ(shut, std::vector<int>{1});
  table.close(a1);

  s::ConnectionTable::begin_request(a2, t0 + 1h);
  shut.clear();
  s::Connection* a5 = table.open(5, "10.0.0.9", t0 + 4s, t0 + 1h, shut);
  EXPECT_EQ(shut, std::vector<int>{4});
  s::ConnectionTable::begin_request(a5, t0 + 1h);
  shut.clear();
  /* both of the address's others busy: the newcomer itself is refused */
  table.open(6, "10.0.0.9", t0 + 5s, t0 + 1h, shut);
  EXPECT_EQ(shut, std::vector<int>{6});
}

TEST(serve_connections, each_connection_past_its_deadline_is_shut_once) {
  s::ConnectionTable table({1000, 16, 0});
  std::vector<int> shut;
  table.open(1, "127.0.0.1", t0, t0 + 4s, shut);
  s::Connection* busy = table.open(2, "127.0.0.1", t0, t0 + 4s, shut);
  s::ConnectionTable::begin_request(busy, t0 + 10s);
  table.open(3, "127.0.0.1", t0, s::Clock::time_point::max(), shut);
  EXPECT_TRUE(table.expired(t0 + 4s).empty()); /* due at, not yet past */
  EXPECT_EQ(table.expired(t0 + 5s), std::vector<int>{1});
  EXPECT_TRUE(table.expired(t0 + 6s).empty());
  EXPECT_EQ(table.expired(t0 + 11s), std::vector<int>{2});
  EXPECT_TRUE(table.expired(t0 + 100h).empty());
}

TEST(serve_streams, a_stream_stalls_when_its_socket_took_nothing_for_three_seconds) {
  const struct {
    s::StreamSlot slot;
    s::Clock::time_point now;
    bool stalled;
  } cases[] = {
      {{t0, t0, false}, t0 + 3s, false},
      {{t0, t0, false}, t0 + 3s + 1ms, true},
      {{t0, t0, true}, t0 + 1h, false}, /* waiting for news is not stalling */
  };
  for (const auto& c : cases) EXPECT_EQ(s::stream_stalled(c.slot, c.now), c.stalled);
}

TEST(serve_streams, a_new_stream_takes_the_slot_of_the_longest_stalled_else_the_oldest) {
  const auto now = t0 + 1h;
  const std::vector<s::StreamSlot> flowing = {
      {t0 + 5s, now, true}, {t0 + 2s, now, true}, {t0 + 9s, now - 1s, false}};
  EXPECT_EQ(s::stream_to_reclaim(flowing, now), 1u);
  const std::vector<s::StreamSlot> some_stalled = {
      {t0, now, true}, {t0 + 5s, now - 10s, false}, {t0 + 6s, now - 20s, false}, {t0 + 1s, now - 2s, false}};
  EXPECT_EQ(s::stream_to_reclaim(some_stalled, now), 2u);
}

}  // namespace

/* What a stream sends: the whole state first, for a new session (a reset) and for a
   stream that asked for it; else only what changed. */
TEST(serve_streams, a_stream_gets_the_whole_state_first_and_after_a_new_session) {
  bench::PageState before;
  before.session = "a";
  before.picture = 3;
  bench::PageState same = before, reset = before;
  same.picture = 4;
  reset.session = "b";
  auto whole = [](const std::string& event) { return event.find("\"full\":true") != std::string::npos; };
  struct Case {
    const char* what;
    const bench::PageState* sent;
    const bench::PageState& now;
    bool changes, whole;
  } cases[] = {
      {"the first event", nullptr, before, true, true},
      {"a later frame", &before, same, true, false},
      {"after a reset", &before, reset, true, true},
      {"a stream of whole states", &before, same, false, true},
  };
  for (const Case& c : cases) {
    std::string event = bench::serve::event_text(c.sent, c.now, c.changes);
    EXPECT_EQ(whole(event), c.whole) << c.what << ": " << event;
    EXPECT_EQ(event.rfind("id: " + c.now.session + "-" + std::to_string(c.now.picture) + "\n", 0), 0u)
        << c.what;
  }
}
