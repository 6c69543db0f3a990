/*
** A session: a module file opened, its gauge found, a Host driving it with the
** variable store, the radio model and the sound recorder in place; or the same
** gauge run by a GaugeSource elsewhere, whose answers land in this session's
** variable store and log.
*/
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bench/core/gauge_source.h"
#include "bench/core/host.h"
#include "bench/core/variables.h"
#include "bench/load/module_file.h"

namespace bench {

class Session {
 public:
  /* Opens the module and loads the gauge "Morvaltine" (or `gauge_name`), under the
     x87 mode `x87` where that applies (Host::set_x87_mode). Throws
     BenchError with exit status 2 when that fails. */
  explicit Session(const std::string& module_path, const std::string& gauge_name = "Morvaltine",
                   X87Mode x87 = {});
  /* A gauge that runs elsewhere: `make` starts it, given this session's variable
     store and log to keep in step with it. */
  using SourceMaker =
      std::function<std::unique_ptr<GaugeSource>(VariableStore& variables, std::vector<std::string>& log)>;
  explicit Session(const SourceMaker& make);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  /* The module in this process; a session whose gauge runs elsewhere has neither
     and throws BenchError. */
  bool in_process() const { return host_ != nullptr; }
  ModuleFile& module();
  Host& host();
  VariableStore& variables() { return variables_; }

  /* What a session asks of its gauge, wherever the gauge runs. */
  void run_frame();
  ClickResult click(int x, int y, MouseButton button = MouseButton::left, int repeats = 1);
  void notify(uint32_t notification);
  const Frame& frame() const;
  std::vector<MouseArea> mouse_areas() const;
  std::pair<size_t, size_t> trim_record(size_t keep);
  std::map<uint32_t, std::vector<uint8_t>> bitmaps() const;

  /* What the radio model made of each key event, for the log. */
  std::vector<std::string> log;

 private:
  std::optional<ModuleFile> module_;
  VariableStore variables_;
  std::unique_ptr<Host> host_;
  std::unique_ptr<GaugeSource> source_;
  void** sound_slot_ = nullptr;
  void* original_sound_ = nullptr;
};

}  // namespace bench
