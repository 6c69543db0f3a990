/*
** What a parsed panel means once its files are known: each window's design size
** and bitmap, each gauge's box, and what is wrong with them (sizes, clipping,
** overlaps, Morvaltine's aspect, gauges not installed, names not in the module).
*/
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

#include "bench/base/gauge_shape.h"
#include "bench/base/strings.h"
#include "bench/panelcfg/panel_cfg.h"
#include "bench/panelcfg/text.h"
#include "bench/panelcfg/vc_sheet.h"

namespace bench::panelcfg {

namespace {

/* A size that changes Morvaltine's aspect by more than this is a warning. */
constexpr double kAspectTolerance = 0.02;
/* Other gauges' own sizes are unknown to the bench: shown as a square marker. */
constexpr int kUnknownGaugeSize = 48;
/* Panel tools round sizes: a gauge this many pixels past the right or bottom edge
   is no slip. */
constexpr int64_t kRoundingOverhang = 3;
/* at most this many overlapped gauges are named per gauge; the rest are counted */
constexpr size_t kOverlapsNamed = 3;

// The number is padded to two digits, as section names are written: 7 gives "Window07", 12 gives
// "Window12".
std::string name_of(const Window& w, const char* kind) {
  return std::string(kind) + (w.number < 10 ? "0" : "") + std::to_string(w.number);
}

std::string join(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& s : items) out += (out.empty() ? "" : ", ") + printable_text(s);
  return out;
}

// Halves go up: 2.5 gives 3.
int rounded(double v) { return static_cast<int>(std::floor(v + 0.5)); }

std::string plural(size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Settles the background first, since the size may have to come from the bitmap. A window left
// without a size gets no edge checks for its gauges in resolve_gauge().
void resolve_window(Window& w, const PanelLookups& lookups, std::vector<Diagnostic>& out) {
  const std::string name = name_of(w, "Window");
  BitmapInfo bitmap;
  // The 1024 bitmap wins when both are named; bitmaps_wanted() makes the same choice, so the name
  // looked up here is one it asked for.
  const std::string& drawn = w.file_1024.empty() ? w.file : w.file_1024;
  const int drawn_line = w.file_1024.empty() ? w.file_line : w.file_1024_line;
  if (!drawn.empty()) {
    auto it = lookups.bitmaps.find(drawn);
    if (it != lookups.bitmaps.end()) bitmap = it->second;
    if (bitmap.path.empty())
      out.push_back(diagnostic(drawn_line, "bitmap-missing",
                               cat({"bitmap ", printable_text(drawn),
                                    " not found in the panel's folder: the window has no background"})));
    else if (!bitmap.error.empty())
      out.push_back(diagnostic(
          drawn_line, "bitmap-unreadable",
          cat({"cannot read bitmap ", printable_text(drawn), ": ", printable_text(bitmap.error)})));
    else {
      w.background = drawn;
      w.bitmap_path = bitmap.path;
    }
  }
  // True just when the bitmap was found and read, so the branches below may use its width and
  // height.
  const bool have_bitmap = !w.background.empty();
  if (w.size_mm.size() == 2) {
    w.width = w.size_mm[0];
    w.height = w.size_mm[1];
  } else if (w.size_mm.size() == 1 && have_bitmap) {
    w.width = w.size_mm[0];
    // The height keeps the bitmap's aspect: a width of 500 with a 1024 x 768 bitmap gives 375. At
    // least 1, so that a very flat bitmap does not round to no height.
    w.height = std::max(1, rounded(double(w.size_mm[0]) * bitmap.height / bitmap.width));
  } else if (w.size_mm.size() == 1 && drawn.empty()) {
    // Said only when no bitmap is named. If one is named but missing or unreadable, its own
    // diagnostic above already explains why there is no size.
    out.push_back(
        diagnostic(w.size_line, "window-no-size",
                   cat({"size_mm gives a width only, and without a bitmap there is no aspect to keep: ", name,
                        " has no height"})));
  } else if (have_bitmap) {
    w.width = bitmap.width;
    w.height = bitmap.height;
  } else if (drawn.empty()) {
    out.push_back(diagnostic(w.line, "window-no-size",
                             cat({"[", name, "] has neither size_mm= nor a bitmap: it has no size"})));
  }
  // The message is made before the size is cleared, since it quotes the numbers. With 0 x 0 the
  // window counts as having no size: its gauges skip the edge checks and gauge_point() finds
  // nothing in it.
  if (w.width > kMaxDesignUnits || w.height > kMaxDesignUnits) {
    out.push_back(diagnostic(w.size_line ? w.size_line : w.line, "window-too-large",
                             cat({name, " is ", std::to_string(w.width), " x ", std::to_string(w.height),
                                  ": the bench draws windows up to ", std::to_string(kMaxDesignUnits),
                                  " units a side, and not this one"})));
    w.width = w.height = 0;
  }
}

/* Each gauge file's lines, for one diagnostic of a missing file at its first. */
struct FileLines {
  int first = 0;
  size_t others = 0;
};
using Named = std::map<std::string, FileLines>;

// Three lines naming one file leave `others` at 2, which gives " (2 other lines name it too)"; a
// file named once adds nothing.
std::string other_lines(const FileLines& f) {
  return f.others == 0 ? "" : " (" + plural(f.others, "other line names", "other lines name") + " it too)";
}

/* the files and reasons a gauge-picture-unreadable note has been given for */
using SaidBoxes = std::set<std::string>;

// Works in an order that matters: a box from the line's own numbers, then the lookups, where a
// picture may replace that box and make the size known, and last the window's edges, which need
// the final box. `named` must already hold the file of every gauge passed in.
void resolve_gauge(GaugeLine& g, const Window& w, const PanelLookups& lookups, const Named& named,
                   SaidBoxes& boxes, std::vector<Diagnostic>& out) {
  const std::string key = printable_text(g.key);
  // A width that is written as 0; a gauge with no width given is not invisible. The height plays
  // no part.
  const bool invisible = g.w == 0;
  if (invisible) {
    g.size_known = true;
    g.box_w = g.box_h = 0;
  } else if (g.morvaltine) {
    g.size_known = true;
    g.box_w = g.w.value_or(kPanelWidth);
    // A height on the line is taken as it is; a width alone brings the height that keeps the
    // shape; with neither, the panel's own height.
    g.box_h = g.h ? *g.h : g.w ? gauge_height_for_width(*g.w) : kPanelHeight;
    if (g.w && g.h) {
      // The line's aspect over Morvaltine's own, less 1, so the sign tells wider from narrower:
      // its own height with a width 10 % larger gives 0.10, reported as "10.0 % wider".
      double change = (double(*g.w) * kPanelHeight) / (double(*g.h) * kPanelWidth) - 1.0;
      if (std::fabs(change) > kAspectTolerance) {
        char pct[32];
        std::snprintf(pct, sizeof pct, "%.1f", std::fabs(change) * 100.0);
        out.push_back(diagnostic(
            g.line, "gauge-stretched",
            cat({key, ": ", std::to_string(*g.w), " x ", std::to_string(*g.h), " makes Morvaltine ", pct,
                 " % ", (change > 0 ? "wider" : "narrower"), " than its own ", std::to_string(kPanelWidth),
                 " x ", std::to_string(kPanelHeight)})));
      }
    }
  } else if (g.w && g.h) {
    g.size_known = true;
    g.box_w = *g.w;
    g.box_h = *g.h;
  } else {
    // Only a marker to draw: size_known is not set here, and unless a picture below supplies a
    // size, the edge and overlap checks pass this gauge by rather than judge a guessed box.
    g.box_w = g.w.value_or(kUnknownGaugeSize);
    g.box_h = g.box_w;
  }
  // Without the module's own list of gauges there is nothing to compare with, so a name is not
  // questioned.
  if (g.morvaltine && lookups.module_known) {
    bool offered = std::any_of(lookups.module_gauges.begin(), lookups.module_gauges.end(),
                               [&](const std::string& n) { return equal_nocase(n, g.gauge); });
    if (!offered)
      out.push_back(diagnostic(g.line, "module-gauge",
                               cat({key, ": the module has no gauge ", printable_text(g.gauge), "; it has ",
                                    join(lookups.module_gauges)})));
  }
  // A file the lookups say nothing about is not reported as missing; it was simply not looked for.
  if (auto it = lookups.gauges.find(g.file); it != lookups.gauges.end()) {
    g.found = it->second.found;
    g.tried = it->second.tried;
    /* a gauge of size 0 is not drawn, so it has no picture to read or to miss */
    auto picture = lookups.pictures.find(picture_key(g.file, g.gauge));
    if (!g.morvaltine && !invisible && !g.found.empty() && picture != lookups.pictures.end()) {
      g.picture = picture->second;
      const PictureInfo& p = picture->second;
      // A width and height both on the line outrank the picture's size, and the box set above
      // stays.
      if (p.own && !(g.w && g.h)) {
        /* its own size, or a width alone in its own shape */
        g.size_known = true;
        g.box_w = g.w.value_or(p.width);
        // A width of 100 with a picture of 200 x 300 gives a height of 150.
        g.box_h = g.w ? std::max(1, rounded(double(*g.w) * p.height / p.width)) : p.height;
      } else if (!p.own && boxes.insert(picture_key(g.file, "") + p.reason).second) {
        /* once for a file and a reason: the other lines of that file say the same */
        out.push_back(diagnostic(g.line, "gauge-picture-unreadable",
                                 key + ": " + printable_text(g.file) + "!" + printable_text(g.gauge) +
                                     " is drawn as a box: " + printable_text(p.reason)));
      }
    }
    const FileLines& lines = named.at(g.file);
    // Reported at the first line resolve() met with this file; the rest are only counted in the
    // message, so a missing file used forty times gives one diagnostic.
    if (g.found.empty() && lines.first == g.line) {
      if (g.morvaltine)
        out.push_back(diagnostic(
            g.line, "module-not-installed",
            cat({key, ": ", printable_text(g.file), " is not installed where the simulator looks (",
                 join(g.tried.all()), "); the bench runs the module it was given", other_lines(lines)})));
      else
        out.push_back(diagnostic(g.line, "gauge-file-missing",
                                 cat({key, ": gauge file ", printable_text(g.file), " not found; tried ",
                                      join(g.tried.all()), other_lines(lines)})));
    }
  }
  if (g.size_known && !invisible && w.width > 0 && w.height > 0) {
    // In 64 bits, because a position and a size from the file may add up to more than an int
    // holds. Both are one past the last pixel, so an x1 of 0 means no column is inside.
    const int64_t x1 = int64_t{g.x} + g.box_w, y1 = int64_t{g.y} + g.box_h;
    const std::string window = name_of(w, w.vcockpit ? "VCockpit" : "Window") + " (" +
                               std::to_string(w.width) + " x " + std::to_string(w.height) + ")";
    // The order of the tests gives a gauge at most one of these: wholly outside first, then
    // starting left of or above the window, and only then past the right or bottom edge. In a
    // window 640 wide, a gauge that ends at 643 passes and one that ends at 644 "reaches 4 past
    // the edge".
    if (x1 <= 0 || y1 <= 0 || g.x >= w.width || g.y >= w.height)
      out.push_back(diagnostic(g.line, "gauge-outside",
                               cat({key, " lies wholly outside ", window, ": it is never seen"})));
    else if (g.x < 0 || g.y < 0)
      /* a zoom or crop window: the middle of a larger gauge, on purpose */
      out.push_back(
          diagnostic(g.line, "gauge-cropped",
                     cat({key, " starts at ", std::to_string(g.x), ", ", std::to_string(g.y), ", outside ",
                          window, ": the window shows the part of it inside, a crop"})));
    else if (x1 > int64_t{w.width} + kRoundingOverhang || y1 > int64_t{w.height} + kRoundingOverhang)
      out.push_back(diagnostic(g.line, "gauge-clipped",
                               cat({key, " reaches ", std::to_string(std::max(x1 - w.width, y1 - w.height)),
                                    " past the edge of ", window, ": the part outside is clipped"})));
  }
}

/* Each gauge drawn over earlier ones: the first few named, the rest counted, so
   that the output grows with the lines, not with their pairs. A window holds at
   most a thousand gauge lines, so the pairs are bounded. */
void overlaps(const Window& w, std::vector<Diagnostic>& out) {
  for (size_t i = 0; i < w.gauges.size(); ++i) {
    const GaugeLine& a = w.gauges[i];
    if (!a.size_known || a.box_w == 0) continue;
    std::string named;
    size_t count = 0;
    // Looks only at earlier gauges, so a pair is reported once, on the later line, which is the
    // one drawn on top.
    for (size_t j = 0; j < i; ++j) {
      const GaugeLine& b = w.gauges[j];
      // Boxes of guessed size and gauges of width 0 cover nothing that could be judged.
      if (!b.size_known || b.box_w == 0) continue;
      // Boxes that only touch are apart: one at 0 with width 100 and one starting at 100 do not
      // overlap. 64 bits again, for the sums.
      bool apart = int64_t{a.x} + a.box_w <= b.x || int64_t{b.x} + b.box_w <= a.x ||
                   int64_t{a.y} + a.box_h <= b.y || int64_t{b.y} + b.box_h <= a.y;
      if (apart) continue;
      // The count goes on past the named ones: five overlapped gauges give three names "and 2
      // more".
      if (count++ < kOverlapsNamed)
        named +=
            (named.empty() ? "" : ", ") + printable_text(b.key) + " (line " + std::to_string(b.line) + ")";
    }
    if (count == 0) continue;
    const std::string more =
        count > kOverlapsNamed ? " and " + std::to_string(count - kOverlapsNamed) + " more" : "";
    out.push_back(diagnostic(a.line, "gauge-overlap",
                             cat({printable_text(a.key), " overlaps ", named, more, "; it is drawn over ",
                                  (count == 1 ? "it" : "them")})));
  }
}

/* The dot form's fix-it, where the file the ! form names is there. `out` is in
   line order (as parse_panel leaves it). */
void dot_forms(const Window& w, const PanelLookups& lookups, std::vector<Diagnostic>& out) {
  for (const DotForm& d : w.dot_forms) {
    auto it = lookups.gauges.find(d.file);
    if (it == lookups.gauges.end() || it->second.found.empty()) continue;
    // A binary search, so `out` must still be sorted by line. This step changes diagnostics in
    // place and adds none, which keeps the order for the next dot form.
    auto [from, to] = std::equal_range(out.begin(), out.end(), Diagnostic{d.line}, ByLine{});
    for (auto diag = from; diag != to; ++diag)
      if (diag->code == "dot-form") {
        /* File!Gauge: the fixed line's first field */
        std::string_view names = std::string_view(d.fixed).substr(d.fixed.find('=') + 1);
        // From "gauge05=File!Gauge,10,20" this leaves "File!Gauge".
        names = trim(names.substr(0, names.find(',')));
        diag->message +=
            cat({"; ", printable_text(it->second.found), " is there: write ", printable_text(names)});
        diag->fix.push_back({d.line, d.fixed});
      }
  }
}

}  // namespace

// The names to look up before resolve(), each once and in the file's order. They are kept as
// written, because resolve_window() looks for the same spelling in the lookups; two spellings of
// one file are two names.
std::vector<std::string> bitmaps_wanted(const Panel& panel) {
  std::vector<std::string> names;
  std::set<std::string> seen;
  for (const Window& w : panel.windows) {
    const std::string& drawn = w.file_1024.empty() ? w.file : w.file_1024;
    if (!drawn.empty() && seen.insert(drawn).second) names.push_back(drawn);
  }
  return names;
}

// The files of dot forms are asked for too, though no gauge line has them: dot_forms() offers its
// fix-it only when the lookups found the file.
std::vector<std::string> gauge_files_wanted(const Panel& panel) {
  std::vector<std::string> names;
  std::set<std::string> seen;
  for (const auto* list : {&panel.windows, &panel.vcockpits})
    for (const Window& w : *list) {
      for (const GaugeLine& g : w.gauges)
        if (seen.insert(g.file).second) names.push_back(g.file);
      for (const DotForm& d : w.dot_forms)
        if (seen.insert(d.file).second) names.push_back(d.file);
    }
  return names;
}

// Adds to the panel's diagnostics and writes the results into its windows and gauges. It is meant
// to run once on a freshly parsed panel: a second run would append the same diagnostics again.
void resolve(Panel& panel, const PanelLookups& lookups) {
  std::vector<Diagnostic>& out = panel.diagnostics;
  Named named;
  SaidBoxes boxes;
  for (const auto* list : {&panel.windows, &panel.vcockpits})
    for (const Window& w : *list)
      for (const GaugeLine& g : w.gauges) {
        // A full pass over windows and sheets before anything is judged, so that the first line
        // with a missing file can already give the count of the others.
        auto [it, first] = named.emplace(g.file, FileLines{g.line, 0});
        if (!first) ++it->second.others;
      }
  // Must come before the loops below, which append diagnostics out of line order and would break
  // the search in dot_forms().
  for (const Window& w : panel.windows) dot_forms(w, lookups, out);
  for (Window& w : panel.windows) {
    // A window whose line is 0 gets no size, boxes or checks here, and default_window() does not
    // choose it either.
    if (w.line == 0) continue;
    resolve_window(w, lookups, out);
    for (GaugeLine& g : w.gauges) resolve_gauge(g, w, lookups, named, boxes, out);
    overlaps(w, out);
  }
  for (Window& v : panel.vcockpits) {
    // The sheet comes before its gauges, as a window does, because their edge checks read its
    // width and height.
    resolve_sheet(v, out);
    for (GaugeLine& g : v.gauges) resolve_gauge(g, v, lookups, named, boxes, out);
    overlaps(v, out);
  }
  // The diagnostics above were appended window by window; this puts them back in line order among
  // the parser's own.
  sort_by_line(out);
}

// Searches from the last gauge back, since a later one is drawn over an earlier one. Only
// Morvaltine gauges answer: another gauge lying on top does not hide the one below it.
std::optional<GaugePoint> gauge_point(const Window& window, int x, int y) {
  if (x < 0 || y < 0 || x >= window.width || y >= window.height) return std::nullopt;
  for (auto it = window.gauges.rbegin(); it != window.gauges.rend(); ++it) {
    const GaugeLine& g = *it;
    const int64_t dx = int64_t{x} - g.x, dy = int64_t{y} - g.y;
    if (!g.morvaltine || dx < 0 || dy < 0 || dx >= g.box_w || dy >= g.box_h) continue;
    // Maps the middle of the pixel, not its corner, to the panel's own units: in a box half the
    // panel's width, pixel 10 gives 21, and at full size each pixel gives itself. The result stays
    // below the panel's size, and the bounds test above has ruled out a box of 0, so the division
    // holds.
    return GaugePoint{g.line, static_cast<int>((2 * dx + 1) * kPanelWidth / (2 * int64_t{g.box_w})),
                      static_cast<int>((2 * dy + 1) * kPanelHeight / (2 * int64_t{g.box_h}))};
  }
  return std::nullopt;
}

// The key for lookups.pictures, the same for any ASCII case: "Clock.gau" and "Hour" give
// "clock.gau!hour". The casts matter, since tolower() is undefined for a negative char, which a
// byte of UTF-8 text may be.
std::string picture_key(std::string_view file, std::string_view gauge) {
  std::string key;
  for (char c : file) key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  key += '!';
  for (char c : gauge) key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return key;
}

// The first window with a Morvaltine gauge, else the first with a line of its own, else null. The
// pointer goes into panel.windows, so it lasts only until that list changes.
const Window* default_window(const Panel& panel) {
  for (const Window& w : panel.windows)
    for (const GaugeLine& g : w.gauges)
      if (g.morvaltine && w.line != 0) return &w;
  for (const Window& w : panel.windows)
    if (w.line != 0) return &w;
  return nullptr;
}

}  // namespace bench::panelcfg
