/*
** The gauge in this process: the module opened, the host in place, and on Windows
** the module's sound import pointed at the host's recorder.
*/
#include "bench/core/local_source.h"

#include "bench/base/error.h"
#include "bench/core/call_record.h"
#include "bench/core/radio_model.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace bench {

namespace {

#if defined(_WIN32)
thread_local Host* sound_host = nullptr;

/* Stands in for winmm's PlaySoundA in the module's import table: records the
   request and returns at once, as SND_ASYNC would. */
int __stdcall record_play_sound(const char* sound, void* module, uint32_t flags) {
  if (sound_host != nullptr) sound_host->record_sound(sound, module, flags);
  return 1;
}

void write_slot(void** slot, void* value) {
  DWORD old = 0;
  VirtualProtect(slot, sizeof(void*), PAGE_READWRITE, &old);
  *slot = value;
  VirtualProtect(slot, sizeof(void*), old, &old);
}
#endif

/* Opens the module file with the call record on its constructors: a fault or an
   exit in them (dlopen and LoadLibrary run them) is the module's, during load. */
ModuleFile open_module(const std::string& path) {
  CallRecord& r = call_record();
  struct Restore {
    CallRecord& r;
    const char* callee = recorded_callee();
    CallPhase phase = r.phase;
    uint64_t frame = r.frame;
    int32_t element = r.element, area = r.area;
    uint32_t active = r.active;
    ~Restore() {
      record_callee(callee);
      r.phase = phase;
      r.frame = frame;
      r.element = element;
      r.area = area;
      r.active = active;
    }
  } restore{r};
  r.phase = CallPhase::load;
  r.frame = 0;
  record_callee("the module's constructors");
  r.element = r.area = 0;
  r.active = 1;
  return ModuleFile::open(path);
}

}  // namespace

LocalSource::LocalSource(const std::string& module_path, const std::string& gauge_name, X87Mode x87,
                         VariableStore& variables, std::vector<std::string>& log)
    : module_(open_module(module_path)) {
  GAUGEHDR* gauge = module_.gauge(gauge_name);
  host_ = std::make_unique<Host>(gauge, module_.import_table(), variables);
  host_->set_x87_mode(x87);
  host_->on_key_event = [&log](const KeyEvent& event, VariableStore& vars) {
    if (!radio_model_apply(event.id, vars))
      log.push_back("key event " + hex(event.id) + ": not a radio event, nothing changes");
  };
#if defined(_WIN32)
  sound_slot_ = module_.import_slot("WINMM.dll", "PlaySoundA");
  if (sound_slot_ != nullptr) {
    original_sound_ = *sound_slot_;
    write_slot(sound_slot_, reinterpret_cast<void*>(&record_play_sound));
  }
  sound_host = host_.get();
#endif
  host_->load();
}

LocalSource::~LocalSource() {
  host_.reset();
#if defined(_WIN32)
  sound_host = nullptr;
  if (sound_slot_ != nullptr) write_slot(sound_slot_, original_sound_);
#endif
}

}  // namespace bench
