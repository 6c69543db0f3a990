/*
** Windows on the screen: sizes from window_size= or the design size against the
** first window's, places from window_pos= or the position grid, zorder, hidden
** windows and --show, the notes said once, the boxes scaled into a window at its
** screen size, and a screen point found in the topmost window.
*/
#include "bench/panelcfg/screen.h"

#include <gtest/gtest.h>

#include <set>

using namespace bench::panelcfg;

namespace {

Panel resolved(const std::string& text) {
  Panel p = parse_panel(text);
  resolve(p, PanelLookups{});
  return p;
}

const ScreenWindow& number(const ScreenLayout& l, int n) {
  for (const ScreenWindow& w : l.windows)
    if (w.number == n) return w;
  throw std::runtime_error("no window " + std::to_string(n));
}

struct Box {
  int x, y, w, h;
  bool operator==(const Box&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Box& b) {
  return o << b.x << "," << b.y << " " << b.w << "x" << b.h;
}
Box box(const ScreenWindow& w) { return {w.x, w.y, w.w, w.h}; }

/* Window00 of 1600 x 1200 design units spans the screen's width; Window01 is laid
   out by the keys of each case. */
TEST(screen_layout, sizes_and_places_follow_the_window_keys) {
  struct Case {
    const char* keys;
    Box want; /* on a 1000 x 800 screen */
  };
  const Case cases[] = {
      {"size_mm=400,300\n", {375, 612, 250, 188}},                                  /* default position 7 */
      {"size_mm=400,300\nwindow_size_ratio=2\n", {250, 425, 500, 375}},             /* twice the size */
      {"size_mm=400,300\nwindow_size=0.5,0.25\n", {250, 600, 500, 200}},            /* fractions */
      {"size_mm=400,300\nposition=0\n", {0, 0, 250, 188}},                          /* upper left */
      {"size_mm=400,300\nposition=4\n", {375, 306, 250, 188}},                      /* centre */
      {"size_mm=400,300\nposition=8\n", {750, 612, 250, 188}},                      /* lower right */
      {"size_mm=400,300\nposition=5\n", {750, 306, 250, 188}},                      /* right centre */
      {"size_mm=400,300\nwindow_pos=0.1,0.2\n", {100, 160, 250, 188}},              /* fractions, y down */
      {"size_mm=400,300\nwindow_pos=0.1, 0.2\nposition=0\n", {100, 160, 250, 188}}, /* window_pos wins */
  };
  for (const Case& c : cases) {
    Panel p =
        resolved(std::string("[Window Titles]\nWindow00=Main\nWindow01=Other\n[Window00]\nsize_mm=1600,1200\n"
                             "position=0\n[Window01]\n") +
                 c.keys);
    ScreenLayout l = layout_screen(p, 1000, 800, {});
    EXPECT_EQ(box(number(l, 0)), (Box{0, 0, 1000, 750})) << c.keys;
    EXPECT_EQ(box(number(l, 1)), c.want) << c.keys;
  }
}

TEST(screen_layout, hidden_windows_are_listed_and_opened_by_show_in_zorder_order) {
  Panel p = resolved(
      "[Window Titles]\nWindow00=A\nWindow01=B\nWindow02=C\nWindow03=D\n"
      "[Window00]\nsize_mm=800,600\nzorder=5\n[Window01]\nsize_mm=100,100\nvisible=0\n"
      "[Window02]\nsize_mm=100,100\nvisible=1\nzorder=9\n[Window03]\nsize_mm=100,100\n");
  ScreenLayout l = layout_screen(p, 800, 600, {});
  std::vector<std::pair<int, bool>> order;
  for (const ScreenWindow& w : l.windows) order.push_back({w.number, w.shown});
  EXPECT_EQ(order, (std::vector<std::pair<int, bool>>{{1, false}, {3, true}, {0, true}, {2, true}}));
  EXPECT_TRUE(number(l, 1).hidden_at_start);
  EXPECT_TRUE(number(layout_screen(p, 800, 600, {1}), 1).shown);
}

/* a window after a gap in [Window Titles], or with no title, is never created:
   it is neither drawn nor offered to --show, whatever its visible= says */
TEST(screen_layout, a_window_the_simulator_never_creates_is_not_on_the_screen) {
  Panel p = resolved(
      "[Window Titles]\nWindow00=A\nWindow02=C\nWindow03=D\n"
      "[Window00]\nsize_mm=800,600\n[Window01]\nsize_mm=100,100\n[Window02]\nsize_mm=100,100\n"
      "[Window03]\nsize_mm=100,100\nvisible=0\n");
  for (const std::set<int>& show : {std::set<int>{}, std::set<int>{1, 2, 3}}) {
    ScreenLayout l = layout_screen(p, 800, 600, show);
    ASSERT_EQ(l.windows.size(), 1u);
    EXPECT_EQ(l.windows[0].number, 0);
  }
}

TEST(screen_layout, each_choice_the_keys_leave_open_is_a_note_said_once) {
  Panel p = resolved(
      "[Window Titles]\nWindow00=A\nWindow01=B\nWindow02=C\n"
      "[Window00]\nsize_mm=800,600\n[Window01]\nsize_mm=100,100\nposition=11\n"
      "[Window02]\nsize_mm=100,100\nposition=eleven\nwindow_pos=0.95,0.95\n");
  ScreenLayout l = layout_screen(p, 800, 600, {});
  std::vector<std::string> notes;
  for (const Diagnostic& d : l.notes) {
    EXPECT_EQ(d.severity, Severity::note);
    notes.push_back(std::to_string(d.line) + ": " + d.message);
  }
  EXPECT_EQ(notes,
            (std::vector<std::string>{
                "7: the window whose design width spans the screen is taken to be the first by number, "
                "Window00; the others are sized against it",
                "7: windows of the same zorder (none given counts as 0) are drawn in number order, the "
                "later one on top",
                "9: position= is not a cell from 0 to 8: the bench takes 7, the lower centre",
                "10: Window02 reaches past the screen's edge: the bench draws it where its keys put it, cut "
                "off",
            }));
  EXPECT_EQ(box(number(l, 1)), (Box{350, 500, 100, 100}));
}

/* A window whose screen size has another shape than its design size distorts
   Morvaltine: a warning naming the size it is drawn at; the same shape says nothing. */
TEST(screen_layout, a_window_of_another_shape_on_screen_distorts_morvaltine_a_warning_naming_its_size) {
  struct Case {
    const char* window_size;
    const char* says; /* null: nothing */
  } cases[] = {
      {"0.19921875,0.27864583",
       "gauge00: Morvaltine's 382 x 334 is drawn 204 x 214 on a 1024 x 768 screen: Window01 is 204 x 214 "
       "there, 17 % "
       "narrower in shape than its design size 382 x 334"},
      {"0.2,0.2", "wider"},
      {"0.3730,0.4349", nullptr}, /* 382 x 334 on 1024 x 768, within a pixel */
  };
  for (const Case& c : cases) {
    Panel p = resolved(std::string("[Window Titles]\nWindow00=A\nWindow01=B\n[Window00]\nsize_mm=1024,768\n"
                                   "[Window01]\nsize_mm=382,334\nwindow_size=") +
                       c.window_size + "\ngauge00=Morvaltine!Morvaltine, 0, 0, 382, 334\n");
    ScreenLayout l = layout_screen(p, 1024, 768, {});
    const Diagnostic* d = nullptr;
    for (const Diagnostic& n : l.notes)
      if (n.code == "window-distorts") d = &n;
    if (!c.says) {
      EXPECT_EQ(d, nullptr) << c.window_size << ": " << d->message;
      continue;
    }
    ASSERT_NE(d, nullptr) << c.window_size;
    EXPECT_EQ(d->severity, Severity::warning);
    EXPECT_EQ(d->line, 9);
    EXPECT_NE(d->message.find(c.says), std::string::npos) << d->message;
  }
}

TEST(screen_layout, a_screen_size_is_two_whole_numbers_in_range) {
  struct Case {
    const char* text;
    std::optional<std::pair<int, int>> want;
  };
  const Case cases[] = {{"1024,768", std::pair{1024, 768}},
                        {"800x600", std::pair{800, 600}},
                        {"1920, 1080", std::pair{1920, 1080}},
                        {"0,600", std::nullopt},
                        {"1024", std::nullopt},
                        {"1024.5,768", std::nullopt},
                        {"5000,768", std::nullopt},
                        {"a,b", std::nullopt},
                        {"", std::nullopt}};
  for (const Case& c : cases) {
    auto size = parse_screen_size(c.text);
    ASSERT_EQ(size.ok(), c.want.has_value()) << c.text;
    if (c.want) {
      EXPECT_EQ(*size, *c.want) << c.text;
    } else {
      EXPECT_FALSE(size.why().empty()) << c.text;
    }
  }
}

TEST(screen_layout, a_window_at_screen_size_scales_its_boxes_and_a_point_finds_the_topmost) {
  Panel p = resolved(
      "[Window Titles]\nWindow00=A\nWindow01=B\n"
      "[Window00]\nsize_mm=2000,1500\ngauge00=Morvaltine!Morvaltine, 1000, 500, 418, 366\n"
      "[Window01]\nsize_mm=200,200\nposition=0\ngauge00=Morvaltine!Morvaltine, 0, 0, 200, 200\n");
  ScreenLayout l = layout_screen(p, 1000, 750, {});
  Window on = window_on_screen(*p.window(0), number(l, 0));
  EXPECT_EQ(on.width, 1000);
  EXPECT_EQ(on.height, 750);
  const GaugeLine& g = on.gauges.at(0);
  EXPECT_EQ((Box{g.x, g.y, g.box_w, g.box_h}), (Box{500, 250, 209, 183}));
  /* a gauge scaled below a pixel keeps one */
  Panel tiny =
      resolved("[Window Titles]\nWindow00=A\n[Window00]\nsize_mm=4000,3000\ngauge00=Other!A, 10, 10, 1, 1\n");
  ScreenLayout small = layout_screen(tiny, 400, 300, {});
  const Window tiny_on = window_on_screen(*tiny.window(0), number(small, 0));
  const GaugeLine& dot = tiny_on.gauges.at(0);
  EXPECT_EQ((Box{dot.x, dot.y, dot.box_w, dot.box_h}), (Box{1, 1, 1, 1}));

  auto top = screen_point(l, 50, 50); /* Window01 lies over Window00 there */
  ASSERT_TRUE(top);
  EXPECT_EQ(top->window->number, 1);
  auto below = screen_point(l, 600, 300);
  ASSERT_TRUE(below);
  EXPECT_EQ(below->window->number, 0);
  EXPECT_EQ((std::pair{below->x, below->y}), (std::pair{600, 300}));
  EXPECT_FALSE(screen_point(l, 1000, 10));
}

}  // namespace
