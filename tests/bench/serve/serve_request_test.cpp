/*
** The preview server's pure parts: Host and Origin checks, request bodies, the
** rate bound, held presses and the bench's click sound.
*/
#include <gtest/gtest.h>

#include <chrono>

#include "bench/serve/request_checks.h"

namespace s = bench::serve;

namespace {

// Stands in for the machine's own interface addresses, one IPv4 and two IPv6, so the wildcard rows
// give the same result on whatever host runs the tests. It is a shared pointer to const because
// that is the form in which a Binding takes the list.
const auto kLocal = std::make_shared<const std::vector<std::string>>(
    std::vector<std::string>{"10.0.0.7", "fe80::1", "2001:db8::5"});

// The address list goes into specific binds as well as wildcard ones. A test that needs a binding
// without it has to build the Binding by hand.
s::Binding bound(const char* bind, int port) { return {bind, port, kLocal}; }

// One row: the Host header as the client sends it, the address and port the server is bound to,
// and the expected verdict.
struct HostCase {
  const char* host;
  const char* bind;
  int port;
  bool allowed;
};

// Pairs of rows differ in one detail, so a failure points at the rule that broke. A bare
// "localhost" passes with port 80, the HTTP default, while a bare host is refused with port 8018.
// An IPv6 literal needs its brackets, since without them the port's colon cannot be told from the
// address's own.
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
      /* wildcard: the machine's own addresses (10.0.0.7, fe80::1, 2001:db8::5 here)
         and loopback, as IP literals */
      {"10.0.0.7:8018", "0.0.0.0", 8018, true},
      {"127.0.0.1:8018", "0.0.0.0", 8018, true},
      {"[::1]:8018", "::", 8018, true},
      {"[fe80::1]:8018", "::", 8018, true},
      {"[FE80:0:0::1]:8018", "::", 8018, true}, /* the same address, written otherwise */
      {"[2001:db8::5]:8018", "0.0.0.0", 8018, true},
      {"192.168.1.5:8018", "0.0.0.0", 8018, false}, /* an address the machine does not have */
      {"6.6.6.6:8018", "0.0.0.0", 8018, false},
      {"[fe80::2]:8018", "::", 8018, false},
      {"10.0.0.7:8019", "0.0.0.0", 8018, false},
      {"010.0.0.7:8018", "0.0.0.0", 8018, false}, /* not inet_pton's form of an address */
      {"[fe80::1%25eth0]:8018", "::", 8018, false},
      {"evil.example:8018", "0.0.0.0", 8018, false}, /* and never a name */
      {"1.2.3:8018", "0.0.0.0", 8018, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(s::host_allowed(c.host, bound(c.bind, c.port)), c.allowed)
        << c.host << " bound to " << c.bind << ":" << c.port;
}

// The list pointer is null here, not merely empty, so host_allowed must cope with having no list
// at all. The host refused last is accepted in the table above under the same bind and port, so
// the list alone makes the difference.
TEST(serve_host_header, a_wildcard_bind_without_the_machine_addresses_takes_loopback_only) {
  const s::Binding none{"0.0.0.0", 8018, nullptr};
  EXPECT_TRUE(s::host_allowed("127.0.0.1:8018", none));
  EXPECT_TRUE(s::host_allowed("localhost:8018", none));
  EXPECT_FALSE(s::host_allowed("10.0.0.7:8018", none));
}

TEST(serve_origin, absent_or_own_origins_pass_others_are_refused) {
  const struct {
    // nullopt means the request had no Origin header, which passes. An empty string means the
    // header was sent with no value, which is refused, so the two must not be folded together.
    std::optional<std::string_view> origin;
    const char* bind;
    bool allowed;
  } cases[] = {
      {std::nullopt, "127.0.0.1", true},
      {"http://127.0.0.1:8018", "127.0.0.1", true},
      {"http://localhost:8018", "127.0.0.1", true},
      {"null", "127.0.0.1", false},
      {"", "127.0.0.1", false},
      {"https://127.0.0.1:8018", "127.0.0.1", false},
      {"http://127.0.0.1:8019", "127.0.0.1", false},
      {"http://evil.example:8018", "127.0.0.1", false},
      {"http://127.0.0.1:8018/x", "127.0.0.1", false},
      /* a page served from any other address, with the same port, drives nothing */
      {"http://6.6.6.6:8018", "0.0.0.0", false},
      {"http://[2001:db8::6]:8018", "::", false},
      {"http://10.0.0.7:8018", "0.0.0.0", true},
      {"http://127.0.0.1:8018", "0.0.0.0", true},
  };
  // The port is fixed at 8018, so a row naming 8019 tests a port mismatch alone.
  for (const auto& c : cases)
    EXPECT_EQ(s::origin_allowed(c.origin, bound(c.bind, 8018)), c.allowed)
        << (c.origin ? std::string(*c.origin) : "(none)") << " bound to " << c.bind;
}

/* A head as the library reports it: name, value and the value's length. */
struct Field {
  // The key may be a view because the rows pass string literals. The value is an owning string so
  // that it can hold a NUL byte in its middle.
  std::string_view key;
  std::string value;
};

s::Head head_of(std::initializer_list<Field> fields) {
  s::Head h;
  // The size is passed beside the pointer on purpose: for a value with a NUL inside, it exceeds
  // what strlen would find, and that is what the NUL rows depend on.
  for (const Field& f : fields) s::add_field(h, f.key, f.value.c_str(), f.value.size());
  return h;
}

// The two NUL rows need the s suffix on their literals, because a conversion from a plain char
// pointer would end at the NUL and leave an ordinary value. In "\0x" the escape is the NUL alone
// and x is a byte after it.
TEST(serve_head, each_head_gets_its_status) {
  using namespace std::string_literals;
  const std::string host = "127.0.0.1:8018";
  const struct {
    const char* what;
    s::Head head;
    // The path matters to the verdict because it selects the body limit: 4096 bytes for
    // /api/press, 1048576 for /api/scenario.
    const char* url;
    int status; /* 0: taken */
  } cases[] = {
      {"plain", head_of({{"Host", host}}), "/", 0},
      {"no Host", head_of({}), "/", 400},
      {"two Host", head_of({{"Host", host}, {"host", host}}), "/", 400},
      {"a NUL inside the Host", head_of({{"Host", "127.0.0.1:8018\0.evil.example"s}}), "/", 400},
      {"a NUL inside the Origin", head_of({{"Host", host}, {"Origin", "http://127.0.0.1:8018\0x"s}}), "/",
       400},
      {"own Origin", head_of({{"Host", host}, {"Origin", "http://127.0.0.1:8018"}}), "/", 0},
      {"a second, foreign Origin",
       head_of({{"Host", host}, {"Origin", "http://127.0.0.1:8018"}, {"Origin", "http://evil.example"}}), "/",
       400},
      {"space before the colon", head_of({{"Host", host}, {"Transfer-Encoding ", "chunked"}}), "/api/press",
       400},
      {"chunked", head_of({{"Host", host}, {"Transfer-Encoding", "chunked"}}), "/api/press", 413},
      {"a body of exactly the limit", head_of({{"Host", host}, {"Content-Length", "4096"}}), "/api/press", 0},
      {"a byte more", head_of({{"Host", host}, {"Content-Length", "4097"}}), "/api/press", 413},
      {"a scenario of exactly its limit", head_of({{"Host", host}, {"Content-Length", "1048576"}}),
       "/api/scenario", 0},
      {"a scenario a byte more", head_of({{"Host", host}, {"Content-Length", "1048577"}}), "/api/scenario",
       413},
      {"a length past 64 bits", head_of({{"Host", host}, {"Content-Length", "99999999999999999999999"}}),
       "/api/press", 413},
      {"two equal lengths", head_of({{"Host", host}, {"Content-Length", "2"}, {"Content-Length", "2"}}),
       "/api/press", 0},
      {"two different lengths", head_of({{"Host", host}, {"Content-Length", "2"}, {"Content-Length", "3"}}),
       "/api/press", 400},
  };
  const s::Binding binding = bound("127.0.0.1", 8018);
  for (const auto& c : cases) {
    auto refused = s::check_head(c.head, c.url, binding);
    // No refusal counts as status 0, so taken and refused heads share one comparison. The reason
    // is added to the message only when there is one.
    EXPECT_EQ(refused ? refused->status : 0, c.status) << c.what << (refused ? ": " + refused->reason : "");
  }
}

TEST(serve_head, a_head_longer_than_its_line_and_fields_add_up_to_is_refused) {
  /* "GET / HTTP/1.1\r\n" is 16 bytes; "Host: 127.0.0.1:8018\r\n" 22; the blank line 2 */
  const s::Head h = head_of({{"Host", "127.0.0.1:8018"}});
  const struct {
    const char* what;
    // The total size reported for the head. The fields add up to 16 + 22 + 2 = 40; 39 is allowed
    // for a missing optional space, 41 is already too long, and 54 is 40 plus the 14 hidden bytes.
    // Zero means unknown and skips the comparison.
    size_t header_size;
    int status; /* 0: taken */
  } cases[] = {
      {"as sent by a browser", 40, 0},        {"no space after the colon", 39, 0},
      {"a NUL and 13 hidden bytes", 54, 400}, {"one byte more", 41, 400},
      {"no size from the library", 0, 0},
  };
  for (const auto& c : cases) {
    // The 16 is the length of the request line with its line break; it has to be given separately
    // because the Head here was built from fields only.
    auto refused = s::check_head_size(h, 16, c.header_size);
    EXPECT_EQ(refused ? refused->status : 0, c.status) << c.what;
  }
}

TEST(serve_head, sixty_four_fields_pass_and_sixty_five_are_too_many) {
  s::Head h = head_of({{"Host", "127.0.0.1:8018"}});
  // Counting starts at 1 because Host is already the first field: 63 more make 64. The repeated
  // name does not matter, as fields are counted and not distinct names.
  for (int i = 1; i < 64; ++i) s::add_field(h, "X-Field", "y", 1);
  EXPECT_FALSE(s::check_head(h, "/", bound("127.0.0.1", 8018)));
  s::add_field(h, "X-Field", "y", 1);
  auto refused = s::check_head(h, "/", bound("127.0.0.1", 8018));
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 431);
  EXPECT_EQ(refused->reason, "request header too large (at most 64 fields, 16 KiB)");
}

