/*
** morvaltine-bench: the gauge bench's command line.
*/
#include <CLI/CLI.hpp>
#include <iostream>

#include "bench/commands.h"
#include "bench/error.h"
#include "bench/module_file.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace {

bench::PngWriter png_writer() { return {}; }

} // namespace

// Exit status: what the chosen command returns, 0 after help, 2 for a bad command line, a
// BenchError's own status, and 2 for other standard exceptions.
int main(int argc, char** argv) {
#if defined(_WIN32)
  // Set before the module is loaded, so a missing file or a crash ends in an error status and not
  // in a dialog that an unattended run would wait on.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
#endif
  CLI::App app{"morvaltine-bench: loads a gauge module, drives it as the simulator does, shows what it draws"};
  app.require_subcommand(1);
  // Computed before parsing, so --module replaces it only when given; argc can be 0, hence the
  // test before argv[0].
  std::string module = bench::default_module_path(argc > 0 ? argv[0] : "");
  app.add_option("--module", module, "the gauge module to load (default: the one built beside the bench)");

  std::vector<std::string> sets, clicks;
  bench::FrameOptions frame;
  auto* frame_cmd = app.add_subcommand("frame", "load the module, apply values, run a frame, deliver clicks, run a frame, print it");
  frame_cmd->add_option("--set", sets, "ID=VALUE: set a variable before the first frame")->type_name("ID=VALUE");
  frame_cmd->add_option("--click", clicks, "X,Y[,right][,hold=N]: a press between the two frames")->type_name("X,Y");
  frame_cmd->add_flag("--json", frame.json, "print JSON");
  frame_cmd->add_option("--png", frame.png, "write the frame as PNG");

  std::string scenario;
  bool run_json = false;
  auto* run_cmd = app.add_subcommand("run", "run a scenario file");
  run_cmd->add_option("SCENARIO", scenario, "the scenario file")->required();
  run_cmd->add_flag("--json", run_json, "print each dump as one line of JSON");

  bool info_json = false;
  auto* info_cmd = app.add_subcommand("info", "what a panel builder needs to know of the module");
  info_cmd->add_flag("--json", info_json, "print JSON");

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // exit() prints the help or the error. Help gives 0; CLI11's various error codes are folded
    // into 2.
    int status = app.exit(e);
    return status == 0 ? 0 : 2;
  }

  try {
    if (frame_cmd->parsed()) {
      frame.module = module;
      // Converted inside the try, so an exception from a malformed option is reported like any
      // other.
      for (const auto& s : sets) frame.sets.push_back(bench::parse_set_option(s));
      for (const auto& c : clicks) frame.clicks.push_back(bench::parse_click_option(c));
      return bench::frame_command(frame, png_writer(), std::cout);
    }
    if (run_cmd->parsed()) return bench::run_command(module, scenario, run_json, png_writer(), std::cout, std::cerr);
    if (info_cmd->parsed()) return bench::info_command(module, info_json, std::cout);
  } catch (const bench::BenchError& e) {
    std::cerr << "morvaltine-bench: " << e.what() << "\n";
    return e.exit_status();
  } catch (const std::exception& e) {
    std::cerr << "morvaltine-bench: " << e.what() << "\n";
    return 2;
  }
  // Exactly one subcommand is required, so this is reached only if one is added without a branch
  // above.
  return 2;
}
