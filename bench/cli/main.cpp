/*
** morvaltine-bench: the gauge bench's command line.
*/
#include <CLI/CLI.hpp>
#include <filesystem>
#include <iostream>
#include <map>

#include "bench/base/error.h"
#include "bench/cli/commands.h"
#include "bench/cli/panel_command.h"
#include "bench/cli/panel_files.h"
#include "bench/core/call_record.h"
#include "bench/core/frame_source.h"
#include "bench/core/session.h"
#include "bench/load/module_file.h"

#if defined(MORVALTINE_HAVE_PICTURES)
#include "bench/panelview/compose.h"
#include "bench/panelview/screen_view.h"
#include "bench/render/golden.h"
#include "bench/render/pictures.h"
#include "bench/render/png.h"
#endif
#if defined(MORVALTINE_HAVE_SERVE)
#include "bench/cli/serve_command.h"
#endif
#if !defined(_WIN32)
#include "bench/cli/child_source.h"
#include "bench/cli/wine_source.h"
#endif

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif

namespace {

// Gives the commands their way to write a frame as PNG. In a build without pictures the function
// returned is empty, and a caller must test it before the call. The last argument leaves the
// overlay out; the render command passes its own flag instead.
bench::PngWriter png_writer() {
#if defined(MORVALTINE_HAVE_PICTURES)
  return
      [](bench::Session& session, const std::string& path) { bench::write_frame_png(session, path, false); };
#else
  return {};
#endif
}

// The frame is rendered at the moment of the check, so it shows the session as the scenario has
// left it by then. As with png_writer, a build without pictures returns an empty function.
bench::GoldenChecker golden_checker() {
#if defined(MORVALTINE_HAVE_PICTURES)
  return [](bench::Session& session, const std::string& path, bool update) {
    return bench::check_golden(path, bench::render_frame(session, false), update);
  };
#else
  return {};
#endif
}

bench::PanelPainter panel_painter() {
#if defined(MORVALTINE_HAVE_PICTURES)
  return [](const bench::PanelDrawing& drawing, bench::Session& session, const std::string& path) {
    const bench::Rgba8Image gauge = bench::render_frame(session, false);
    if (drawing.window) {
      std::optional<bench::Rgba8Image> background = drawing.background(*drawing.window);
      bench::panelcfg::WindowView view(*drawing.window, background ? &*background : nullptr,
                                       &drawing.pictures);
      bench::write_png(path, view.draw(gauge));
      return;
    }
    std::map<int, std::optional<bench::Rgba8Image>> backgrounds;
    auto background = [&](const bench::panelcfg::Window& w) -> const bench::Rgba8Image* {
      auto [it, fresh] = backgrounds.try_emplace(w.number);
      if (fresh) it->second = drawing.background(w);
      return it->second ? &*it->second : nullptr;
    };
    bench::panelcfg::ScreenView view(drawing.panel, *drawing.screen, background, &drawing.pictures);
    bench::write_png(path, view.draw(gauge));
  };
#else
  return {};
#endif
}

#if !defined(_WIN32)
/* render is built where the bench draws pictures */
bool render_parsed(const CLI::App& app) {
  for (const CLI::App* sub : app.get_subcommands())
    if (sub->get_name() == "render") return true;
  return false;
}
#endif

}  // namespace

