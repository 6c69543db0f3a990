/*
** The host's services and schedule. The service table carries no context, so the
** services find their Host through the one that is calling into the module on
** this thread (set for the length of every such call).
*/
#include "bench/core/host.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "bench/base/error.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#else
#define ASAN_POISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#endif

namespace bench {

namespace {

thread_local Host* active_host = nullptr;

/* The x87 control word, where the code computes on the x87 unit. */
#if defined(__i386__) && !defined(__SSE2_MATH__)
constexpr bool kX87 = true;
uint16_t read_fpu() {
  uint16_t word;
  __asm__ volatile("fnstcw %0" : "=m"(word));
  return word;
}
void write_fpu(uint16_t word) { __asm__ volatile("fldcw %0" : : "m"(word) : "memory"); }
#else
constexpr bool kX87 = false;
uint16_t read_fpu() { return 0; }
void write_fpu(uint16_t) {}
#endif

/* Puts a control word in place for a scope and the previous one back after it. */
class FpuScope {
 public:
  explicit FpuScope(std::optional<uint16_t> word) {
    if (!word) return;
    saved_ = read_fpu();
    write_fpu(*word);
  }
  ~FpuScope() {
    if (saved_) write_fpu(*saved_);
  }
  FpuScope(const FpuScope&) = delete;
  FpuScope& operator=(const FpuScope&) = delete;

 private:
  std::optional<uint16_t> saved_;
};

constexpr size_t kMaxElements = 1024; /* a chain longer than this loops */

ElementKind kind_of(uint32_t type) {
  switch (type) {
    case kElementString: return ElementKind::string;
    case kElementIcon: return ElementKind::icon;
    case kElementSlider: return ElementKind::slider;
    default: return ElementKind::static_image;
  }
}

/* The image an icon shows for a callback value: whole, within its count. */
int image_for(double value, uint32_t count) {
  if (!(value >= 0.0)) return 0;
  double top = count == 0 ? 0.0 : static_cast<double>(count - 1);
  return static_cast<int>(std::min(std::floor(value), top));
}

}  // namespace

/* Marks this Host as the caller for the length of one call into the module, under
   the module's control word. */
class Host::Active {
 public:
  explicit Active(Host* host) : previous_(std::exchange(active_host, host)), fpu_(host->module_fpu_) {}
  ~Active() { active_host = previous_; }
  Active(const Active&) = delete;
  Active& operator=(const Active&) = delete;

