/*
** The gauge in this process: its module file opened, the gauge found, a Host
** driving it with the session's variable store, the radio model and the sound
** recorder in place.
*/
#pragma once

#include <cstdint>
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

class LocalSource : public GaugeSource {
 public:
  /* Opens the module and loads the gauge `gauge_name` under `x87` (Host::set_x87_mode).
     Throws BenchError with exit status 2 when that fails. */
  LocalSource(const std::string& module_path, const std::string& gauge_name, X87Mode x87,
              VariableStore& variables, std::vector<std::string>& log);
  ~LocalSource() override;

  void run_frame() override { host_->run_frame(); }
  ClickResult click(int x, int y, MouseButton button, int repeats) override {
    return host_->click(x, y, button, repeats);
  }
  void notify(uint32_t notification) override { host_->notify(notification); }
  const Frame& frame() const override { return host_->frame(); }
  std::vector<MouseArea> mouse_areas() const override { return host_->mouse_areas(); }
  std::pair<size_t, size_t> trim_record(size_t keep) override { return host_->trim_record(keep); }
  std::map<uint32_t, std::vector<uint8_t>> bitmaps() const override { return module_.bitmaps(); }

  ModuleFile& module() { return module_; }
  Host& host() { return *host_; }

 private:
  ModuleFile module_;
  std::unique_ptr<Host> host_;
  void** sound_slot_ = nullptr;
  void* original_sound_ = nullptr;
};

}  // namespace bench
