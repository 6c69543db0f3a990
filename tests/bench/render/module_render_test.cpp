/*
** Rendered frames of the real module: the power cover, every readout inside its
** window of the faceplate, the CDI pointers' tips and what the picture leaves
** undrawn.
*/
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "bench/base/allocation_counter.h"
#include "bench/core/session.h"
#include "bench/render/png.h"
#include "bench/render/renderer.h"
#include "tests/bench/render/fixtures.h"

using bench::Frame;
using bench::FrameElement;
using bench::Rgba8Image;
using fixtures::at;
using fixtures::Pixel;

namespace {

constexpr uint32_t kPowerVar = 773, kCdi1Var = 40, kCdi2Var = 50, kNav1Signal = 49, kNav2Signal = 58;
// Element numbers count from 1 while the vector counts from 0, hence the "- 1" wherever one of
// them is used as a position.
constexpr int kPowerCover = 24, kCdi1 = 22, kCdi2 = 23, kPowerSwitch = 21;

// The order of the members matters: the renderer is built from the bitmaps of the session's
// module, so the session must be constructed first and destroyed last.
struct Bench {
  bench::Session session{MORVALTINE_BIN_DIR "/Morvaltine.so"};
  bench::Renderer renderer{session.module().bitmaps()};
};

Bench& bench_once() {
  // Built on the first call and shared by the tests of this process. What a test sets stays set
  // for the next one, which is why the tests save the variables and put them back.
  static Bench b;
  return b;
}

/* The module keeps its switches for the whole process: put the power where asked. */
const Frame& frame_with_power(bool on) {
  bench::Host& host = bench_once().session.host();
  host.variables().set(kPowerVar, on ? 1 : 0);
  /* the first draw switches the power on only after the first update has drawn */
  host.run_frame();
  // Two frames, so that the new power value has had an update and a later draw before the cover is
  // looked at.
  host.run_frame();
  // The click toggles the switch, so it is made only while the cover does not yet show image 1;
  // without the test it would turn off a display that was already on.
  if (on && host.frame().elements.at(kPowerCover - 1).image != 1) {
    host.click(356, 338);
    host.run_frame();
  }
  // Not an ASSERT, which needs a function returning void.
  EXPECT_EQ(host.frame().elements.at(kPowerCover - 1).image, on ? 1 : 0);
  return host.frame();
}

Rgba8Image render(const Frame& frame) { return bench_once().renderer.render(frame); }

/* The frame with only its elements for which `keep` holds. */
template <typename Keep>
Frame only(const Frame& frame, Keep keep) {
  // Works on a copy and hides elements instead of erasing them, so positions and indices still
  // agree. An element that was already hidden stays hidden even if `keep` accepts it.
  Frame f = frame;
  for (FrameElement& e : f.elements) e.hidden = e.hidden || !keep(e);
  return f;
}

struct Box {
  int x0, y0, x1, y1; /* inclusive */
  // Both ends belong to the box, so {0, 0, 417, 365} is the whole picture of 418 x 366.
  bool holds(int x, int y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
};

/* Where each readout's glyphs may lie: the faceplate's windows, less the captions,
   the STBY lettering, the DME labels and units and the aircraft symbol. */
struct Window {
  int element;
  const char* name;
  Box box;
};
const Window kWindows[] = {
    {2, "COM1 active", {95, 51, 201, 96}},    {3, "COM1 standby", {95, 97, 167, 123}},
    {4, "NAV1 active", {95, 197, 201, 220}},  {5, "NAV1 standby", {95, 243, 167, 269}},
    {6, "COM2 active", {286, 51, 392, 96}},   {7, "COM2 standby", {286, 97, 358, 123}},
    {8, "NAV2 active", {286, 197, 392, 220}}, {9, "NAV2 standby", {286, 243, 358, 269}},
    {12, "GS", {237, 183, 279, 201}},         {13, "HDG", {202, 116, 285, 140}},
    {14, "NAV1 DME", {126, 221, 177, 240}},   {15, "MIN", {237, 204, 279, 221}},
    {16, "NAV2 DME", {318, 221, 367, 240}},
};

struct Diff {
  // The starting bounds are inverted so that the first differing pixel sets all four. With a count
  // of 0 they mean nothing, so check the count before using them.
  int count = 0;
  int x0 = 10000, y0 = 10000, x1 = -1, y1 = -1;
};

// Compares all four channels, inside `within` only. Both pictures must cover that box, as `at`
// checks nothing.
Diff difference(const Rgba8Image& a, const Rgba8Image& b, const Box& within = {0, 0, 417, 365}) {
  Diff d;
  for (int y = within.y0; y <= within.y1; ++y)
    for (int x = within.x0; x <= within.x1; ++x)
      if (!(at(a, x, y) == at(b, x, y))) {
        ++d.count;
        d.x0 = std::min(d.x0, x), d.x1 = std::max(d.x1, x);
        d.y0 = std::min(d.y0, y), d.y1 = std::max(d.y1, y);
      }
  return d;
}

int tip_column(const Frame& frame, int pointer, const Box& scale) {
  Rgba8Image with = render(frame);
  // The same frame without this pointer: what differs between the two pictures is what the pointer
  // itself draws.
  Rgba8Image without = render(only(frame, [&](const FrameElement& e) { return e.index != pointer; }));
  Diff d = difference(with, without, scale);
  EXPECT_GT(d.count, 0);
  EXPECT_EQ(d.y0, 148);
  EXPECT_EQ(d.y1, 154);
  // Nine columns, so there is a true middle one: 144 to 152 gives (144 + 152) / 2 = 148. Had
  // nothing been drawn, the result would be (10000 - 1) / 2 = 4999, which no case expects.
  EXPECT_EQ(d.x1 - d.x0, 8);
  return (d.x0 + d.x1) / 2;
}

// The second scale is the first moved 191 columns to the right, the same distance as between the
// expected tips, 148 and 339.
const Box kCdi1Scale{96, 130, 200, 162}, kCdi2Scale{287, 130, 391, 162};

}  // namespace

TEST(module_render, power_off_covers_the_display_in_near_black_and_leaves_knobs_and_switch) {
  const Frame& frame = frame_with_power(false);
  Rgba8Image img = render(frame);
  for (int y = 34; y <= 272; ++y)
    for (int x = 94; x <= 398; ++x) ASSERT_EQ(at(img, x, y), (Pixel{8, 8, 8, 255})) << x << "," << y;

  /* outside the cover only the faceplate and the switch are drawn */
  Rgba8Image faceplate = render(only(frame, [](const FrameElement& e) { return e.index == 1; }));
  Rgba8Image with_switch =
      render(only(frame, [](const FrameElement& e) { return e.index == 1 || e.index == kPowerSwitch; }));
  // Above, below and to the left of the covered rectangle the full picture must equal the
  // faceplate with the switch, so no readout or pointer shows past the cover.
  Diff outside = difference(img, with_switch, {0, 0, 417, 33});
  EXPECT_EQ(outside.count, 0);
  EXPECT_EQ(difference(img, with_switch, {0, 273, 417, 365}).count, 0);
  EXPECT_EQ(difference(img, with_switch, {0, 0, 93, 365}).count, 0);
  // The difference between these two pictures is the switch alone, and its bounds must stay within
  // the given rectangle. The count comes first because the bounds are meaningless without a
  // difference.
  Diff lens = difference(with_switch, faceplate);
  EXPECT_GT(lens.count, 0);
  EXPECT_GE(lens.x0, 339);
  EXPECT_LE(lens.x1, 374);
  EXPECT_GE(lens.y0, 325);
  EXPECT_LE(lens.y1, 353);
  EXPECT_EQ(at(img, 42, 37).a, 255); /* the COM1 knob */
}

TEST(module_render, every_readout_lies_inside_its_window_and_nowhere_else) {
  struct State {
    const char* name;
    std::vector<std::pair<uint32_t, double>> values;
  };
  const State states[] = {
      {"default flight state", {}},
      {"widest digits",
       {{23, 0x1888},
        {617, 0x1888},
        {24, 0x1888},
        {872, 0x1888},
        {870, 0x1888},
        {871, 0x1888},
        {27, 0x1888},
        {873, 0x1888},
        {81, 888},
        {832, 888 / 1.9438},
        {374, 888},
        {31, 888},
        {35, 888}}},
      {"narrowest digits",
       {{23, 0x1111},
        {617, 0x1111},
        {24, 0x1111},
        {872, 0x1111},
        {870, 0x1111},
        {871, 0x1111},
        {27, 0x1111},
        {873, 0x1111},
        {81, 111},
        {832, 111 / 1.9438},
        {374, 111},
        {31, 111},
        {35, 111}}},
      {"held at 999 and 0", {{832, 1e6}, {374, -5}, {31, 1e9}, {35, 999.4}, {81, 0}}},
  };
  bench::VariableStore& vars = bench_once().session.host().variables();
  for (const State& state : states) {
    SCOPED_TRACE(state.name);
    // Taken before the power variable is set as well, so the restore below brings that back too
    // and each state starts from the same values.
    bench::VariableStore saved = vars;
    for (auto [id, value] : state.values) vars.set(id, value);
    // A copy, so the frame keeps this state's readouts while the variables go back to their old
    // values.
    Frame frame = frame_with_power(true);
    vars = saved;
    // Everything but the text: the common ground against which each readout is measured.
    Rgba8Image bare =
        render(only(frame, [](const FrameElement& e) { return e.kind != bench::ElementKind::string; }));
    for (const Window& w : kWindows) {
      SCOPED_TRACE(w.name);
      const FrameElement& e = frame.elements.at(w.element - 1);
      ASSERT_EQ(e.kind, bench::ElementKind::string);
      ASSERT_FALSE(e.text.empty());
      // Adds a single readout to the bare picture, so the difference is its ink alone and a stray
      // pixel is blamed on the right one.
      Rgba8Image one = render(only(frame, [&](const FrameElement& x) {
        return x.kind != bench::ElementKind::string || x.index == w.element;
      }));
      Diff d = difference(one, bare);
      ASSERT_GT(d.count, 0) << e.text;
      // The box is a rectangle, so if it holds both corners of the bounds it holds every pixel
      // between them.
      EXPECT_TRUE(w.box.holds(d.x0, d.y0) && w.box.holds(d.x1, d.y1))
          << "'" << e.text << "' inks x " << d.x0 << "-" << d.x1 << ", y " << d.y0 << "-" << d.y1;
    }
    /* and all thirteen together change nothing outside the windows */
    Rgba8Image full = render(frame);
    for (int y = 0; y < 366; ++y)
      for (int x = 0; x < 418; ++x)
        if (!(at(full, x, y) == at(bare, x, y))) {
          // A pixel may lie in any window here; which readout belongs to which window was settled
          // in the loop above.
          bool inside = std::any_of(std::begin(kWindows), std::end(kWindows),
                                    [&](const Window& w) { return w.box.holds(x, y); });
          ASSERT_TRUE(inside) << x << "," << y;
        }
  }
}

TEST(module_render, pointer_tips_sit_on_the_centre_lines_at_zero_and_at_the_rounded_offsets_elsewhere) {
  struct Case {
    double value;
    int tip1, tip2;
  };
  // The offsets mirror around the centre and are the same on both scales: 127 moves the tip 45
  // columns (148 to 193, 339 to 384) and 100 moves it 36.
  const Case cases[] = {{0, 148, 339}, {127, 193, 384}, {-127, 103, 294}, {100, 184, 375}, {-100, 112, 303}};
  bench::VariableStore& vars = bench_once().session.host().variables();
  bench::VariableStore saved = vars;
  // The loop uses EXPECT only: an ASSERT that returned early would skip the restore at the end and
  // leave the pointers displaced for later tests.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    vars.set(kCdi1Var, c.value);
    vars.set(kCdi2Var, c.value);
    const Frame& frame = frame_with_power(true);
    EXPECT_EQ(tip_column(frame, kCdi1, kCdi1Scale), c.tip1);
    EXPECT_EQ(tip_column(frame, kCdi2, kCdi2Scale), c.tip2);
  }
  vars = saved;
}

