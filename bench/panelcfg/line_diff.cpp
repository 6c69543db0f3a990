/*
** Myers' O(ND) walk over the lines between the versions' common start and end:
** each round d keeps, per diagonal, the furthest point d edits reach; the rounds
** are kept to walk back along the path found.
*/
#include "bench/panelcfg/line_diff.h"

#include <cstdint>

namespace bench::panelcfg {

namespace {

/* rounds times diagonals kept, at most: 4 Mi positions (32 MB) for the walk back */
constexpr size_t kMostKept = size_t(4) << 20;

}  // namespace

std::vector<LineRun> changed_runs(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  size_t prefix = 0;
  while (prefix < a.size() && prefix < b.size() && a[prefix] == b[prefix]) ++prefix;
  size_t suffix = 0;
  while (suffix < a.size() - prefix && suffix < b.size() - prefix &&
         a[a.size() - 1 - suffix] == b[b.size() - 1 - suffix])
    ++suffix;
  const int64_t n = static_cast<int64_t>(a.size() - prefix - suffix),
                m = static_cast<int64_t>(b.size() - prefix - suffix);
  if (n == 0 && m == 0) return {};
  const LineRun whole{prefix, prefix + static_cast<size_t>(n), prefix, prefix + static_cast<size_t>(m)};
  if (n == 0 || m == 0) return {whole};
  auto same = [&](int64_t x, int64_t y) {
    return a[prefix + static_cast<size_t>(x)] == b[prefix + static_cast<size_t>(y)];
  };
  const int64_t most = n + m, width = 2 * most + 1;
  std::vector<int64_t> v(static_cast<size_t>(width) + 2, 0);
  std::vector<std::vector<int64_t>> rounds; /* v before each round */
  int64_t found = -1;
  for (int64_t d = 0; d <= most && found < 0; ++d) {
    if (static_cast<size_t>(d + 1) * static_cast<size_t>(width) > kMostKept) return {whole};
    rounds.push_back(v);
    for (int64_t k = -d; k <= d; k += 2) {
      auto at = [&](int64_t diagonal) -> int64_t& { return v[static_cast<size_t>(diagonal + most + 1)]; };
      int64_t x = (k == -d || (k != d && at(k - 1) < at(k + 1))) ? at(k + 1) : at(k - 1) + 1;
      int64_t y = x - k;
      while (x < n && y < m && same(x, y)) ++x, ++y;
      at(k) = x;
      if (x >= n && y >= m) {
        found = d;
        break;
      }
    }
  }
  if (found < 0) return {whole};
  /* back along the path: each round's step is one line removed or added */
  std::vector<LineRun> runs;
  int64_t x = n, y = m;
  for (int64_t d = found; d > 0; --d) {
    const std::vector<int64_t>& before = rounds[static_cast<size_t>(d)];
    auto at = [&](int64_t diagonal) { return before[static_cast<size_t>(diagonal + most + 1)]; };
    const int64_t k = x - y;
    const bool down = k == -d || (k != d && at(k - 1) < at(k + 1)); /* the step added a line */
    const int64_t pk = down ? k + 1 : k - 1, px = at(pk), py = px - pk;
    while (x > px && y > py) --x, --y; /* the common lines after the step */
    /* the step: b's line y - 1 added before a's line x, or a's line x - 1 removed */
    const LineRun step = down ? LineRun{prefix + static_cast<size_t>(x), prefix + static_cast<size_t>(x),
                                        prefix + static_cast<size_t>(y - 1), prefix + static_cast<size_t>(y)}
                              : LineRun{prefix + static_cast<size_t>(x - 1), prefix + static_cast<size_t>(x),
                                        prefix + static_cast<size_t>(y), prefix + static_cast<size_t>(y)};
    if (!runs.empty() && runs.back().a0 == step.a1 && runs.back().b0 == step.b1) {
      runs.back().a0 = step.a0;
      runs.back().b0 = step.b0;
    } else {
      runs.push_back(step);
    }
    x = px;
    y = py;
  }
  return {runs.rbegin(), runs.rend()};
}

}  // namespace bench::panelcfg