int main(int argc, char** argv) {
#if defined(_WIN32)
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  /* the same bytes as the native bench: no CR before each newline */
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#endif
  CLI::App app{
      "morvaltine-bench: loads a gauge module, drives it as the simulator does, shows what it draws"};
  /* under Wine an absolute Unix path (/tmp/x.scn) would read as a /option */
  app.allow_windows_style_options(false);
  app.require_subcommand(1);
  /* an empty name is a slip of the shell ($UNSET), never a file or an address */
  const CLI::Validator non_empty(
      [](std::string& value) { return value.empty() ? std::string("must not be empty") : std::string(); }, "",
      "NON_EMPTY");
  std::string module = bench::default_module_path(argc > 0 ? argv[0] : "");
  app.add_option("--module", module, "the gauge module to load (default: the one built beside the bench)")
      ->check(non_empty);
  std::string x87_text;
  auto* x87_option = app.add_option("--x87", x87_text,
                                    "Windows bench, or a Windows module given to the native bench: run the "
                                    "module under this x87 precision (24, 53 or 64 bits) and "
                                    "rounding (nearest, down, up or zero; default 53,nearest)")
                         ->type_name("PRECISION[,ROUNDING]");
#if !defined(_WIN32)
  /* a Windows module (a PE file) runs in the Windows bench under Wine */
  bench::WineSourceOptions wine{"", argc > 0 ? argv[0] : ""};
  app.add_option(
         "--windows-bench", wine.windows_bench,
         "the Windows bench that runs a Windows module (.gau) under Wine (default: beside the module, "
         "or build/win32/bin)")
      ->check(non_empty);
#endif

  std::vector<std::string> sets, clicks;
  bench::FrameOptions frame;
  auto* frame_cmd = app.add_subcommand(
      "frame", "load the module, apply values, run a frame, deliver clicks, run a frame, print it");
  frame_cmd->add_option("--set", sets, "ID=VALUE: set a variable before the first frame")
      ->type_name("ID=VALUE");
  frame_cmd->add_option("--click", clicks, "X,Y[,right][,hold=N]: a press between the two frames")
      ->type_name("X,Y");
  frame_cmd->add_flag("--json", frame.json, "print JSON");
  frame_cmd->add_option("--png", frame.png, "write the frame as PNG")->check(non_empty);

  bench::RunOptions run;
  auto* run_cmd = app.add_subcommand("run", "run a scenario file");
  run_cmd->add_option("SCENARIO", run.scenario, "the scenario file")->required()->check(non_empty);
  run_cmd->add_flag("--json", run.json, "print each dump as one line of JSON");
  run_cmd->add_flag("--update", run.update, "expect png rewrites its golden picture instead of comparing");

  bool info_json = false;
  auto* info_cmd = app.add_subcommand("info", "what a panel builder needs to know of the module");
  info_cmd->add_flag("--json", info_json, "print JSON");

#if defined(MORVALTINE_HAVE_PICTURES)
  std::vector<std::string> render_sets;
  std::string render_png;
  bool overlay = false;
  auto* render_cmd = app.add_subcommand("render", "render one frame of the module to PNG");
  render_cmd->add_option("--png", render_png, "the PNG file to write")->required()->check(non_empty);
  render_cmd->add_option("--set", render_sets, "ID=VALUE: set a variable")->type_name("ID=VALUE");
  render_cmd->add_flag("--overlay", overlay, "outline every mouse area and text box with its number");
#endif

  std::string bitmaps_dir;
  auto* bitmaps_cmd = app.add_subcommand("bitmaps", "write every bitmap of the module as DIR/0xNNNN.bmp");
  bitmaps_cmd->add_option("DIR", bitmaps_dir, "the folder to write into")->required()->check(non_empty);

  bench::PanelOptions panel;
  std::vector<std::string> panel_sets, panel_clicks;
  auto* panel_cmd = app.add_subcommand(
      "panel", "check a panel.cfg, draw a window with the gauge live in it, place the gauge in a window");
  panel_cmd
      ->add_option(
          "PANEL_CFG", panel.cfg,
          "the aircraft's panel.cfg, or the aircraft's folder (each panel folder its aircraft.cfg names)")
      ->required()
      ->check(non_empty);
  panel_cmd
      ->add_option("--variant", panel.variant,
                   "NAME: of an aircraft folder, the one panel folder (panel.NAME), panel= value or title")
      ->check(non_empty);
  panel_cmd
      ->add_option("--gauges", panel.gauges,
                   "the simulator's Gauges folder (default: Gauges three levels above the panel folder)")
      ->check(non_empty);
  panel_cmd
      ->add_option("--window", panel.window,
                   "N or vcNN: the window or virtual-cockpit sheet to draw and click (default: the first "
                   "window with the gauge)")
      ->check(non_empty);
  panel_cmd->add_option("--set", panel_sets, "ID=VALUE: set a variable before the first frame")
      ->type_name("ID=VALUE");
  panel_cmd->add_option("--click", panel_clicks, "X,Y[,right][,hold=N]: a press at a point of the window")
      ->type_name("X,Y");
  panel_cmd->add_option("--png", panel.png, "draw the window to this PNG file")->check(non_empty);
  panel_cmd->add_flag("--json", panel.json, "print JSON");
  std::string panel_screen;
  auto* screen_opt = panel_cmd
                         ->add_option("--screen", panel_screen,
                                      "[W,H]: place every window on a screen of that size (default 1024,768)")
                         ->expected(0, 1);
  panel_cmd->add_option("--show", panel.show, "N,...: with --screen, open these windows that start hidden")
      ->check(non_empty);
  panel_cmd
      ->add_option("--place", panel.place,
                   "N,X,Y[,W[,H]]: put the gauge into window N (or vcNN, a virtual cockpit)")
      ->type_name("N,X,Y[,W[,H]]")
      ->check(non_empty);
  auto* panel_fix =
      panel_cmd
          ->add_option("--fix", panel.fix_codes,
                       "apply every fix-it (or those of the codes named) and check the file written")
          ->expected(0, 1)
          ->type_name("[CODE,...]");
  bench::add_panel_edit_options(*panel_cmd, panel.edits);
  panel_cmd->add_flag("--install", panel.install,
                      "copy Morvaltine.gau into the Gauges folder the check looks in (--gauges) where it "
                      "is missing or differs: --module's file when that is a Windows module, else the one "
                      "built for Windows beside this bench (build/win32/bin for the native bench); with "
                      "--place, both");
  panel_cmd->add_flag("--dry-run", panel.dry_run,
                      "with --place, --fix or --install: print the change (a diff), write nothing");
  panel_cmd->add_flag("--force", panel.force,
                      "with --place, --fix or --install: write a read-only file, or replace a link to "
                      "another file with a file of its own, all the same");

  auto* frame_source_cmd = app.add_subcommand(bench::kFrameSourceCommand,
                                              "serve frames to the native bench over stdin and stdout");
  frame_source_cmd->group(""); /* the native bench's own helper, not for people */
  std::string record_file;
  frame_source_cmd->add_option("--record", record_file, "the call record's file, shared with the parent");

#if defined(MORVALTINE_HAVE_SERVE)
  bench::ServeOptions serve;
  auto* serve_cmd = app.add_subcommand("serve", "the live preview in the browser");
  serve_cmd->add_option("--bind", serve.bind, "address to listen on (default 127.0.0.1)")->check(non_empty);
  serve_cmd->add_option("--port", serve.port, "port to listen on (default 8018; 0: any free port, printed)")
      ->check(CLI::Range(0, 65535));
  serve_cmd->add_flag("--watch", serve.watch,
                      "load the module again when its file changes and replay the session onto it");
#endif

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) return app.exit(e); /* --help */
    std::cerr << bench::printable(e.what()) << "\nRun with --help for more information.\n";
    return 2;
  }

  /* a module that faults in this process ends it with one line saying where (exit 3) */
  bench::install_crash_handler();
  try {
    bench::X87Mode x87;
    bench::SessionOpener opener;
    bool elsewhere = false; /* the module runs in another process */
#if !defined(_WIN32)
    elsewhere = bench::is_pe_file(module);
    /* what a module in a child writes is the command's standard error (serve's log) */
    bench::WineSourceOptions child = wine;
    child.module_output = [](const std::string& line) { std::cerr << line << "\n"; };
    if (elsewhere) opener = bench::wine_session_opener(child);
    /* frame, run and render run a native module in a child as serve does: a crash,
       an exit, a loop or a module that eats memory is named, and ends the command
       with status 3 */
    child.native_bench = bench::own_executable();
    if (!elsewhere && !child.native_bench.empty() &&
        (frame_cmd->parsed() || run_cmd->parsed() || render_parsed(app)))
      opener = bench::child_session_opener(child);
#endif
    if (x87_option->count() > 0) {
      if (!bench::kHasX87 && !elsewhere) throw bench::BenchError(bench::kNoX87);
      x87 = bench::parse_x87_mode(x87_text);
    }
    if (frame_source_cmd->parsed()) {
#if defined(_WIN32)
      _setmode(_fileno(stdin), _O_BINARY);
#endif
      return bench::frame_source_command(module, x87, record_file);
    }
    if (frame_cmd->parsed()) {
      frame.module = module;
      frame.x87 = x87;
      frame.open = opener;
      for (const auto& s : sets) frame.sets.push_back(bench::parse_set_option(s));
      for (const auto& c : clicks) frame.clicks.push_back(bench::parse_click_option(c));
      return bench::frame_command(frame, png_writer(), std::cout);
    }
    if (run_cmd->parsed()) {
      run.module = module;
      run.x87 = x87;
      run.open = opener;
      return bench::run_command(run, png_writer(), golden_checker(), std::cout, std::cerr);
    }
    if (panel_cmd->parsed()) {
      panel.module = module;
      panel.x87 = x87;
      panel.open = opener;
      panel.fix = panel_fix->count() > 0;
      for (const auto& s : panel_sets) panel.sets.push_back(bench::parse_set_option(s));
      for (const auto& c : panel_clicks) panel.clicks.push_back(bench::parse_click_option(c));
      if (screen_opt->count() > 0) panel.screen = panel_screen;
      return bench::panel_command(panel, panel_painter(), std::cout);
    }
    if (info_cmd->parsed()) {
#if !defined(_WIN32)
      /* the records are read where the module is loaded: the Windows bench reports them */
      if (elsewhere)
        return bench::run_windows_bench(
            wine, module, x87,
            info_json ? std::vector<std::string>{"info", "--json"} : std::vector<std::string>{"info"});
#endif
      return bench::info_command(module, info_json, std::cout, x87);
    }
    if (bitmaps_cmd->parsed()) return bench::bitmaps_command(module, bitmaps_dir, std::cout, opener);
#if defined(MORVALTINE_HAVE_PICTURES)
    if (render_cmd->parsed()) {
      std::vector<bench::SetOption> values;
      for (const auto& s : render_sets) values.push_back(bench::parse_set_option(s));
      std::unique_ptr<bench::Session> session = bench::open_session(opener, module, x87);
      for (const auto& v : values) session->variables().set(v.id, v.value);
      /* the first update comes before the first draw switches the display on */
      session->run_frame();
      session->run_frame();
      bench::write_frame_png(*session, render_png, overlay);
      return 0;
    }
#endif
#if defined(MORVALTINE_HAVE_SERVE)
    if (serve_cmd->parsed()) {
      serve.module = module;
      /* the module runs in a child, so that nothing it does ends the preview */
      wine.native_bench = bench::own_executable();
      /* the Windows bench found beside the file given, not beside a copy of it */
      if (elsewhere && wine.windows_bench.empty())
        for (const std::string& c : bench::windows_bench_candidates(wine, module))
          if (std::filesystem::is_regular_file(c)) {
            wine.windows_bench = c;
            break;
          }
      serve.open = [open = bench::child_session_opener(wine), x87](const std::string& m, bench::X87Mode) {
        return open(m, x87);
      };
      return bench::serve_command(serve, std::cout, std::cerr);
    }
#endif
  } catch (const bench::BenchError& e) {
    std::cerr << "morvaltine-bench: " << bench::printable(e.what()) << "\n";
    return e.exit_status();
  } catch (const std::exception& e) {
    std::cerr << "morvaltine-bench: " << bench::printable(e.what()) << "\n";
    return 2;
  }
  return 2;
}
