/*
** The page's state as values: what counts as a change, and what a changes event
** carries of the display and the module.
*/
#include "bench/core/page_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>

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

TEST(page_state, a_value_that_is_not_a_number_is_no_change_each_frame) {
  bench::PageState a;
  a.session = "s";
  a.variables = {{81, std::nan(""), 0}, {617, 0, 0x2150}};
  a.elements.push_back({});
  a.elements[0].offset_x = std::nan("");
  bench::PageState b = a;
  EXPECT_FALSE(bench::page_changed(a, b));
  EXPECT_TRUE(bench::same_picture(a.elements, b.elements));
  b.variables[0].value = -std::nan("");
  EXPECT_TRUE(bench::page_changed(a, b));
  b = a;
  b.variables[1].value = -0.0;
  b.variables[1].value = 0.0;
  b.frames = 9;
  EXPECT_FALSE(bench::page_changed(a, b)); /* frames run are news only while paused */
  b.paused = a.paused = true;
  EXPECT_TRUE(bench::page_changed(a, b));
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