// The reason is matched by a part of its text, so wording around that part can change without
// breaking a row.
struct BodyCase {
  const char* body;
  int status;
  const char* reason_part;
};

// Valid coordinates run from 0 to 417 across and 0 to 365 down, so 418 and 366 are the first
// values outside. The huge x is 2^64 - 1, which would turn into -1 if narrowed to a signed 64-bit
// integer. A misspelt field name is refused, where ignoring it would quietly give the default
// button.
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
    // This has to be an ASSERT: why() is read on the next lines and only makes sense for a refused
    // body.
    ASSERT_FALSE(p) << c.body;
    EXPECT_EQ(p.why().status, c.status) << c.body;
    EXPECT_NE(p.why().reason.find(c.reason_part), std::string::npos) << c.body << ": " << p.why().reason;
  }
  s::Parsed corner = s::parse_press("{\"x\": 417, \"y\": 365, \"button\": \"right\"}");
  ASSERT_TRUE(corner);
  auto press = std::get<bench::Press>(*corner);
  EXPECT_EQ(press.x, 417);
  EXPECT_EQ(press.y, 365);
  EXPECT_EQ(press.button, bench::MouseButton::right);
  // Leaving the button out means left. The origin is the other accepted corner of the panel.
  EXPECT_EQ(std::get<bench::Press>(*s::parse_press("{\"x\": 0, \"y\": 0}")).button, bench::MouseButton::left);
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
    ASSERT_FALSE(p) << c.body;
    EXPECT_EQ(p.why().status, c.status) << c.body;
    EXPECT_NE(p.why().reason.find(c.reason_part), std::string::npos) << c.body << ": " << p.why().reason;
  }
  // The expected value for 617 is the frequency in packed decimal without its leading 1: 124.05
  // keeps the digits 2, 4, 0, 5, one to each four bits, giving 0x2405. The integer 8528 is not
  // converted this way, so the JSON type of the number decides how it is read.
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
    ASSERT_TRUE(p) << g.body << ": " << p.why().reason;
    auto v = std::get<bench::SetVariable>(*p);
    EXPECT_EQ(v.id, g.id) << g.body;
    EXPECT_DOUBLE_EQ(v.value, g.value) << g.body;
  }
}

