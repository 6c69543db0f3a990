/*
** morvaltine-perf: the cost of one module frame against the bare formatting it
** does, of rendering against copying a frame, and of PNG encoding; then checks
** that neither a frame nor a render allocates once warm.
*/
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <new>
#include <string>
#include <tuple>
#include <vector>

#include "bench/base/allocation_counter.h"
#include "bench/base/error.h"
#include "bench/core/frame_json.h"
#include "bench/core/live_session.h"
#include "bench/core/panel_driver.h"
#include "bench/core/session.h"
#include "bench/load/module_file.h"
#include "bench/panelcfg/panel_cfg.h"
#include "bench/panelcfg/panel_json.h"
#include "bench/panelview/compose.h"
#include "bench/panelview/screen_view.h"
#include "bench/perf/preview_attack.h"
#include "bench/render/png.h"
#include "bench/render/renderer.h"
#include "host/platform.h"

namespace {

struct World {
  bench::Session session;
  bench::Renderer renderer;
  bench::Rgba8Image picture;

  explicit World(const std::string& module) : session(module), renderer(session.module().bitmaps()) {
    session.host().run_frame();
    renderer.render(session.host().frame(), picture);
  }
};

World* world = nullptr;

void module_frame(benchmark::State& state) {
  bench::Host& host = world->session.host();
  for (auto _ : state) {
    host.run_frame();
    benchmark::DoNotOptimize(host.frame().elements.data());
  }
}

/* What the thirteen text callbacks of a frame do, with nothing around it: eight
   frequencies formatted, parsed, narrowed and printed again, five readouts printed,
   through the conversions of `C`. */
template <typename C>
void formatting_floor(benchmark::State& state) {
  uint32_t bcd[8] = {0x1825, 0x2150, 0x1050, 0x1390, 0x2485, 0x1910, 0x1570, 0x0820};
  double readouts[5] = {61.7, 275.0, 12.3, 6.0, 35.2};
  char scratch[16];
  char text[8][8];
  char readout[5][8];
  for (auto _ : state) {
    for (int i = 0; i < 8; ++i) {
      benchmark::DoNotOptimize(bcd[i]);
      uint32_t v = bcd[i];
      C::digits(scratch, int((v >> 12) & 0xF), int((v >> 8) & 0xF), int((v >> 4) & 0xF), int(v & 0xF));
      float mhz = C::narrow(C::parse(scratch));
      C::format(text[i], sizeof text[i], "%.2f", static_cast<double>(mhz));
    }
    for (int i = 0; i < 5; ++i) {
      benchmark::DoNotOptimize(readouts[i]);
      C::format(readout[i], sizeof readout[i], "%03.0f", static_cast<double>(C::narrow(readouts[i])));
    }
    benchmark::DoNotOptimize(text);
    benchmark::DoNotOptimize(readout);
    benchmark::ClobberMemory();
  }
}

/* The module's own platform calls: a frame against them is what the rest of the
   frame costs, the formatting being the module's either way. */
struct ModuleConversions {
  static void digits(char* out, int a, int b, int c, int d) {
    platform_format_unbounded(out, "1%d%d.%d%d", a, b, c, d);
  }
  static double parse(const char* text) { return platform_parse_double(text); }
  static float narrow(double v) { return platform_narrow(v); }
  static void format(char* out, uint32_t size, const char* format, double v) {
    platform_format_double(out, size, format, v);
  }
};

/* The C library's: what the frame's goal is set against, so that the module's
   formatting counts in the frame's figure. */
struct LibcConversions {
  static void digits(char* out, int a, int b, int c, int d) { std::sprintf(out, "1%d%d.%d%d", a, b, c, d); }
  static double parse(const char* text) { return std::strtod(text, nullptr); }
  static float narrow(double v) { return static_cast<float>(v); }
  static void format(char* out, uint32_t size, const char* format, double v) {
    std::snprintf(out, size, format, v);
  }
};

void module_floor(benchmark::State& state) { formatting_floor<ModuleConversions>(state); }
void module_libc_floor(benchmark::State& state) { formatting_floor<LibcConversions>(state); }

void render(benchmark::State& state) {
  const bench::Frame& frame = world->session.host().frame();
  for (auto _ : state) {
    world->renderer.render(frame, world->picture);
    benchmark::DoNotOptimize(world->picture.rgba.data());
    benchmark::ClobberMemory();
  }
}

/* What the page does each frame: the module's frame, then the render. Its figure is
   what the WebAssembly build is held against (bench/perf/web_perf.mjs). */
void frame_and_render(benchmark::State& state) {
  bench::Host& host = world->session.host();
  for (auto _ : state) {
    host.run_frame();
    world->renderer.render(host.frame(), world->picture);
    benchmark::DoNotOptimize(world->picture.rgba.data());
    benchmark::ClobberMemory();
  }
}

/* What the panel view does each frame: the module's frame and render, then what
   changed of the picture scaled into its box of a 1024 x 768 window (1.5 times)
   and composed over the background. */
void panel_window(benchmark::State& state) {
  bench::panelcfg::Panel panel = bench::panelcfg::parse_panel(
      "[Window Titles]\nWindow00=Main\n[Window00]\nsize_mm=1024,768\n"
      "gauge00=Other!Airspeed, 20, 20, 200, 200\ngauge01=Morvaltine!Morvaltine, 300, 200, 627, 549\n");
  bench::panelcfg::resolve(panel, {});
  bench::Rgba8Image background{1024, 768, std::vector<uint8_t>(size_t(1024) * 768 * 4)};
  for (size_t i = 0; i < background.rgba.size(); ++i)
    background.rgba[i] = static_cast<uint8_t>(i % 4 == 3 ? 255 : i / 4096);
  bench::panelcfg::WindowView view(panel.windows.at(0), &background);
  bench::Host& host = world->session.host();
  bool odd = false;
  for (auto _ : state) {
    /* the heading turns a degree each frame: one readout to scale and compose */
    world->session.variables().set(81, (odd = !odd) ? 276 : 275);
    host.run_frame();
    world->renderer.render(host.frame(), world->picture);
    benchmark::DoNotOptimize(view.draw(world->picture).rgba.data());
    benchmark::ClobberMemory();
  }
}

/* The same window when the whole picture changes (the power switched each frame). */
void panel_window_whole(benchmark::State& state) {
  bench::panelcfg::Panel panel = bench::panelcfg::parse_panel(
      "[Window Titles]\nWindow00=Main\n[Window00]\nsize_mm=1024,768\n"
      "gauge00=Morvaltine!Morvaltine, 300, 200, 627, 549\n");
  bench::panelcfg::resolve(panel, {});
  bench::panelcfg::WindowView view(panel.windows.at(0), nullptr);
  bench::Host& host = world->session.host();
  for (auto _ : state) {
    host.click(355, 340); /* the ON/OFF switch */
    host.run_frame();
    world->renderer.render(host.frame(), world->picture);
    benchmark::DoNotOptimize(view.draw(world->picture).rgba.data());
    benchmark::ClobberMemory();
  }
  if (state.iterations() % 2 == 1) host.click(355, 340); /* leave it on */
  host.run_frame();
}

/* The simulator's screen at 1024 x 768: five windows, 40 other gauges drawn from
   their own pictures (eight in each, 64 x 64 each), Morvaltine live in the first. */
void panel_screen(benchmark::State& state) {
  std::string text = "[Window Titles]\n";
  for (int w = 0; w < 5; ++w) text += "Window0" + std::to_string(w) + "=W" + std::to_string(w) + "\n";
  bench::panelcfg::PanelLookups lookups;
  bench::panelcfg::GaugeImages pictures;
  for (int w = 0; w < 5; ++w) {
    text += "[Window0" + std::to_string(w) + "]\n";
    text +=
        w == 0 ? "size_mm=1024,768\nposition=0\n" : "size_mm=300,240\nposition=" + std::to_string(w) + "\n";
    int n = 0;
    if (w == 0) text += "gauge" + std::to_string(n++) + "=Morvaltine!Morvaltine, 300, 200, 418, 366\n";
    for (int g = 0; g < 8; ++g) {
      const std::string name = "G" + std::to_string(w) + std::to_string(g);
      text += "gauge" + std::to_string(n++) + "=Other!" + name + ", " + std::to_string(10 + 70 * (g % 4)) +
              ", " + std::to_string(10 + 80 * (g / 4)) + "\n";
      bench::Rgba8Image picture{64, 64, std::vector<uint8_t>(64 * 64 * 4)};
      for (size_t i = 0; i < picture.rgba.size(); ++i)
        picture.rgba[i] = static_cast<uint8_t>(i % 4 == 3 ? (i / 256 % 3 ? 255 : 0) : i * 7);
      const std::string key = bench::panelcfg::picture_key("Other", name);
      pictures[key] = std::move(picture);
      lookups.pictures[key] = bench::panelcfg::PictureInfo{true, 64, 64, "BITMAP 0x0001", ""};
    }
  }
  lookups.gauges["Other"] = bench::panelcfg::GaugeSearch{"Other.gau", {}};
  bench::panelcfg::Panel panel = bench::panelcfg::parse_panel(text);
  bench::panelcfg::resolve(panel, lookups);
  bench::panelcfg::ScreenLayout layout = bench::panelcfg::layout_screen(panel, 1024, 768, {});
  bench::panelcfg::ScreenView view(panel, layout, nullptr, &pictures);
  bench::Host& host = world->session.host();
  bool odd = false;
  for (auto _ : state) {
    world->session.variables().set(81, (odd = !odd) ? 276 : 275);
    host.run_frame();
    world->renderer.render(host.frame(), world->picture);
    benchmark::DoNotOptimize(view.draw(world->picture).rgba.data());
    benchmark::ClobberMemory();
  }
}

/* A 1 MiB panel.cfg built to be costly: every window full of overlapping gauges
   whose file is missing, then lines of near-miss keys, dot forms and duplicates. */
const std::string& hostile_panel() {
  static const std::string text = [] {
    constexpr size_t kSize = size_t(1) << 20;
    std::string t = "[Window Titles]\r\n";
    for (int w = 0; w <= bench::panelcfg::kMaxWindow; ++w) t += "Window" + std::to_string(w) + "=W\r\n";
    for (int w = 0; t.size() < kSize * 2 / 3 && w <= bench::panelcfg::kMaxWindow; ++w) {
      t += "[Window" + std::to_string(w) + "]\r\nsize_mm=100,100\r\n";
      for (int g = 0; g <= bench::panelcfg::kMaxGaugeNumber; ++g)
        t += "gauge" + std::to_string(g) + "=Gone!A," + std::to_string(g % 7) + ",1,50,50\r\n";
    }
    t += "[Window63]\r\n";
    for (int i = 0; t.size() < kSize - 64; ++i)
      t += i % 3 == 0   ? "window_sizX=1,1\r\n"
           : i % 3 == 1 ? "guage" + std::to_string(i % 1000) + "=Gone.A,0,0\r\n"
                        : "gauge1=Gone!A,0,0\r\n";
    return t;
  }();
  return text;
}

/* A 1 MiB panel.cfg of [Strings]: a quarter of names of 500 bytes each, the rest
   gauge lines that each use them, as a panel tool writes names it shares. */
const std::string& strings_panel() {
  static const std::string text = [] {
    constexpr size_t kSize = size_t(1) << 20;
    constexpr int kNames = 512;
    std::string t = "[Strings]\r\n";
    for (int n = 0; n < kNames; ++n)
      t += "\"s" + std::to_string(n) + "\"=" + std::string(500, static_cast<char>('a' + n % 26)) + "\r\n";
    t += "[Window Titles]\r\n";
    for (int w = 0; w <= bench::panelcfg::kMaxWindow; ++w) t += "Window" + std::to_string(w) + "=W\r\n";
    for (int w = 0; t.size() < kSize - 64 && w <= bench::panelcfg::kMaxWindow; ++w) {
      t += "[Window" + std::to_string(w) + "]\r\nsize_mm=100,100\r\n";
      for (int g = 0; t.size() < kSize - 64 && g <= bench::panelcfg::kMaxGaugeNumber; ++g)
        t += "gauge" + std::to_string(g) + "=%s" + std::to_string(g % kNames) + "%!A,0,0\r\n";
    }
    return t;
  }();
  return text;
}

/* The panel JSON of `text`, less the reading of files: parse, resolve, the JSON text. */
size_t check_panel_text(const std::string& text) {
  bench::panelcfg::Panel panel = bench::panelcfg::parse_panel(text);
  bench::panelcfg::PanelLookups lookups;
  for (const std::string& file : bench::panelcfg::gauge_files_wanted(panel))
    lookups.gauges[file] = {"",
                            {"Gauges/" + file + ".gau", "Gauges/" + file + ".cab", "Gauges/" + file + "/"}};
  lookups.module_gauges = {"Morvaltine"};
  lookups.module_known = true;
  bench::panelcfg::resolve(panel, lookups);
  return bench::panelcfg::panel_json_text(panel, "panel.cfg").size();
}

void panel_check_hostile(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(check_panel_text(hostile_panel()));
}

void panel_check_strings(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(check_panel_text(strings_panel()));
}

/* The peak resident size of `morvaltine-bench panel FILE --json` over `text`, in
   MB; -1 when it cannot be run. */
double panel_command_mb(const std::string& bench_path, const std::string& text) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("morvaltine-perf-" + std::to_string(getpid()));
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  const std::string cfg = (dir / "panel.cfg").string();
  if (std::FILE* f = std::fopen(cfg.c_str(), "wb")) {
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  double mb = -1;
  /* what is printed so far leaves now: the child's freopen would write it out again */
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    if (std::freopen("/dev/null", "w", stdout) == nullptr) _exit(127);
    execl(bench_path.c_str(), bench_path.c_str(), "panel", cfg.c_str(), "--json",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  if (pid > 0 && wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status) && WEXITSTATUS(status) <= 1)
    mb = static_cast<double>(usage.ru_maxrss) / 1024.0;
  std::filesystem::remove_all(dir, ec);
  return mb;
}

/* What both back ends of the page do each frame while nobody touches the panel: the
   gauge's frame, then the page's state taken and found unchanged. Nothing past the
   module's frame should cost anything here. */
void driver_idle_tick(benchmark::State& state) {
  const std::string module = world->session.module().path();
  bench::PanelDriver driver([module] { return std::make_unique<bench::Session>(module); }, {module, {}});
  for (int i = 0; i < 10; ++i) {
    driver.advance(); /* past the first frames, which switch the display on */
    driver.publish();
  }
  for (auto _ : state) {
    driver.tick({});
    benchmark::DoNotOptimize(driver.publish());
  }
}

void frame_copy(benchmark::State& state) {
  std::vector<uint8_t> from = world->picture.rgba, to(from.size());
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size());
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
}

