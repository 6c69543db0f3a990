/*
** A session: the gauge of a module file and the variable store and log its answers
** land in, whatever runs it: a LocalSource in this process, or a source that
** forwards the calls to a module that runs in another process.
*/
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/core/gauge_source.h"
#include "bench/core/host.h"
#include "bench/core/variables.h"
#include "bench/load/module_file.h"

namespace bench {

class LocalSource;

class Session {
 public:
  /* Opens the module and loads the gauge "Morvaltine" (or `gauge_name`) in this
     process, under the x87 mode `x87` where that applies (Host::set_x87_mode).
     Throws BenchError with exit status 2 when that fails. */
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
  bool in_process() const { return local_ != nullptr; }
  ModuleFile& module();
  Host& host();
  VariableStore& variables() { return variables_; }

  /* What a session asks of its gauge, wherever the gauge runs. */
  void run_frame() { source_->run_frame(); }
  ClickResult click(int x, int y, MouseButton button = MouseButton::left, int repeats = 1) {
    return source_->click(x, y, button, repeats);
  }
  void notify(uint32_t notification) { source_->notify(notification); }
  const Frame& frame() const { return source_->frame(); }
  std::vector<MouseArea> mouse_areas() const { return source_->mouse_areas(); }
  std::pair<size_t, size_t> trim_record(size_t keep) { return source_->trim_record(keep); }
  std::map<uint32_t, std::vector<uint8_t>> bitmaps() const { return source_->bitmaps(); }

  /* What the radio model made of each key event, for the log. */
  std::vector<std::string> log;

 private:
  VariableStore variables_;
  std::unique_ptr<GaugeSource> source_;
  LocalSource* local_ = nullptr; /* source_, when it runs here */
};

}  // namespace bench
