/*
** A session: a module file opened, its gauge found, a Host driving it with the
** variable store, the radio model and the sound recorder in place.
*/
#pragma once

#include <memory>
#include <string>
#include <vector>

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
  ~Session();

  ModuleFile& module() { return module_; }
  Host& host() { return *host_; }
  VariableStore& variables() { return variables_; }

  /* What the radio model made of each key event, for the log. */
  std::vector<std::string> log;

 private:
  ModuleFile module_;
  VariableStore variables_;
  std::unique_ptr<Host> host_;
  void** sound_slot_ = nullptr;
  void* original_sound_ = nullptr;
};

}  // namespace bench
