/*
** The simulator's screen at one resolution: each window it opens at start placed
** and sized as the window keys say (window_size= as fractions of the screen, else
** the design size against the first window's spanning the screen's width, times
** window_size_ratio; window_pos= over position=), in zorder order. Where the keys
** leave a rule open, the layout says which choice it made, once. Pure.
*/
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "bench/base/result.h"
#include "bench/panelcfg/panel_cfg.h"

namespace bench::panelcfg {

inline constexpr int kDefaultScreenWidth = 1024, kDefaultScreenHeight = 768;
/* the largest screen drawn: 64 MB of pixels */
inline constexpr int kMaxScreenUnits = 4096;

struct ScreenWindow {
  int number = 0;
  int x = 0, y = 0, w = 0, h = 0; /* on the screen; w, h 0: no size, not drawn */
  bool shown = false;             /* opened at start, or asked for */
  bool hidden_at_start = false;
  int zorder = 0;
};

struct ScreenLayout {
  int width = 0, height = 0;
  std::vector<ScreenWindow> windows; /* in drawing order, the last on top */
  std::vector<Diagnostic> notes;     /* the choices made where no rule is written, once each */
};

/* "1024,768" or "1024x768": a screen size, or why it is none. */
Result<std::pair<int, int>> parse_screen_size(std::string_view text);

/* The windows of a resolved panel on a screen of width × height; `show` opens the
   windows of those numbers that start hidden. */
ScreenLayout layout_screen(const Panel& panel, int width, int height, const std::set<int>& show);

/* The window as it stands on the screen: its size that of `at`, each gauge's box
   scaled into it, so a view drawn of it draws Morvaltine straight at screen size. */
Window window_on_screen(const Window& window, const ScreenWindow& at);

/* The topmost shown window under a screen point, and the point in it. */
struct ScreenPoint {
  const ScreenWindow* window = nullptr;
  int x = 0, y = 0;
};
std::optional<ScreenPoint> screen_point(const ScreenLayout& layout, int x, int y);

}  // namespace bench::panelcfg