void png_encode(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(bench::encode_png(world->picture).size());
}

/* Keeps the fastest repetition of each benchmark, in nanoseconds per iteration. */
class Collector : public benchmark::ConsoleReporter {
 public:
  Collector() : ConsoleReporter(isatty(fileno(stdout)) ? OO_Defaults : OO_Tabular) {}
  std::map<std::string, double> fastest_ns;
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "min")
        fastest_ns[run.run_name.function_name] = run.GetAdjustedRealTime() * scale(run.time_unit);
  }

 private:
  static double scale(benchmark::TimeUnit unit) {
    switch (unit) {
      case benchmark::kSecond: return 1e9;
      case benchmark::kMillisecond: return 1e6;
      case benchmark::kMicrosecond: return 1e3;
      default: return 1.0;
    }
  }
};

/* Allocations over a run of warm frames and renders. */
long allocations_during(int count, void (*step)()) {
  long before = allocation_count();
  for (int i = 0; i < count; ++i) step();
  return allocation_count() - before;
}

double rss_mb() {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (f == nullptr) return -1;
  char line[256];
  double mb = -1;
  while (std::fgets(line, sizeof line, f) != nullptr)
    if (std::strncmp(line, "VmRSS:", 6) == 0) mb = std::atof(line + 6) / 1024.0;
  std::fclose(f);
  return mb;
}