TEST(module_render, a_pointer_without_signal_leaves_its_scale_as_the_faceplate_draws_it) {
  bench::VariableStore& vars = bench_once().session.host().variables();
  bench::VariableStore saved = vars;
  // The pointer's own value is 0, which would put it at the centre of its scale, so its absence
  // can only come from the missing signal and not from a position outside the compared box.
  vars.set(kNav1Signal, 0);
  vars.set(kCdi1Var, 0);
  Frame frame = frame_with_power(true);
  vars = saved;
  EXPECT_TRUE(frame.elements.at(kCdi1 - 1).hidden);
  Rgba8Image img = render(frame);
  Rgba8Image faceplate = render(only(frame, [](const FrameElement& e) { return e.index == 1; }));
  EXPECT_EQ(difference(img, faceplate, kCdi1Scale).count, 0);
  EXPECT_GT(difference(img, faceplate, kCdi2Scale).count, 0); /* the other pointer still shows */
  (void)kNav2Signal;
}

TEST(module_render, the_margins_stay_undrawn_and_a_picture_survives_png) {
  const Frame& frame = frame_with_power(true);
  Rgba8Image img = render(frame);
  ASSERT_EQ(img.rgba.size(), 418u * 366u * 4u);
  Rgba8Image faceplate = render(only(frame, [](const FrameElement& e) { return e.index == 1; }));
  int undrawn = 0;
  for (int y = 0; y < 366; ++y)
    for (int x = 0; x < 418; ++x) {
      // Equality in both directions: no element paints where the faceplate is transparent, and
      // none makes an opaque pixel of it transparent.
      bool a = at(img, x, y).a == 0, b = at(faceplate, x, y).a == 0;
      ASSERT_EQ(a, b) << x << "," << y;
      undrawn += a;
    }
  // The sum is 1568, and a border one pixel wide has 1564 because its corners would be counted
  // twice; so more than such a border must be transparent.
  EXPECT_GT(undrawn, 2 * 418 + 2 * 366); /* the outline at least */
  for (int x = 0; x < 418; ++x) EXPECT_EQ(at(img, x, 0).a, 0);
  // The picture has transparent pixels, so the round trip also shows that alpha is kept.
  EXPECT_EQ(bench::decode_png(bench::encode_png(img)).rgba, img.rgba);
}

TEST(module_render, warm_module_frames_and_renders_allocate_nothing) {
  // Brings the module to its running state before counting, so that what it allocates on first use
  // is left out.
  frame_with_power(true);
  bench::Host& host = bench_once().session.host();
  Rgba8Image picture;
  // This form of `render` fills a picture the caller keeps. The first call gives the buffer its
  // size outside the count, and the later ones can reuse it.
  bench_once().renderer.render(host.frame(), picture);

  long before = allocation_count();
  for (int i = 0; i < 20; ++i) host.run_frame();
  EXPECT_EQ(allocation_count() - before, 0) << "module frames";

  // Read again, because the check above may itself have allocated.
  before = allocation_count();
  for (int i = 0; i < 20; ++i) bench_once().renderer.render(host.frame(), picture);
  EXPECT_EQ(allocation_count() - before, 0) << "renders";
}
