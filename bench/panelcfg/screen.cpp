/*
** Windows placed on the screen from their keys; the choices the keys leave open
** are made once here and said as notes.
*/
#include "bench/panelcfg/screen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "bench/panelcfg/text.h"

namespace bench::panelcfg {

namespace {

// Works out where each window of a panel stands on a screen of a given size, and which window lies
// under a point. layout_screen reads the window keys as lists of numbers and settles size before
// place, because a place by cell depends on the size. Unreadable size and place keys fall back to
// another rule and leave a note. The windows are then sorted by zorder, and screen_point relies on
// that order when it searches from the last one back. window_on_screen scales a window's gauges to
// the size found, and distortion uses it to quote the drawn size.
const Setting* find_setting(const Window& w, std::string_view key) {
  const Setting* found = nullptr;
  for (const Setting& s : w.settings)
    if (s.key == key) found = &s; /* the last one given, as for any key */
  return found;
}

/* "0.5, 0.25": one or more numbers separated by commas */
std::vector<double> numbers(std::string_view text) {
  // All or nothing: one bad item gives an empty list, so callers need only test the count. Empty
  // text, "1,", "1;2" and "inf" all give none.
  std::vector<double> out;
  // strtod needs a terminating null, which a string_view does not promise, so it reads from a
  // copy.
  std::string s(text);
  const char* p = s.c_str();
  for (;;) {
    while (*p == ' ' || *p == '\t') ++p;
    char* end = nullptr;
    double v = std::strtod(p, &end);
    if (end == p || !std::isfinite(v)) return {};
    out.push_back(v);
    p = end;
    while (*p == ' ' || *p == '\t') ++p;
    if (*p == 0) return out;
    if (*p != ',') return {};
    ++p;
  }
}

// Pads to two digits: 3 gives Window03, 12 gives Window12.
std::string name(int number) {
  return "Window" + std::string(number < 10 ? "0" : "") + std::to_string(number);
}

/* a change of shape past this is a warning, as for a gauge line's own size */
constexpr double kShapeTolerance = 0.02;

// The clamp comes before the rounding, so a huge key value still fits an int. Halves round away
// from zero: 2.5 gives 3, -2.5 gives -3.
int clamp_units(double v) { return static_cast<int>(std::lround(std::clamp(v, -1e6, 1e6))); }

}  // namespace

Result<std::pair<int, int>> parse_screen_size(std::string_view text) {
  // With x turned into a comma, both spellings go through numbers(): "1024x768" becomes "1024,768"
  // and gives 1024 and 768.
  std::string s(text);
  for (char& c : s)
    if (c == 'x' || c == 'X') c = ',';
  std::vector<double> v = numbers(s);
  // The floor comparisons refuse fractions such as 1024.5, and the range is tested before the
  // casts to int.
  if (v.size() != 2 || v[0] != std::floor(v[0]) || v[1] != std::floor(v[1]) || v[0] < 1 || v[1] < 1 ||
      v[0] > kMaxScreenUnits || v[1] > kMaxScreenUnits)
    return fail("'" + std::string(text) + "' is not a screen size W,H from 1 to " +
                std::to_string(kMaxScreenUnits));
  return std::pair{static_cast<int>(v[0]), static_cast<int>(v[1])};
}

namespace {

/* A window whose screen size changes its shape changes Morvaltine's with it: a
   warning at the first Morvaltine line, naming the size it is drawn at. */
void distortion(const Window& w, const ScreenWindow& at, int width, int height,
                std::vector<Diagnostic>& out) {
  // The screen shape divided by the design shape, less one. A 640 x 480 window shown at 1280 x 720
  // gives 1280 * 480 / (720 * 640) - 1 = 0.33, so 33 % wider. The caller must pass a window with a
  // design width and a size on the screen, as both are divisors.
  const double change = (double(at.w) * w.height) / (double(at.h) * w.width) - 1.0;
  if (std::fabs(change) <= kShapeTolerance) return;
  // The scaled copy keeps the gauges in their order, so index i below names the same gauge in w
  // and in on.
  const Window on = window_on_screen(w, at);
  for (size_t i = 0; i < w.gauges.size(); ++i) {
    const GaugeLine& g = w.gauges[i];
    if (!g.morvaltine || g.box_w <= 0 || g.box_h <= 0) continue;
    char pct[32];
    std::snprintf(pct, sizeof pct, "%.0f", std::fabs(change) * 100.0);
    out.push_back(diagnostic(g.line, "window-distorts",
                             cat({printable_text(g.key),
                                  ": Morvaltine's ",
                                  std::to_string(g.box_w),
                                  " x ",
                                  std::to_string(g.box_h),
                                  " is drawn ",
                                  std::to_string(on.gauges[i].box_w),
                                  " x ",
                                  std::to_string(on.gauges[i].box_h),
                                  " on a ",
                                  std::to_string(width),
                                  " x ",
                                  std::to_string(height),
                                  " screen: ",
                                  name(w.number),
                                  " is ",
                                  std::to_string(at.w),
                                  " x ",
                                  std::to_string(at.h),
                                  " there, ",
                                  pct,
                                  " % ",
                                  change > 0 ? "wider" : "narrower",
                                  " in shape than its design size ",
                                  std::to_string(w.width),
                                  " x ",
                                  std::to_string(w.height)})));
    // One warning a window is enough, since the same change of shape applies to all its gauges.
    return;
  }
}

}  // namespace

ScreenLayout layout_screen(const Panel& panel, int width, int height, const std::set<int>& show) {
  ScreenLayout layout;
  layout.width = width;
  layout.height = height;
  std::set<std::string> said;
  // The key names the kind of choice, so the first window to meet it supplies the line and later
  // ones are silent. Distortion warnings bypass this and can appear for several windows.
  auto note = [&](int line, const std::string& key, std::string text) {
    if (said.insert(key).second) layout.notes.push_back(diagnostic(line, "screen-choice", std::move(text)));
  };

  /* the window whose design width spans the screen: the first by number with a size;
     a window the simulator never creates (after a gap, untitled) is not on the screen */
  const Window* first = nullptr;
  for (const Window& w : panel.windows)
    if (w.line != 0 && w.created && w.width > 0 && !first) first = &w;

  for (const Window& w : panel.windows) {
    if (w.line == 0 || !w.created) continue;
    ScreenWindow at;
    at.number = w.number;
    const Setting* visible = find_setting(w, "visible");
    // A lone number equal to 0 hides the window; an absent or unreadable value leaves it shown.
    at.hidden_at_start = visible && numbers(visible->value) == std::vector<double>{0};
    at.shown = !at.hidden_at_start || show.count(w.number) != 0;
    if (const Setting* z = find_setting(w, "zorder")) {
      std::vector<double> v = numbers(z->value);
      // An unreadable zorder leaves the default 0 without a note.
      if (v.size() == 1) at.zorder = clamp_units(v[0]);
    }

    /* the size */
    double w_px = 0, h_px = 0;
    bool sized = false;
    if (const Setting* size = find_setting(w, "window_size")) {
      std::vector<double> v = numbers(size->value);
      // Fractions of each side on its own: 0.5,0.25 on a 1024 x 768 screen gives 512 x 192. Zero
      // or negative fractions count as unreadable.
      if (v.size() == 2 && v[0] > 0 && v[1] > 0) {
        w_px = v[0] * width;
        h_px = v[1] * height;
        sized = true;
      } else {
        note(size->line, "window_size",
             "window_size= is not two fractions of the screen: the bench sizes " + name(w.number) +
                 " by its design size instead");
      }
    }
    // Reached too when window_size= was given but unreadable. A window with a design width that
    // got this far also qualifies as first, so first is set here.
    if (!sized && w.width > 0 && first) {
      double ratio = 1;
      const Setting* r = find_setting(w, "window_size_ratio");
      if (!r) r = find_setting(w, "windowsize_ratio"); /* the later documentation's spelling */
      if (r) {
        std::vector<double> v = numbers(r->value);
        if (v.size() == 1 && v[0] > 0)
          ratio = v[0];
        else
          note(r->line, "window_size_ratio",
               "window_size_ratio= is not a positive number: the bench takes 1");
      }
      // Height takes the same scale as width, which keeps the design shape. With a first window
      // 640 wide on a 1024 screen and a ratio of 0.5, the scale is 0.8 and a 320 x 240 window
      // becomes 256 x 192.
      const double scale = static_cast<double>(width) / first->width * ratio;
      w_px = w.width * scale;
      h_px = w.height * scale;
      sized = true;
      if (&w != first)
        note(w.line, "first",
             "the window whose design width spans the screen is taken to be the first by number, " +
                 name(first->number) + "; the others are sized against it");
    }
    // A window without a design width stays at 0 x 0, even with a readable window_size=, and so is
    // not drawn. Otherwise each side is held between 1 and kMaxScreenUnits, because rounding a
    // tiny side to 0 would turn it into "no size".
    if (sized && w.width > 0) {
      at.w = std::max(1, clamp_units(std::min(w_px, double(kMaxScreenUnits))));
      at.h = std::max(1, clamp_units(std::min(h_px, double(kMaxScreenUnits))));
    }

    if (at.w > 0) distortion(w, at, width, height, layout.notes);

    /* the place */
    bool placed = false;
    if (const Setting* pos = find_setting(w, "window_pos")) {
      std::vector<double> v = numbers(pos->value);
      if (v.size() == 2) {
        // Negative fractions are taken as they are: -0.25 on a 1024 screen puts the left edge at
        // -256.
        at.x = clamp_units(v[0] * width);
        at.y = clamp_units(v[1] * height);
        placed = true;
      } else {
        note(pos->line, "window_pos",
             "window_pos= is not two fractions of the screen: the bench places " + name(w.number) +
                 " by position= instead");
      }
    }
    if (!placed) {
      // Stays 7 without a note when position= is absent; the note below is for a value that cannot
      // be used.
      int cell = 7;
      if (const Setting* p = find_setting(w, "position")) {
        std::vector<double> v = numbers(p->value);
        if (v.size() == 1 && v[0] >= 0 && v[0] <= 8 && v[0] == std::floor(v[0]))
          cell = static_cast<int>(v[0]);
        else
          note(p->line, "position",
               "position= is not a cell from 0 to 8: the bench takes 7, the lower centre");
      }
      // Cells run left to right, then down. Cell 7 is column 1, row 2: a 640 x 480 window on a
      // 1024 x 768 screen goes to x = (1024 - 640) / 2 = 192, y = 768 - 480 = 288. A window larger
      // than the screen gets negative coordinates here.
      const int col = cell % 3, row = cell / 3;
      at.x = col == 0 ? 0 : col == 1 ? (width - at.w) / 2 : width - at.w;
      at.y = row == 0 ? 0 : row == 1 ? (height - at.h) / 2 : height - at.h;
    }
    if (at.shown && at.w > 0 &&
        (at.x < 0 || at.y < 0 || int64_t{at.x} + at.w > width || int64_t{at.y} + at.h > height))
      note(w.line, "edge",
           name(w.number) +
               " reaches past the screen's edge: the bench draws it where its keys put it, cut off");
    // Hidden and sizeless windows are kept in the list too, so a reader of it must test shown and
    // w, as screen_point does.
    layout.windows.push_back(at);
  }

  /* zorder: higher on top; equal ones by number, the later on top */
  std::stable_sort(layout.windows.begin(), layout.windows.end(),
                   [](const ScreenWindow& a, const ScreenWindow& b) { return a.zorder < b.zorder; });
  // Must follow the sort, which brings windows of equal zorder together so that neighbours can be
  // compared.
  for (size_t i = 1; i < layout.windows.size(); ++i)
    if (layout.windows[i].zorder == layout.windows[i - 1].zorder && layout.windows[i].shown &&
        layout.windows[i - 1].shown) {
      const Window* w = panel.window(layout.windows[i].number);
      note(w ? w->line : 0, "zorder",
           "windows of the same zorder (none given counts as 0) are drawn in number order, the later one on "
           "top");
      break;
    }
  // Notes were gathered window by window; this puts them in the order of the file's lines.
  std::sort(layout.notes.begin(), layout.notes.end(),
            [](const Diagnostic& a, const Diagnostic& b) { return a.line < b.line; });
  return layout;
}

Window window_on_screen(const Window& window, const ScreenWindow& at) {
  Window out = window;
  out.width = at.w;
  out.height = at.h;
  // Without a design size there is no scale to divide out, so the gauges keep their design boxes.
  if (window.width <= 0 || window.height <= 0) return out;
  const double sx = static_cast<double>(at.w) / window.width, sy = static_cast<double>(at.h) / window.height;
  for (GaugeLine& g : out.gauges) {
    const int x0 = clamp_units(g.x * sx), y0 = clamp_units(g.y * sy);
    // Both edges are scaled and rounded, and the size is their difference, so boxes that touch in
    // the design still touch on the screen. At a scale of 1.5, a box from 1 to 2 becomes 2 to 3
    // and its neighbour starts at 3; rounding the width 1.5 by itself would give 2 and overlap it.
    const int x1 = clamp_units((double(g.x) + g.box_w) * sx), y1 = clamp_units((double(g.y) + g.box_h) * sy);
    g.x = x0;
    g.y = y0;
    // A box with a size keeps at least one unit when scaled down; one without stays at 0.
    g.box_w = g.box_w > 0 ? std::max(1, x1 - x0) : 0;
    g.box_h = g.box_h > 0 ? std::max(1, y1 - y0) : 0;
  }
  return out;
}

// Searches from the back, where the topmost window is. Right and bottom edges are exclusive: a
// window at x 100 with width 50 covers 100 to 149. The result points into layout.windows, so it
// holds only while that layout lives and its list is unchanged.
std::optional<ScreenPoint> screen_point(const ScreenLayout& layout, int x, int y) {
  for (auto it = layout.windows.rbegin(); it != layout.windows.rend(); ++it) {
    if (!it->shown || it->w <= 0) continue;
    if (x >= it->x && y >= it->y && int64_t{x} < int64_t{it->x} + it->w &&
        int64_t{y} < int64_t{it->y} + it->h)
      return ScreenPoint{&*it, x - it->x, y - it->y};
  }
  return std::nullopt;
}

}  // namespace bench::panelcfg
