/*
** The preview server's pure parts: Host and Origin checks, request bodies, the
** rate bound, held presses and the bench's click sound.
*/
#include <gtest/gtest.h>

#include <chrono>

#include "bench/serve/serve.h"

namespace s = bench::serve;

namespace {

// Exercises the request checks as plain functions, with no socket or running server. Most tests
// walk a table of inputs, each row holding the text sent and the verdict expected. The body
// parsers return either an event or a status with a reason, so the refused rows check that no
// event came back and that the reason names the fault. The rate limit is driven with invented
// times, and the click sound is read as raw bytes.
struct HostCase {
  const char* host;
  const char* bind;
  int port;
  bool allowed;
};

// The whole host must match, so a name that merely begins with the bound address is refused. The
// port may be left out only where it is 80, the HTTP default. An IPv6 address needs its brackets,
// and under a wildcard bind 1.2.3 fails because it is not a full four-part address.
TEST(serve_host_header, only_localhost_and_the_bound_address_with_the_port_are_taken) {
  const HostCase cases[] = {
      {"127.0.0.1:8018", "127.0.0.1", 8018, true},
      {"localhost:8018", "127.0.0.1", 8018, true},
      {"LocalHost:8018", "127.0.0.1", 8018, true},
      {"127.0.0.1:8019", "127.0.0.1", 8018, false},
      {"127.0.0.1", "127.0.0.1", 8018, false}, /* port missing */
      {"127.0.0.1:", "127.0.0.1", 8018, false},
      {"evil.example:8018", "127.0.0.1", 8018, false},
      {"127.0.0.1.evil.example:8018", "127.0.0.1", 8018, false},
      {"localhost.evil.example:8018", "127.0.0.1", 8018, false},
      {"", "127.0.0.1", 8018, false},
      {":8018", "127.0.0.1", 8018, false},
      {"192.168.1.5:8018", "127.0.0.1", 8018, false}, /* an address we are not bound to */
      {"192.168.1.5:8018", "192.168.1.5", 8018, true},
      {"[::1]:8018", "::1", 8018, true},
      {"::1:8018", "::1", 8018, false},
      {"localhost", "127.0.0.1", 80, true},
      {"192.168.1.5:8018", "0.0.0.0", 8018, true}, /* wildcard: any IP literal */
      {"[fe80::1]:8018", "::", 8018, true},
      {"evil.example:8018", "0.0.0.0", 8018, false}, /* but never a name */
      {"1.2.3:8018", "0.0.0.0", 8018, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(s::host_allowed(c.host, c.bind, c.port), c.allowed)
        << c.host << " bound to " << c.bind << ":" << c.port;
}

// An absent header and an empty one are different cases: nullopt passes, while an empty string is
// refused. So is the text null, which browsers send when a page has no origin of its own. Scheme,
// host and port must all match, with nothing after the port.
TEST(serve_origin, absent_or_own_origins_pass_others_are_refused) {
  EXPECT_TRUE(s::origin_allowed(std::nullopt, "127.0.0.1", 8018));
  EXPECT_TRUE(s::origin_allowed("http://127.0.0.1:8018", "127.0.0.1", 8018));
  EXPECT_TRUE(s::origin_allowed("http://localhost:8018", "127.0.0.1", 8018));
  EXPECT_FALSE(s::origin_allowed("null", "127.0.0.1", 8018));
  EXPECT_FALSE(s::origin_allowed("", "127.0.0.1", 8018));
  EXPECT_FALSE(s::origin_allowed("https://127.0.0.1:8018", "127.0.0.1", 8018));
  EXPECT_FALSE(s::origin_allowed("http://127.0.0.1:8019", "127.0.0.1", 8018));
  EXPECT_FALSE(s::origin_allowed("http://evil.example:8018", "127.0.0.1", 8018));
  EXPECT_FALSE(s::origin_allowed("http://127.0.0.1:8018/x", "127.0.0.1", 8018));
}

struct BodyCase {
  const char* body;
  int status;
  const char* reason_part;
};

// The panel is 418 × 366, so the last valid point is (417, 365). The 20-digit x is 2^64 - 1, which
// must be reported as out of range and not wrap into a small number. A misspelt field is refused
// by name, so it cannot pass silently as a default left button.
TEST(serve_press_body, coordinates_inside_the_panel_and_a_known_button_are_required) {
  const BodyCase bad[] = {
      {"", 400, "malformed JSON"},
      {"{\"x\": 25, ", 400, "malformed JSON"},
      {"[25, 22]", 400, "object"},
      {"{\"y\": 22}", 400, "missing 'x'"},
      {"{\"x\": 25.5, \"y\": 22}", 400, "integer"},
      {"{\"x\": \"25\", \"y\": 22}", 400, "integer"},
      {"{\"x\": -1, \"y\": 22}", 400, "out of the panel"},
      {"{\"x\": 418, \"y\": 22}", 400, "out of the panel"},
      {"{\"x\": 0, \"y\": 366}", 400, "out of the panel"},
      {"{\"x\": 18446744073709551615, \"y\": 1}", 400, "out of the panel"},
      {"{\"x\": 1, \"y\": 1, \"button\": \"middle\"}", 400, "button"},
      {"{\"x\": 1, \"y\": 1, \"buton\": \"left\"}", 400, "unknown field 'buton'"},
  };
  for (const auto& c : bad) {
    s::Parsed p = s::parse_press(c.body);
    EXPECT_FALSE(p.event) << c.body;
    EXPECT_EQ(p.status, c.status) << c.body;
    // Only a fragment of the reason is compared, which leaves the rest of the wording free to
    // change.
    EXPECT_NE(p.reason.find(c.reason_part), std::string::npos) << c.body << ": " << p.reason;
  }
  s::Parsed corner = s::parse_press("{\"x\": 417, \"y\": 365, \"button\": \"right\"}");
  // Stops the test here if parsing failed, because the next line dereferences the optional event.
  ASSERT_TRUE(corner.event);
  auto press = std::get<s::Press>(*corner.event);
  EXPECT_EQ(press.x, 417);
  EXPECT_EQ(press.y, 365);
  EXPECT_EQ(press.button, bench::MouseButton::right);
  EXPECT_EQ(std::get<s::Press>(*s::parse_press("{\"x\": 0, \"y\": 0}").event).button,
            bench::MouseButton::left);
}

TEST(serve_variable_body, catalogue_ids_only_and_values_read_as_on_the_command_line) {
  const BodyCase bad[] = {
      {"{\"id\": 5, \"value\": 1}", 400, "unknown variable 5"},
      {"{\"id\": -23, \"value\": 1}", 400, "unknown variable"},
      {"{\"id\": 4294967319, \"value\": 1}", 400, "unknown variable"}, /* 23 + 2^32 must not wrap to 23 */
      {"{\"id\": \"23\", \"value\": 1}", 400, "'id'"},
      {"{\"id\": 23}", 400, "missing 'value'"},
      {"{\"id\": 23, \"value\": \"abc\"}", 400, "bad value"},
      {"{\"id\": 23, \"value\": \"99.00\"}", 400, "frequency"},
      {"{\"id\": 23, \"value\": true}", 400, "number or a string"},
      {"{\"id\": 81, \"value\": null}", 400, "number or a string"},
      {"{\"id\": 81, \"value\": 1, \"unit\": \"deg\"}", 400, "unknown field"},
      {"{\"id\": 81 \"value\": 1}", 400, "malformed JSON"},
  };
  for (const auto& c : bad) {
    s::Parsed p = s::parse_variable(c.body);
    EXPECT_FALSE(p.event) << c.body;
    EXPECT_EQ(p.status, c.status) << c.body;
    EXPECT_NE(p.reason.find(c.reason_part), std::string::npos) << c.body << ": " << p.reason;
  }
  // A frequency becomes its decimal digits packed four bits each, without the leading 1: 124.05
  // gives 0x2405. An integer skips that conversion, so 8528, which is 0x2150, comes back
  // unchanged. For identifiers 81 and 40 the number is taken as it is, quoted or not.
  struct Good {
    const char* body;
    uint32_t id;
    double value;
  } good[] = {
      {"{\"id\": 617, \"value\": \"124.05\"}", 617, 0x2405},
      {"{\"id\": 617, \"value\": 124.05}", 617, 0x2405}, /* a JSON decimal is MHz too */
      {"{\"id\": 617, \"value\": 8528}", 617, 8528},     /* an integer the raw value */
      {"{\"id\": 81, \"value\": 359.5}", 81, 359.5},
      {"{\"id\": 40, \"value\": \"-127\"}", 40, -127},
  };
  for (const auto& g : good) {
    s::Parsed p = s::parse_variable(g.body);
    ASSERT_TRUE(p.event) << g.body << ": " << p.reason;
    auto v = std::get<s::SetVariable>(*p.event);
    EXPECT_EQ(v.id, g.id) << g.body;
    EXPECT_DOUBLE_EQ(v.value, g.value) << g.body;
  }
}

// The number 1 is not accepted as true, and a missing field is refused and not read as false.
TEST(serve_overlay_body, takes_only_a_boolean) {
  EXPECT_TRUE(std::get<s::SetOverlay>(*s::parse_overlay("{\"on\": true}").event).on);
  EXPECT_FALSE(s::parse_overlay("{\"on\": 1}").event);
  EXPECT_FALSE(s::parse_overlay("{}").event);
}

TEST(serve_rate_limit, a_burst_of_the_rate_passes_then_refills_with_time) {
  s::RateLimit limit(200);
  // The caller passes the time in, so the test moves a made-up clock forward and never sleeps.
  auto t = s::RateLimit::Clock::time_point{} + std::chrono::hours(1);
  for (int i = 0; i < 200; ++i) ASSERT_TRUE(limit.allow(t)) << i;
  EXPECT_FALSE(limit.allow(t));
  // At 200 a second, 10 ms earns 200 × 0.010 = 2 tokens, so the third call is refused.
  t += std::chrono::milliseconds(10); /* two tokens */
  EXPECT_TRUE(limit.allow(t));
  EXPECT_TRUE(limit.allow(t));
  EXPECT_FALSE(limit.allow(t));
  // A minute would earn 12000 tokens, but the store is capped at 200, so call 201 fails.
  t += std::chrono::seconds(60); /* refills to the burst, not beyond */
  for (int i = 0; i < 200; ++i) ASSERT_TRUE(limit.allow(t)) << i;
  EXPECT_FALSE(limit.allow(t));
}

TEST(serve_click_sound, is_a_complete_pcm_wav) {
  auto wav = s::click_wav();
  // The fixed offsets read below lie within the first 44 bytes, so a shorter result ends the test
  // here; exactly 44 would be a header with no samples.
  ASSERT_GT(wav.size(), 44u);
  // Reads a little-endian number. The top byte is widened to unsigned before the shift, since a
  // value of 0x80 or more shifted by 24 would not fit a signed int.
  auto u32 = [&](size_t at) {
    return wav[at] | wav[at + 1] << 8 | wav[at + 2] << 16 | uint32_t(wav[at + 3]) << 24;
  };
  EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
  EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 16), "WAVEfmt ");
  // The RIFF length leaves out its own tag and length field, 8 bytes, while the data length leaves
  // out the full 44-byte header.
  EXPECT_EQ(u32(4), wav.size() - 8);
  EXPECT_EQ(std::string(wav.begin() + 36, wav.begin() + 40), "data");
  EXPECT_EQ(u32(40), wav.size() - 44);
  // A second call must give the same bytes.
  EXPECT_EQ(s::click_wav(), wav);
}

}  // namespace
