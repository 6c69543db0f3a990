/*
** The page's state as values: what counts as a change, and what a changes event
** carries of the display and the module.
*/
#include "bench/core/page_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "bench/core/session.h"

namespace {

using json = nlohmann::json;

/* The Morvaltine frame's power cover: element 24, an icon, image 1 when lit. */
bench::Frame with_cover(int image, bool hidden = false) {
  bench::Frame f;
  f.gauge = "Morvaltine";
  for (int i = 1; i <= 24; ++i) {
    bench::FrameElement e;
    e.index = i;
    e.kind = i == 24 ? bench::ElementKind::icon : bench::ElementKind::static_image;
    f.elements.push_back(e);
  }
  f.elements.back().image = image;
  f.elements.back().hidden = hidden;
  return f;
}

}  // namespace

/* Values compare by their bits, in what counts as a change and in what a changes
   event carries: the same NaN each frame is no change, -0.0 after 0.0 is one. */
TEST(page_state, values_are_compared_by_their_bits) {
  bench::PageState a;
  a.session = "s";
  a.variables = {{81, std::nan(""), 0}, {617, 0, 0x2150}};
  a.elements.push_back({});
  a.elements[0].offset_x = std::nan("");
  bench::PageState b = a;
  EXPECT_FALSE(bench::page_changed(a, b));
  EXPECT_TRUE(bench::same_picture(a.elements, b.elements));
  EXPECT_EQ(json::parse(bench::delta_json(a, b))["variables"], json::array());
  struct Case {
    const char* what;
    size_t index;
    double value;
  } cases[] = {
      {"a NaN of the other sign", 0, -std::nan("")},
      {"-0.0 after 0.0", 1, -0.0},
  };
  for (const Case& c : cases) {
    b = a;
    b.variables[c.index].value = c.value;
    EXPECT_TRUE(bench::page_changed(a, b)) << c.what;
    json changed = json::parse(bench::delta_json(a, b))["variables"];
    ASSERT_EQ(changed.size(), 1u) << c.what;
    EXPECT_EQ(changed[0]["id"], a.variables[c.index].id) << c.what;
  }
  b = a;
  b.frames = 9;
  EXPECT_FALSE(bench::page_changed(a, b)); /* frames run are news only while paused */
  b.paused = a.paused = true;
  EXPECT_TRUE(bench::page_changed(a, b));
}

/* What the renderer draws from, field by field: each one alone makes a new picture. */
TEST(page_state, each_drawn_field_alone_makes_a_new_picture) {
  std::vector<bench::FrameElement> a(1);
  a[0].index = 3;
  a[0].text = "121.50";
  struct Case {
    const char* what;
    void (*change)(bench::FrameElement&);
  } cases[] = {
      {"an element that only hides", [](bench::FrameElement& e) { e.hidden = true; }},
      {"a moved element", [](bench::FrameElement& e) { e.x = 1; }},
      {"another text", [](bench::FrameElement& e) { e.text = "121.55"; }},
      {"another bitmap", [](bench::FrameElement& e) { e.bitmap = 7; }},
      {"-0.0 for an offset of 0", [](bench::FrameElement& e) { e.offset_y = -0.0; }},
  };
  for (const Case& c : cases) {
    std::vector<bench::FrameElement> b = a;
    c.change(b[0]);
    EXPECT_FALSE(bench::same_picture(a, b)) << c.what;
  }
}

/* Every event starts with the same head: held and overlay each from its own flag. */
TEST(page_state, held_and_overlay_are_told_apart) {
  for (bool held : {false, true}) {
    bench::PageState a;
    a.session = "s";
    a.held = held;
    a.overlay = !held;
    for (const std::string& text : {bench::full_json(a), bench::delta_json(a, a)}) {
      json j = json::parse(text);
      EXPECT_EQ(j["held"], held) << text;
      EXPECT_EQ(j["overlay"], !held) << text;
    }
  }
}

/* A gauge whose texts hide (ours never hides one): the changes event carries a text
   whose hidden flag alone changed. */
TEST(page_state, a_text_that_hides_is_in_the_changes) {
  bench::PageState a;
  a.session = "s";
  a.gauge = "Test";
  bench::FrameElement text;
  text.index = 1;
  text.kind = bench::ElementKind::string;
  text.text = "118.00";
  a.elements = {text};
  bench::PageState b = a;
  EXPECT_FALSE(json::parse(bench::delta_json(a, b)).contains("texts"));
  b.elements[0].hidden = true;
  json texts = json::parse(bench::delta_json(a, b))["texts"];
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0]["hidden"], true);
  EXPECT_EQ(texts[0]["text"], "118.00");
}

TEST(page_state, the_display_is_read_from_the_power_cover) {
  EXPECT_TRUE(bench::display_lit(with_cover(1)));
  EXPECT_FALSE(bench::display_lit(with_cover(0)));
  EXPECT_TRUE(bench::display_lit(with_cover(0, true))); /* a hidden cover covers nothing */
  bench::Frame other = with_cover(0);
  other.gauge = "Other"; /* no element of that name: nothing says it is dark */
  EXPECT_TRUE(bench::display_lit(other));
}

TEST(page_state, display_and_module_are_in_the_whole_state_and_in_changes_only_when_changed) {
  bench::PageState a;
  a.session = "s";
  a.display = true;
  a.module = std::make_shared<const bench::ModuleView>(bench::ModuleView{"/m/Morvaltine.so", 1, ""});
  json whole = json::parse(bench::full_json(a));
  EXPECT_EQ(whole["display"], "on");
  EXPECT_EQ(whole["module"], json::parse(R"({"file": "/m/Morvaltine.so", "loads": 1})"));

  bench::PageState b = a;
  EXPECT_FALSE(bench::page_changed(a, b));
  json same = json::parse(bench::delta_json(a, b));
  EXPECT_FALSE(same.contains("display"));
  EXPECT_FALSE(same.contains("module"));

  b.display = false;
  EXPECT_TRUE(bench::page_changed(a, b));
  EXPECT_EQ(json::parse(bench::delta_json(a, b))["display"], "off");

  b = a;
  b.module = std::make_shared<const bench::ModuleView>(bench::ModuleView{"/m/Morvaltine.so", 1, "truncated"});
  EXPECT_TRUE(bench::page_changed(a, b));
  json changed = json::parse(bench::delta_json(a, b));
  EXPECT_EQ(changed["module"],
            json::parse(R"({"file": "/m/Morvaltine.so", "loads": 1, "error": "truncated"})"));
  EXPECT_FALSE(changed.contains("display"));
}

/* The same through a module of our own that does what ours never does: its text
   hides, and its icon's callback returns NaN. */
TEST(page_state, a_module_whose_text_hides_and_whose_icon_is_nan) {
  bench::Session session(TEST_LIB_DIR "/test_hiding_gauge.so", "Hiding");
  bench::LiveSession live(session, bench::LiveSession::Start::bare);
  live.frames(1);
  bench::PageState before = bench::observe(live);
  ASSERT_EQ(before.elements.size(), 2u);
  EXPECT_EQ(before.elements[0].text, "HDG");
  EXPECT_FALSE(before.elements[0].hidden);
  EXPECT_EQ(before.elements[1].image, 0) << "NaN shows the first image";
  live.apply(bench::SetVariable{81, -1.0});
  live.frames(1);
  bench::PageState after = bench::observe(live);
  EXPECT_TRUE(after.elements[0].hidden);
  EXPECT_EQ(after.elements[1].image, 0);
  before.session = after.session = "s";
  json texts = json::parse(bench::delta_json(before, after))["texts"];
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0]["hidden"], true);
}