TEST(serve_overlay_body, takes_only_a_boolean) {
  EXPECT_TRUE(std::get<bench::SetOverlay>(*s::parse_overlay("{\"on\": true}")).on);
  // A number is not coerced to a boolean, and a missing field is refused, not taken as off.
  EXPECT_FALSE(s::parse_overlay("{\"on\": 1}"));
  EXPECT_FALSE(s::parse_overlay("{}"));
}

TEST(serve_rate_limit, a_burst_of_the_rate_passes_then_refills_with_time) {
  s::RateLimit limit(200);
  // The time is passed in by the test, so the refill is checked exactly and without sleeping.
  auto t = s::RateLimit::Clock::time_point{} + std::chrono::hours(1);
  for (int i = 0; i < 200; ++i) ASSERT_TRUE(limit.allow(t)) << i;
  EXPECT_FALSE(limit.allow(t));
  // At 200 tokens a second, 10 ms give 200 * 0.010 = 2, so the third request at this instant
  // fails.
  t += std::chrono::milliseconds(10); /* two tokens */
  EXPECT_TRUE(limit.allow(t));
  EXPECT_TRUE(limit.allow(t));
  EXPECT_FALSE(limit.allow(t));
  // A minute would earn 12000 tokens; the failure after 200 shows that the bucket is capped.
  t += std::chrono::seconds(60); /* refills to the burst, not beyond */
  for (int i = 0; i < 200; ++i) ASSERT_TRUE(limit.allow(t)) << i;
  EXPECT_FALSE(limit.allow(t));
}

}  // namespace

// Both slash and backslash separate folders, whichever comes last, so a Windows path gives its
// file name on any platform. A name that cannot be used is replaced whole, never cut or cleaned:
// 128 characters are kept, 129 give "scenario".
TEST(serve_scenario_name, the_files_own_name_or_scenario) {
  const std::string longest(128, 'n'), longer(129, 'n');
  struct Case {
    const char* asked;
    std::string name;
  } cases[] = {
      {nullptr, "scenario"},
      {"", "scenario"},
      {"tune.scn", "tune.scn"},
      {"panels/tune.scn", "tune.scn"},
      {"C:\\panels\\tune.scn", "tune.scn"},
      {"C:\\panels/x\\tune.scn", "tune.scn"},
      {"folder/", "scenario"},
      {"bad\nline.scn", "scenario"},
      {"del\x7f.scn", "scenario"},
      {longest.c_str(), longest},
      {longer.c_str(), "scenario"},
  };
  // The null check in the message is needed because streaming a null char pointer is undefined
  // behaviour.
  for (const Case& c : cases) EXPECT_EQ(s::scenario_name(c.asked), c.name) << (c.asked ? c.asked : "(none)");
}
