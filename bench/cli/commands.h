/*
** The bench's commands, each a function of its parsed options that writes to the
** given streams and returns the exit status.
*/
#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "bench/core/frame.h"
#include "bench/core/gauge_source.h"
#include "bench/core/golden_result.h"
#include "bench/core/mouse.h"
#include "bench/core/x87_mode.h"

namespace bench {

struct SetOption {
  uint32_t id;
  double value;
};
struct ClickOption {
  int x, y;
  MouseButton button;
  int hold;
};

/* "ID=VALUE" and "X,Y[,right][,hold=N]"; throw BenchError (exit status 2). */
SetOption parse_set_option(const std::string& text);
ClickOption parse_click_option(const std::string& text);

class Session;

/* Writes a PNG of the session's current frame; empty where the bench cannot render. */
using PngWriter = std::function<void(Session&, const std::string& path)>;

struct FrameOptions {
  std::string module;
  std::vector<SetOption> sets;
  std::vector<ClickOption> clicks;
  bool json = false;
  std::string png;
  X87Mode x87{};      /* x87 precision and rounding the module runs under (Host::set_x87_mode) */
  SessionOpener open; /* how the module is opened; empty: in this process */
};
int frame_command(const FrameOptions& options, const PngWriter& png, std::ostream& out);

/* Compares the session's current frame with a golden PNG, or with `update` rewrites
   it; empty where the bench cannot render. */
using GoldenChecker = std::function<GoldenResult(Session&, const std::string& path, bool update)>;

struct RunOptions {
  std::string module;
  std::string scenario;
  bool json = false;
  bool update = false; /* expect png rewrites its golden */
  X87Mode x87{};       /* x87 precision and rounding the module runs under (Host::set_x87_mode) */
  SessionOpener open;  /* how the module is opened; empty: in this process */
};
int run_command(const RunOptions& options, const PngWriter& png, const GoldenChecker& golden,
                std::ostream& out, std::ostream& err);

int info_command(const std::string& module, bool json, std::ostream& out, X87Mode x87 = {});

/* Writes DIR/0xNNNN.bmp for every bitmap (a file header, then the resource bytes),
   and where the bench can draw, DIR/sheet.png with all of them. */
int bitmaps_command(const std::string& module, const std::string& dir, std::ostream& out,
                    const SessionOpener& open = {});

/* The hidden command behind a remote gauge source: a session on the module,
   answering the frame source protocol (bench/core/frame_source.h) line by line on
   the standard input and output it was started with, until its input ends; the
   module's own output goes to standard error. `record`: the file of the call record
   the parent shares (empty: none). */
int frame_source_command(const std::string& module, X87Mode x87, const std::string& record);

}  // namespace bench