/* A long preview session: presses and releases on a knob area, as the panel thread
   applies them; what it keeps must not grow with their number. */
void long_live_session(bench::Session& session) {
  constexpr int kPresses = 100000;
  bench::LiveSession live(session);
  const bench::PanelEvent press = bench::Press{25, 22}, release = bench::Release{};
  double before = rss_mb();
  for (int i = 0; i < kPresses; ++i) {
    live.tick({&press, 1});
    live.tick({&release, 1});
  }
  std::printf(
      "live session after %d presses: %zu key events, %zu model lines, %zu log entries kept; RSS %+.1f MB\n",
      kPresses, live.frame().key_events.size(), session.log.size(), live.log().size(), rss_mb() - before);
}

/* One frame of the shipped .gau through the Windows bench under Wine, as the native
   bench runs it (a request and its reply over the frame source protocol), in
   microseconds: `run` of 30001 frames against `run` of 1, the best of three each so
   that Wine's start-up cancels out (it varies by a tenth of a second from run to run,
   which over 3000 frames was as much as the frames themselves on a busy machine).
   Negative when it cannot be measured. */
double gau_frame_us(const std::string& bench, const std::string& gau) {
  namespace fs = std::filesystem;
  if (!fs::exists(gau) || std::system("command -v wine >/dev/null 2>&1") != 0) return -1;
  const fs::path dir = fs::temp_directory_path() / ("morvaltine-perf-" + std::to_string(getpid()));
  fs::create_directories(dir);
  constexpr int kFrames = 30000;
  auto best = [&](int frames) {
    const std::string scenario = (dir / ("f" + std::to_string(frames) + ".scn")).string();
    if (FILE* f = std::fopen(scenario.c_str(), "w")) {
      std::fprintf(f, "frame %d\n", frames);
      std::fclose(f);
    }
    const std::string command = bench + " --module " + gau + " run " + scenario + " >/dev/null 2>&1";
    double fastest = -1;
    for (int i = 0; i < 3; ++i) {
      auto start = std::chrono::steady_clock::now();
      if (std::system(command.c_str()) != 0) return -1.0;
      double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (fastest < 0 || s < fastest) fastest = s;
    }
    return fastest;
  };
  const double one = best(1), many = best(kFrames + 1);
  fs::remove_all(dir);
  if (one < 0 || many < 0) return -1;
  return std::max(0.0, many - one) / kFrames * 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    World w(bench::default_module_path(argv[0]));
    world = &w;

    /* Many short repetitions in random order, compared by their fastest: a busy
       machine slows some repetitions of each, seldom all of them. */
    auto fastest = [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); };
    using Body = void (*)(benchmark::State&);
    const std::pair<const char*, Body> paired[] = {
        {"module_frame", module_frame},           {"module_floor", module_floor},
        {"module_libc_floor", module_libc_floor}, {"render", render},
        {"frame_and_render", frame_and_render},   {"panel_window", panel_window},
        {"panel_screen", panel_screen},           {"frame_copy", frame_copy},
        {"driver_idle_tick", driver_idle_tick}};
    for (auto [name, body] : paired)
      benchmark::RegisterBenchmark(name, body)
          ->Repetitions(30)
          ->MinTime(0.02)
          ->ComputeStatistics("min", fastest);
    benchmark::RegisterBenchmark("panel_window_whole", panel_window_whole)
        ->Repetitions(3)
        ->MinTime(0.1)
        ->ComputeStatistics("min", fastest);
    benchmark::RegisterBenchmark("panel_check_hostile", panel_check_hostile)
        ->Repetitions(3)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond)
        ->ComputeStatistics("min", fastest);
    benchmark::RegisterBenchmark("panel_check_strings", panel_check_strings)
        ->Repetitions(3)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond)
        ->ComputeStatistics("min", fastest);
    benchmark::RegisterBenchmark("png_encode", png_encode)
        ->Repetitions(3)
        ->MinTime(0.1)
        ->ComputeStatistics("min", fastest);

    std::vector<char*> args(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true",
                aggregates = "--benchmark_report_aggregates_only=true";
    args.insert(args.begin() + 1, {interleave.data(), aggregates.data()});
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 2;

    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::Shutdown();

    long frame_allocs = allocations_during(100, [] { world->session.host().run_frame(); });
    long render_allocs = allocations_during(
        100, [] { world->renderer.render(world->session.host().frame(), world->picture); });
    std::printf("allocations in 100 warm frames: %ld, in 100 warm renders: %ld\n", frame_allocs,
                render_allocs);
    const int status = frame_allocs == 0 && render_allocs == 0 ? 0 : 1;

    auto& m = collector.fastest_ns;
    const std::string bench_path =
        (std::filesystem::path(bench::default_module_path(argv[0])).parent_path() / "morvaltine-bench")
            .string();
    for (const auto& [name, what, text] : {std::tuple{"panel_check_hostile", "hostile", &hostile_panel()},
                                           std::tuple{"panel_check_strings", "[Strings]", &strings_panel()}})
      if (m.count(name)) {
        const double mb = panel_command_mb(bench_path, *text);
        std::printf("panel check, 1 MiB %s file: %.0f ms, %s MB (goal: under 2000 ms and 256 MB)\n", what,
                    m[name] / 1e6, mb < 0 ? "not measured" : std::to_string(int(mb + 0.5)).c_str());
      }
    if (!m.count("module_frame") || !m.count("module_floor") || !m.count("module_libc_floor") ||
        !m.count("render") || !m.count("frame_copy")) {
      std::fprintf(stderr, "morvaltine-perf: a benchmark was filtered out; no ratios\n");
      return 1;
    }
    std::printf("module frame: %.2fx the C library's formatting floor (goal: at most 1.20x)\n",
                m["module_frame"] / m["module_libc_floor"]);
    std::printf("module frame: %.2fx its own formatting (what the rest of the frame costs)\n",
                m["module_frame"] / m["module_floor"]);
    std::printf("render: %.2fx a frame copy\n", m["render"] / m["frame_copy"]);
    if (m.count("frame_and_render")) std::printf("frame and render: %.0f ns\n", m["frame_and_render"]);
    /* the panel view's frame may cost at most three times the gauge's alone */
    if (m.count("panel_window") && m.count("frame_and_render"))
      std::printf("panel window: %.0f \xC2\xB5s (%.2fx frame and render)\n", m["panel_window"] / 1000.0,
                  m["panel_window"] / m["frame_and_render"]);
    if (m.count("panel_screen") && m.count("panel_window"))
      std::printf("panel screen: %.0f \xC2\xB5s (%.2fx panel window)\n", m["panel_screen"] / 1000.0,
                  m["panel_screen"] / m["panel_window"]);
    if (m.count("driver_idle_tick"))
      std::printf("driver idle tick: %.2f \xC2\xB5s (%.2fx a module frame)\n", m["driver_idle_tick"] / 1000.0,
                  m["driver_idle_tick"] / m["module_frame"]);
    if (m.count("panel_window_whole"))
      std::printf("panel window, whole gauge changed: %.0f \xC2\xB5s\n", m["panel_window_whole"] / 1000.0);

    long_live_session(w.session);
    std::string bench =
        (std::filesystem::path(bench::default_module_path(argv[0])).parent_path() / "morvaltine-bench")
            .string();
    /* a page that nobody has open must cost next to nothing: at most 0.5 % */
    double idle = bench::perf::preview_idle_percent(bench, std::chrono::seconds(4), 3);
    if (idle < 0)
      std::printf("preview idle: not measured (cannot run %s serve)\n", bench.c_str());
    else
      std::printf("preview idle: %.2f%% of a core (the quietest of three 4 s windows; goal at most 0.3%%)\n",
                  idle);
    double attacked = bench::perf::preview_rss_under_attack_mb(bench);
    if (attacked < 0)
      std::printf("preview RSS under attack: not measured (cannot run %s serve)\n", bench.c_str());
    else
      std::printf("preview RSS under attack: %.0f MB\n", attacked);
    double page = bench::perf::preview_page_seconds_with_idle_connections(bench, 1000);
    if (page < 0)
      std::printf("preview GET / with 1000 idle connections: not measured\n");
    else
      std::printf("preview GET / with 1000 idle connections: %.3f s\n", page);
    /* a long scenario step runs in slices: the server stops within 1 s */
    double stop = bench::perf::preview_stop_seconds_during_heavy_steps(bench);
    if (stop < 0)
      std::printf("preview SIGTERM during heavy steps: not measured\n");
    else
      std::printf("preview SIGTERM during heavy steps: %.3f s\n", stop);
    /* the .gau's frame under Wine: at most 200 us */
    const std::string gau =
        (std::filesystem::path(bench).parent_path() / ".." / ".." / "win32" / "bin" / "Morvaltine.gau")
            .lexically_normal()
            .string();
    double gau_us = gau_frame_us(bench, gau);
    if (gau_us < 0)
      std::printf(".gau frame under Wine: not measured (needs wine and %s: make win32)\n", gau.c_str());
    else
      std::printf(".gau frame under Wine: %.0f \xC2\xB5s (goal at most 200 \xC2\xB5s)\n", gau_us);
    return status;
  } catch (const bench::BenchError& e) {
    std::fprintf(stderr, "morvaltine-perf: %s\n", e.what());
    return e.exit_status();
  }
}
