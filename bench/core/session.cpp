/*
** Opening a session, and its calls to the gauge wherever the gauge runs.
*/
#include "bench/core/session.h"

#include <cstdio>

#include "bench/base/error.h"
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

}  // namespace

Session::Session(const std::string& module_path, const std::string& gauge_name, X87Mode x87)
    : module_(ModuleFile::open(module_path)) {
  GAUGEHDR* gauge = module_->gauge(gauge_name);
  host_ = std::make_unique<Host>(gauge, module_->import_table(), variables_);
  host_->set_x87_mode(x87);
  host_->on_key_event = [this](const KeyEvent& event, VariableStore& vars) {
    if (!radio_model_apply(event.id, vars))
      log.push_back("key event " + hex(event.id) + ": not a radio event, nothing changes");
  };
#if defined(_WIN32)
  sound_slot_ = module_->import_slot("WINMM.dll", "PlaySoundA");
  if (sound_slot_ != nullptr) {
    original_sound_ = *sound_slot_;
    write_slot(sound_slot_, reinterpret_cast<void*>(&record_play_sound));
  }
  sound_host = host_.get();
#endif
  host_->load();
}

Session::Session(const SourceMaker& make) : source_(make(variables_, log)) {
  if (source_ == nullptr) throw BenchError("no gauge source to open");
}

Session::~Session() {
  source_.reset();
  host_.reset();
#if defined(_WIN32)
  sound_host = nullptr;
  if (sound_slot_ != nullptr) write_slot(sound_slot_, original_sound_);
#endif
}

ModuleFile& Session::module() {
  if (!module_) throw BenchError("this session's module runs in another process");
  return *module_;
}

Host& Session::host() {
  if (!host_) throw BenchError("this session's module runs in another process");
  return *host_;
}

void Session::run_frame() { source_ ? source_->run_frame() : host_->run_frame(); }

ClickResult Session::click(int x, int y, MouseButton button, int repeats) {
  return source_ ? source_->click(x, y, button, repeats) : host_->click(x, y, button, repeats);
}

void Session::notify(uint32_t notification) {
  source_ ? source_->notify(notification) : host_->notify(notification);
}

const Frame& Session::frame() const { return source_ ? source_->frame() : host_->frame(); }

std::vector<MouseArea> Session::mouse_areas() const {
  return source_ ? source_->mouse_areas() : host_->mouse_areas();
}

std::pair<size_t, size_t> Session::trim_record(size_t keep) {
  return source_ ? source_->trim_record(keep) : host_->trim_record(keep);
}

std::map<uint32_t, std::vector<uint8_t>> Session::bitmaps() const {
  return source_ ? source_->bitmaps() : module_->bitmaps();
}

std::unique_ptr<Session> open_session(const SessionOpener& open, const std::string& module, X87Mode x87) {
  if (open) return open(module, x87);
  return std::make_unique<Session>(module, "Morvaltine", x87);
}

}  // namespace bench