 private:
  Host* previous_;
  FpuScope fpu_;
};

TextBuffer::TextBuffer() : bytes_(new char[kTextCapacity + kGuard]) {
  std::memset(bytes_.get(), 0, kTextCapacity);
  std::memset(bytes_.get() + kTextCapacity, kGuardFill, kGuard);
  ASAN_POISON_MEMORY_REGION(bytes_.get() + kTextCapacity, kGuard);
}

TextBuffer::~TextBuffer() {
  if (bytes_) ASAN_UNPOISON_MEMORY_REGION(bytes_.get() + kTextCapacity, kGuard);
}

void TextBuffer::refill() { std::memset(bytes_.get(), kTextFill, kTextCapacity); }

bool TextBuffer::guard_intact() const {
  ASAN_UNPOISON_MEMORY_REGION(bytes_.get() + kTextCapacity, kGuard);
  bool intact = std::all_of(bytes_.get() + kTextCapacity, bytes_.get() + kTextCapacity + kGuard,
                            [](char c) { return c == kGuardFill; });
  ASAN_POISON_MEMORY_REGION(bytes_.get() + kTextCapacity, kGuard);
  return intact;
}

bool TextBuffer::terminated() const { return std::memchr(bytes_.get(), '\0', kTextCapacity) != nullptr; }

std::string TextBuffer::text() const {
  return std::string(bytes_.get(), strnlen(bytes_.get(), kTextCapacity));
}

struct Services {
  static Host& host() {
    if (active_host == nullptr)
      throw BenchError("the module called a host service outside a call from the host");
    return *active_host;
  }
  /* The host's own arithmetic runs under the bench's control word. */
  static std::optional<uint16_t> bench_fpu() { return active_host ? active_host->bench_fpu_ : std::nullopt; }
  static void trace(const char* name, const void* element, uint32_t value = 0) {
    Host& h = host();
    if (h.trace_services) h.service_calls.push_back({name, element, value});
  }
  static uint32_t HOST_CALL query(ELEMENT_HEADER* root) {
    FpuScope fpu(bench_fpu());
    trace("element_list_query", root);
    host().walk(root);
    return 0;
  }
  static uint32_t HOST_CALL install(ELEMENT_HEADER* root, uint32_t value) {
    FpuScope fpu(bench_fpu());
    trace("element_list_install", root, value);
    host().walk(root);
    return 0;
  }
  static uint32_t HOST_CALL initialize(ELEMENT_HEADER* root) {
    FpuScope fpu(bench_fpu());
    trace("element_list_initialize", root);
    return 0;
  }
  static uint32_t HOST_CALL update(ELEMENT_HEADER* root) {
    FpuScope fpu(bench_fpu());
    trace("element_list_update", root);
    host().update_elements(root);
    return 0;
  }
  static uint32_t HOST_CALL generate(ELEMENT_HEADER* root, uint32_t value) {
    FpuScope fpu(bench_fpu());
    trace("element_list_generate", root, value);
    return 0;
  }
  static uint32_t HOST_CALL plot(ELEMENT_HEADER* root) {
    FpuScope fpu(bench_fpu());
    trace("element_list_plot", root);
    host().plot_elements(root);
    return 0;
  }
  static uint32_t HOST_CALL kill(ELEMENT_HEADER* root) {
    FpuScope fpu(bench_fpu());
    trace("element_list_kill", root);
    return 0;
  }
  static uint32_t HOST_CALL trigger_key_event(uint32_t id, uint32_t param) {
    FpuScope fpu(bench_fpu());
    trace("trigger_key_event", nullptr, id);
    Host& h = host();
    KeyEvent event{id, param};
    h.frame_.key_events.push_back(event);
    if (h.on_key_event) h.on_key_event(event, h.variables_);
    return 0;
  }
  static void HOST_CALL lookup_var(MODULE_VAR* var) {
    FpuScope fpu(bench_fpu());
    trace("lookup_var", nullptr, var->id);
    var->var_value.d = host().variables_.get(var->id);
  }
};

Host::Host(GAUGEHDR* gauge, IMPORT_TABLE* imports, VariableStore& variables)
    : gauge_(gauge), imports_(imports), variables_(variables) {
  services_.element_list_query = Services::query;
  services_.element_list_install = Services::install;
  services_.element_list_initialize = Services::initialize;
  services_.element_list_update = Services::update;
  services_.element_list_generate = Services::generate;
  services_.element_list_plot = Services::plot;
  services_.element_list_kill = Services::kill;
  services_.trigger_key_event = Services::trigger_key_event;
  services_.lookup_var = Services::lookup_var;
  previous_services_ = imports_->panels;
  imports_->panels = &services_;
  frame_.gauge = gauge_->gauge_name != nullptr ? gauge_->gauge_name : "";
}

Host::~Host() {
  try {
    kill();
  } catch (...) {
    /* a destructor reports nothing */
  }
  if (imports_->panels == &services_) imports_->panels = previous_services_;
}

void Host::notify(uint32_t notification) {
  if (gauge_->gauge_callback == nullptr) return;
  Active active(this);
  gauge_->gauge_callback(0, notification, 0);
}

void Host::load(uint32_t install_value) {
  Active active(this);
  notify(kNotifyPreQuery);
  if (gauge_->query_routine) gauge_->query_routine();
  notify(kNotifyPostQuery);
  notify(kNotifyPreInstall);
  if (gauge_->install_routine) gauge_->install_routine(install_value);
  notify(kNotifyPostInstall);
  notify(kNotifyPreInitialize);
  if (gauge_->initialize_routine) gauge_->initialize_routine();
  notify(kNotifyPostInitialize);
  loaded_ = true;
}

void Host::run_frame() {
  {
    Active active(this);
    notify(kNotifyPreUpdate);
    if (gauge_->update_routine) gauge_->update_routine();
    notify(kNotifyPostUpdate);
  }
  check_texts();
  {
    Active active(this);
    notify(kNotifyPreDraw);
    if (gauge_->draw_routine) gauge_->draw_routine();
    notify(kNotifyPostDraw);
  }
  check_texts(); /* a module may update its elements from its draw routine too */
}

void Host::check_texts() {
  if (text_fault_.empty()) return;
  throw BenchError(std::exchange(text_fault_, {}));
}

bool Host::has_x87() { return kX87; }
const char* const Host::kNoX87 = "--x87 is for the Windows bench: this bench's module computes in SSE2";

void Host::set_x87_precision(int bits) {
  if (bits == 0) {
    module_fpu_.reset();
    bench_fpu_.reset();
    return;
  }
  uint16_t precision_control = 0;
  switch (bits) {
    case 24: precision_control = 0x000; break;
    case 53: precision_control = 0x200; break;
    case 64: precision_control = 0x300; break;
    default: throw BenchError("x87 precision must be 24, 53 or 64 bits, not " + std::to_string(bits));
  }
  if (!kX87) throw BenchError(kNoX87);
  bench_fpu_ = read_fpu();
  module_fpu_ = static_cast<uint16_t>((*bench_fpu_ & ~0x0300u) | precision_control);
}

void Host::generate(uint32_t value) {
  Active active(this);
  notify(kNotifyPreGenerate);
  if (gauge_->generate_routine) gauge_->generate_routine(value);
  notify(kNotifyPostGenerate);
}

void Host::kill() {
  if (!loaded_) return;
  loaded_ = false;
  Active active(this);
  notify(kNotifyPreKill);
  if (gauge_->kill_routine) gauge_->kill_routine();
  notify(kNotifyPostKill);
}

std::vector<MouseArea> Host::mouse_areas() const {
  return bench::mouse_areas(gauge_->mouse_rect, gauge_->gauge_name);
}

ClickResult Host::click(int x, int y, MouseButton button, int repeat_count) {
  ClickResult result;
  result.x = x;
  result.y = y;
  result.button = button;
  auto areas = mouse_areas();
  auto area = hit_test(areas, x, y);
  if (!area) return result;
  result.area = area->number;
  result.name = area->name;
  if (!accepts(*area, button) || area->function == nullptr) return result;
  int calls = repeats(*area, button) ? std::max(repeat_count, 1) : 1;
  Active active(this);
  uint32_t flags = button == MouseButton::left ? kMouseLeftSingle : kMouseRightSingle;
  for (int i = 0; i < calls; ++i) {
    area->function(0, flags);
    ++result.calls;
  }
  return result;
}

std::pair<size_t, size_t> Host::trim_record(size_t keep) {
  auto trim = [keep](auto& v) {
    size_t drop = v.size() > keep ? v.size() - keep : 0;
    v.erase(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(drop));
    return drop;
  };
  size_t keys = trim(frame_.key_events);
  trim(frame_.sound_calls); /* one call for each sound, so both keep the same ones */
  return {keys, trim(frame_.sounds)};
}

void Host::record_sound(const char* file, const void* module, uint32_t flags) {
  std::string name = file != nullptr ? file : "";
  frame_.sounds.push_back(name);
  frame_.sound_calls.push_back({std::move(name), reinterpret_cast<uintptr_t>(module), flags});
}

/* Learns the chain: one state per element, a text buffer for each string. */
void Host::walk(ELEMENT_HEADER* root) {
  std::vector<ElementState> states;
  for (ELEMENT_HEADER* e = root; e != nullptr; e = e->next_element ? e->next_element[0] : nullptr) {
    if (states.size() == kMaxElements) throw BenchError("the element chain does not end");
    ElementState s{e, {}, 0, 0, 0, {false, false, false}, nullptr};
    auto is_bcd = [](const MODULE_VAR& v) {
      const VariableInfo* info = find_variable(v.id);
      return info != nullptr && info->type == VarType::bcd32;
    };
    if (e->element_type == kElementString) {
      auto* str = reinterpret_cast<ELEMENT_STRING*>(e);
      for (size_t i = 0; i < 3; ++i) s.bcd[i] = is_bcd(str->source_var[i]);
    } else if (e->element_type == kElementIcon) {
      s.bcd[0] = is_bcd(reinterpret_cast<ELEMENT_ICON*>(e)->source_var);
    } else if (e->element_type == kElementSlider) {
      s.bcd[0] = is_bcd(reinterpret_cast<ELEMENT_SLIDER*>(e)->source_var_x);
      s.bcd[1] = is_bcd(reinterpret_cast<ELEMENT_SLIDER*>(e)->source_var_y);
    }
    states.push_back(std::move(s));
  }
  /* keep the buffers of elements already known, so texts survive a second query */
  if (states.size() == elements_.size() &&
      std::equal(states.begin(), states.end(), elements_.begin(),
                 [](const ElementState& a, const ElementState& b) { return a.element == b.element; }))
    return;
  elements_ = std::move(states);
  frame_.elements.resize(elements_.size());
}

void Host::refresh(MODULE_VAR& var, bool bcd) {
  if (var.id == 0) return;
  var.var_value.d = 0;
  if (bcd)
    var.var_value.n = variables_.get_bcd(var.id);
  else
    var.var_value.d = variables_.get(var.id);
}

void Host::update_elements(ELEMENT_HEADER* root) {
  if (elements_.empty() || elements_.front().element != root) walk(root);
  for (ElementState& s : elements_) {
    ELEMENT_HEADER* e = s.element;
    switch (e->element_type) {
      case kElementString: {
        auto* str = reinterpret_cast<ELEMENT_STRING*>(e);
        for (size_t i = 0; i < 3; ++i) refresh(str->source_var[i], s.bcd[i]);
        str->string = s.text.data();
        if (str->update_cb == nullptr) break;
        s.text.refill();
        {
          FpuScope fpu(module_fpu_);
          s.value = str->update_cb(str);
        }
        if (!text_fault_.empty()) break;
        size_t index = static_cast<size_t>(&s - elements_.data()) + 1;
        if (!s.text.guard_intact())
          text_fault_ = "element " + std::to_string(index) + " wrote past the " +
                        std::to_string(kTextCapacity) + "-byte text buffer the host gives it";
        else if (!s.text.terminated())
          text_fault_ = "element " + std::to_string(index) + " left its text without a terminator in the " +
                        std::to_string(kTextCapacity) + "-byte buffer the host gives it";
        break;
      }
      case kElementIcon: {
        auto* icon = reinterpret_cast<ELEMENT_ICON*>(e);
        refresh(icon->source_var, s.bcd[0]);
        FpuScope fpu(module_fpu_);
        s.value = icon->update_cb ? icon->update_cb(icon) : icon->source_var.var_value.d;
        break;
      }
      case kElementSlider: {
        auto* slider = reinterpret_cast<ELEMENT_SLIDER*>(e);
        refresh(slider->source_var_x, s.bcd[0]);
        refresh(slider->source_var_y, s.bcd[1]);
        FpuScope fpu(module_fpu_);
        s.value_x = slider->update_x_cb ? slider->update_x_cb(slider) : slider->source_var_x.var_value.d;
        s.value_y = slider->update_y_cb ? slider->update_y_cb(slider) : slider->source_var_y.var_value.d;
        break;
      }
      default: break;
    }
  }
}

void Host::plot_elements(ELEMENT_HEADER* root) {
  if (elements_.empty() || elements_.front().element != root) walk(root);
  for (size_t i = 0; i < elements_.size(); ++i) {
    ElementState& s = elements_[i];
    const ELEMENT_HEADER* e = s.element;
    FrameElement& f = frame_.elements[i];
    f.index = static_cast<int>(i) + 1;
    f.kind = kind_of(e->element_type);
    f.x = e->position.x;
    f.y = e->position.y;
    f.hidden = (e->image_flags & kHideBit) != 0;
    f.bitmap = e->resource_id;
    switch (f.kind) {
      case ElementKind::string: {
        auto* str = reinterpret_cast<const ELEMENT_STRING*>(e);
        f.text = s.text.text();
        f.colour = str->fg_color;
        f.weight = str->font_weight;
        if (str->font_name != s.font) {
          s.font = str->font_name;
          if (s.font != nullptr)
            f.font = s.font;
          else
            f.font.clear();
        }
        f.box_w = str->box.w;
        f.box_h = str->box.h;
        f.value = s.value;
        break;
      }
      case ElementKind::icon: {
        auto* icon = reinterpret_cast<const ELEMENT_ICON*>(e);
        f.value = s.value;
        f.image = image_for(s.value, icon->picture_count);
        f.base_bitmap = e->resource_id;
        f.bitmap = e->resource_id + static_cast<uint32_t>(f.image);
        break;
      }
      case ElementKind::slider: {
        auto* slider = reinterpret_cast<const ELEMENT_SLIDER*>(e);
        f.value_x = s.value_x;
        f.value_y = s.value_y;
        f.offset_x = s.value_x * slider->scale_x;
        f.offset_y = s.value_y * slider->scale_y;
        break;
      }
      default: break;
    }
  }
}

}  // namespace bench

#if !defined(_WIN32)
/* The sound service of this process, found by name by a native module as Windows'
   PlaySoundA would be: it records the request and returns at once. */
extern "C" __attribute__((visibility("default"))) int PlaySoundA(const char* sound, void* module,
                                                                 uint32_t flags) {
  if (bench::active_host != nullptr) bench::active_host->record_sound(sound, module, flags);
  return 1;
}
#endif
