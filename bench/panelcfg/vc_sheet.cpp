/*
** Virtual-cockpit sheets: their keys read, their sizes chosen where the file
** leaves them open, and the sheet as a window of its canvas size.
*/
#include "bench/panelcfg/vc_sheet.h"

#include <algorithm>
#include <array>

#include "bench/base/strings.h"
#include "bench/panelcfg/screen.h"
#include "bench/panelcfg/text.h"

namespace bench::panelcfg {

namespace {

/* The keys a virtual-cockpit section is documented to read, besides its gauge lines. */
constexpr std::string_view kSheetKeys[] = {"size_mm", "pixel_size", "texture", "background_color"};

// Shorter numbers are padded and longer ones kept: 3 gives "03", 12 gives "12", 123 stays.
std::string two_digits(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

const Setting* setting(const Window& v, std::string_view key) {
  for (const Setting& s : v.settings)
    if (s.key == key) return &s;
  return nullptr;
}

struct Size {
  int w = 0, h = 0;
  bool square = false; /* one value given */
};

/* "W,H" or "W" in whole numbers above 0; none when absent or unreadable. */
std::optional<Size> size_of(const Setting* s) {
  // Accepts null so that the result of setting() can be passed straight in, with an absent key
  // reading as no size.
  if (s == nullptr) return std::nullopt;
  std::vector<std::string_view> parts = split_commas(s->value);
  if (parts.empty() || parts.size() > 2) return std::nullopt;
  std::array<int, 2> v{};
  for (size_t i = 0; i < parts.size(); ++i) {
    auto n = parse_int(parts[i]);
    // One bad field refuses the whole value: "256,", "0,256" and "256,abc" all give none.
    if (!n || *n <= 0) return std::nullopt;
    v[i] = *n;
  }
  // "512" gives 512 x 512 with square set, so that resolve_sheet can say the height was assumed.
  return parts.size() == 1 ? Size{v[0], v[0], true} : Size{v[0], v[1], false};
}

// n & (n - 1) clears the lowest set bit: 512 & 511 is 0, while 768 & 767 leaves 512. Zero would
// pass that test, hence n > 0.
bool power_of_two(int n) { return n > 0 && (n & (n - 1)) == 0; }

std::string by(int w, int h) { return std::to_string(w) + " x " + std::to_string(h); }

}  // namespace

// Sheets and windows share one int: a sheet is kSheetTarget plus its number, so "vc02" gives
// kSheetTarget + 2. Plain window numbers are tried first.
std::optional<int> parse_target(std::string_view text) {
  if (auto n = parse_window_number(text)) return n;
  // The longer prefix must come first: with "vc" ahead, "vcockpit1" would leave "ockpit1", which
  // fails as digits.
  for (std::string_view prefix : {"vcockpit", "vc"})
    if (text.size() > prefix.size() && equal_nocase(text.substr(0, prefix.size()), prefix)) {
      std::string_view digits = text.substr(prefix.size());
      // The digits are checked here because parse_int would also take a sign and blanks.
      if (digits.size() > 3 ||
          !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
      auto n = parse_int(digits);
      return n ? std::optional<int>(kSheetTarget + *n) : std::nullopt;
    }
  return std::nullopt;
}

// The way back from parse_target's number to the section name: kSheetTarget + 1 gives VCockpit01.
std::string target_name(int target) {
  return is_sheet(target) ? "VCockpit" + two_digits(target - kSheetTarget) : "Window" + two_digits(target);
}

const Window* find_target(const Panel& panel, int target) {
  if (!is_sheet(target)) {
    const Window* w = panel.window(target);
    return w != nullptr && w->line != 0 ? w : nullptr;
  }
  // A sheet is found by its number and not by its place in the list; the pointer returned is into
  // panel.vcockpits.
  for (const Window& v : panel.vcockpits)
    if (kSheetTarget + v.number == target) return &v;
  return nullptr;
}

// Gives the canvas, so pixel_size comes before size_mm. The choice is made before the limit is
// tested: a pixel_size over kMaxDesignUnits leaves the size unset and does not fall back to
// size_mm.
Sheet sheet_of(const Window& v) {
  Sheet s;
  if (const Setting* t = setting(v, "texture")) s.texture = std::string(trim(t->value));
  const auto units = size_of(setting(v, "size_mm")), pixels = size_of(setting(v, "pixel_size"));
  if (const auto& canvas = pixels ? pixels : units;
      canvas && canvas->w <= kMaxDesignUnits && canvas->h <= kMaxDesignUnits) {
    s.width = canvas->w;
    s.height = canvas->h;
  }
  return s;
}

// Sets v's width and height to the units its gauge lines are written in, size_mm first, whereas
// sheet_of gives the texture's pixels. drawn_target needs both to scale one to the other.
void resolve_sheet(Window& v, std::vector<Diagnostic>& out) {
  const std::string name = target_name(kSheetTarget + v.number);
  // Cleared first, so the early returns below leave a sheet without a size, which drawn_target
  // hands back unscaled.
  v.width = v.height = 0;
  for (const Setting& s : v.settings)
    if (std::find(std::begin(kSheetKeys), std::end(kSheetKeys), s.key) == std::end(kSheetKeys))
      out.push_back(diagnostic(s.line, "vc-key",
                               cat({printable_text(s.key), "= in [", name,
                                    "]: not a key a virtual cockpit is documented to read; the bench "
                                    "passes over it"})));
  const Setting *mm = setting(v, "size_mm"), *px = setting(v, "pixel_size");
  const auto units = size_of(mm), pixels = size_of(px);
  // An absent key is no error; a key that is present but unreadable is reported, even when the
  // other one gives a size.
  for (const Setting* s : {mm, px})
    if (s != nullptr && !size_of(s))
      out.push_back(diagnostic(s->line, "vc-size",
                               cat({s->key, " takes W,H in whole numbers above 0, not '",
                                    printable_text(s->value), "': the simulator cannot read it as a size"})));
  // An unreadable colour leaves v.background_color as it was.
  if (const Setting* c = setting(v, "background_color")) {
    if (auto rgb = parse_rgb(c->value))
      v.background_color = rgb;
    else
      out.push_back(diagnostic(
          c->line, "background-color",
          cat({"background_color takes R,G,B from 0 to 255, not '", printable_text(c->value), "'"})));
  }
  if (!units && !pixels) {
    out.push_back(diagnostic(v.line, "vc-no-size",
                             cat({"[", name,
                                  "] has no readable size_mm= or pixel_size=: the bench has no size to draw "
                                  "its sheet at"})));
    return;
  }
  // Each falls back to the other, and the return above ensures that one exists. size_mm=1024,1024
  // with pixel_size=512,512 gives lines of 1024 and a canvas of 512.
  const Size lines = units ? *units : *pixels, canvas = pixels ? *pixels : *units;
  // Both sizes must fit, as one becomes v's size and the other the size drawn.
  if (std::max({lines.w, lines.h, canvas.w, canvas.h}) > kMaxDesignUnits) {
    out.push_back(diagnostic((px ? px : mm)->line, "window-too-large",
                             cat({name, " is ", by(canvas.w, canvas.h), ": the bench draws sheets up to ",
                                  std::to_string(kMaxDesignUnits), " pixels a side, and not this one"})));
    return;
  }
  v.width = lines.w;
  v.height = lines.h;
  /* what the documentation leaves open, and the bench's choice */
  std::vector<std::string> choices;
  if (lines.square) choices.push_back("size_mm gives a width only: the bench takes the sheet square");
  // These branches exclude one another: a key is missing, or both are given and differ. Equal
  // sizes need no remark.
  if (!pixels)
    choices.push_back("no pixel_size=: the bench draws the texture at size_mm, " + by(canvas.w, canvas.h) +
                      " pixels");
  else if (!units)
    choices.push_back("no size_mm=: the bench reads the gauge lines in the texture's pixels");
  else if (lines.w != canvas.w || lines.h != canvas.h)
    choices.push_back("the gauge lines' units (size_mm " + by(lines.w, lines.h) +
                      ") are scaled to the texture's " + by(canvas.w, canvas.h) + " pixels");
  // Tested on the canvas, the size of the texture, not on the gauge lines' units.
  if (!power_of_two(canvas.w) || !power_of_two(canvas.h))
    choices.push_back(by(canvas.w, canvas.h) +
                      " is not a power of two a side, as the textures of its time were: how the simulator "
                      "fits it is not documented");
  const Setting* texture = setting(v, "texture");
  if (texture == nullptr || trim(texture->value).empty())
    choices.push_back("no texture=: no part of the cockpit model is named to wear the sheet");
  std::string message =
      cat({"[", name, "]: drawn as ",
           texture && !trim(texture->value).empty() ? "texture " + printable_text(trim(texture->value))
                                                    : std::string("a texture sheet"),
           ", ", by(canvas.w, canvas.h), " pixels, ", std::to_string(v.gauges.size()),
           v.gauges.size() == 1 ? " gauge" : " gauges"});
  /* later simulators' HTML gauges have no picture the bench can draw */
  if (v.html_gauges > 0)
    message += cat({" and ", std::to_string(v.html_gauges), " HTML gauge", v.html_gauges == 1 ? "" : "s",
                    " of later simulators, not drawn"});
  for (const std::string& c : choices) message += "; " + c;
  // The choices go out as one diagnostic at the section's line, joined by semicolons, so a sheet
  // with a usable size gets a single summary.
  out.push_back(diagnostic(v.line, "vcockpit", std::move(message)));
}

// Call after resolve_sheet, which sets the width and height tested here. Ordinary windows and
// unsized sheets come back as plain copies. With lines of 1024 and a canvas of 512, a gauge at
// 100,200 that is 50 wide lands at 50,100 and is 25 wide.
Window drawn_target(const Window& section) {
  if (!section.vcockpit || section.width <= 0 || section.height <= 0) return section;
  const Sheet s = sheet_of(section);
  ScreenWindow at;
  at.number = section.number;
  at.w = s.width;
  at.h = s.height;
  return window_on_screen(section, at);
}

}  // namespace bench::panelcfg
