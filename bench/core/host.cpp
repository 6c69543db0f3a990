/*
** The host's services and schedule. The service table carries no context, so the
** services find their Host through the one that is calling into the module on
** this thread (set for the length of every such call).
*/
#include "bench/core/host.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

#include "bench/base/error.h"
#include "bench/core/call_record.h"
#include "bench/core/gauge_names.h"

namespace bench {

namespace {

// Runs a gauge module through its life of load, frames, clicks and kill, and keeps the resulting
// picture in frame_. The usual path is run_frame calling the module's update and draw routines,
// which call back through the service table into update_elements and plot_elements; the first
// gathers callback values into elements_, the second copies them to the frame. Each call into the
// module sits inside an Active and a Calling scope. Failures met during a call are stored in
// fault_ and thrown by check_faults only after the module has returned. The load comes first, and
// kill does nothing without it.
thread_local Host* active_host = nullptr;
/* a service called while no Host was calling into the module, reported by the next */
thread_local bool stray_service_call = false;

constexpr size_t kMaxElements = 1024; /* a chain longer than this loops */

// An unknown type counts as a static image, so it still appears in the frame by position and
// bitmap.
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
  // Written as a negated comparison so that nan, as well as negative values, gives image 0.
  if (!(value >= 0.0)) return 0;
  // A count of 0 is handled apart, since count - 1 would wrap round to the largest unsigned
  // number.
  double top = count == 0 ? 0.0 : static_cast<double>(count - 1);
  // With 4 images, 2.7 shows image 2 and 9.0 shows image 3. The limit is applied while still a
  // double, because converting an out-of-range double to int is undefined.
  return static_cast<int>(std::min(std::floor(value), top));
}

}  // namespace

/* Marks this Host as the caller for the length of one call into the module, under
   the module's control word. */
class Host::Active {
 public:
  // Remembers the Host that was active before, so scopes nest: send opens one inside those of load
  // and run_frame, and the outer one is active again when it ends.
  explicit Active(Host* host) : previous_(std::exchange(active_host, host)), fpu_(host->module_fpu_) {}
  ~Active() { active_host = previous_; }
  Active(const Active&) = delete;
  Active& operator=(const Active&) = delete;

 private:
  Host* previous_;
  X87Scope fpu_;
};

/* What the host calls in the module, in the call record for the length of the call. */
class Host::Calling {
 public:
  // Saves the entries it overwrites and puts them back at the end, so after a nested call the
  // record names the outer one again. The old names are held as pointers, so their text must stay
  // valid for the life of this object.
  Calling(const char* callee, int element = 0, int area = 0, const char* area_name = "")
      : name_(recorded_callee()), area_name_(recorded_area_name()) {
    CallRecord& r = call_record();
    element_ = r.element;
    area_ = r.area;
    active_ = r.active;
    record_callee(callee);
    record_area_name(area_name);
    r.element = element;
    r.area = area;
    r.active = 1;
  }
  ~Calling() {
    CallRecord& r = call_record();
    record_callee(name_);
    record_area_name(area_name_);
    r.element = element_;
    r.area = area_;
    r.active = active_;
  }
  Calling(const Calling&) = delete;
  Calling& operator=(const Calling&) = delete;

 private:
  const char* name_;
  const char* area_name_;
  int32_t element_ = 0, area_ = 0;
  uint32_t active_ = 0;
};

namespace {

// Indexes routine_names_, so the order must match the two arrays in the constructor.
enum Routine { kQuery, kInstall, kInitialize, kUpdate, kGenerate, kDraw, kKill, kService };

/* The phase and frame the host is in, in the call record. */
void enter_phase(CallPhase phase, uint64_t frame) {
  call_record().phase = phase;
  call_record().frame = frame;
}

/* A callback's name: the module's own where it exports it, else the known gauge's
   element name with the callback's suffix, else what it is. */
std::string callback_name(const void* function, std::string_view gauge, int index, const char* suffix,
                          const char* kind) {
  std::string name = symbol_name(function);
  if (!name.empty()) return name;
  if (const char* element = element_name(gauge, index); *element != '\0')
    return element + std::string(suffix);
  return std::string("the ") + kind + " callback";
}

}  // namespace

/* The work of each service, on the Host that is calling into the module. */
struct Services {
  static void trace(Host& h, const char* name, const void* element, uint32_t value = 0) {
    // Recorded only when tracing is on; otherwise the list does not grow.
    if (h.trace_services) h.service_calls.push_back({name, element, value});
  }
  static uint32_t query(Host& h, ELEMENT_HEADER* root) {
    trace(h, "element_list_query", root);
    // Query and install both walk the chain; the second walk over the same elements keeps the
    // state of the first.
    h.walk(root);
    return 0;
  }
  static uint32_t install(Host& h, ELEMENT_HEADER* root, uint32_t value) {
    trace(h, "element_list_install", root, value);
    h.walk(root);
    return 0;
  }
  static uint32_t initialize(Host& h, ELEMENT_HEADER* root) {
    trace(h, "element_list_initialize", root);
    return 0;
  }
  static uint32_t update(Host& h, ELEMENT_HEADER* root) {
    trace(h, "element_list_update", root);
    // The callbacks run here, while the module's update routine is still waiting for the service
    // to return.
    h.update_elements(root);
    return 0;
  }
  static uint32_t generate(Host& h, ELEMENT_HEADER* root, uint32_t value) {
    trace(h, "element_list_generate", root, value);
    return 0;
  }
  static uint32_t plot(Host& h, ELEMENT_HEADER* root) {
    trace(h, "element_list_plot", root);
    h.plot_elements(root);
    return 0;
  }
  static uint32_t kill(Host& h, ELEMENT_HEADER* root) {
    trace(h, "element_list_kill", root);
    return 0;
  }
  static uint32_t trigger_key_event(Host& h, uint32_t id, uint32_t param) {
    trace(h, "trigger_key_event", nullptr, id);
    KeyEvent event{id, param};
    // Added to the frame before the listener runs. The listener gets the variables themselves, so
    // what it changes is there for the module's next lookup.
    h.frame_.key_events.push_back(event);
    if (h.on_key_event) h.on_key_event(event, h.variables_);
    return 0;
  }
  static void lookup_var(Host& h, MODULE_VAR* var) {
    trace(h, "lookup_var", nullptr, var->id);
    var->var_value.d = h.variables_.get(var->id);
  }
};

/* One slot of the service table, in the host's calling convention: finds the
   calling Host and runs the work under the bench's own control word. The module
   is built without unwind tables, so no exception may pass through its frames: a
   failure is recorded, the slot returns a neutral value (0), and the Host throws
   once the module's routine has returned. */
template <auto Work, typename Signature = decltype(Work)>
struct ServiceSlot;

// Splits the Host parameter off the work function's signature, which leaves a function with just
// the arguments the table's slot takes.
template <auto Work, typename R, typename... Args>
struct ServiceSlot<Work, R (*)(Host&, Args...)> {
  static R HOST_CALL call(Args... args) {
    Host* host = active_host;
    // Without a calling Host there is nowhere to record the fault, so only the thread's flag is
    // set and check_faults reports it later.
    if (host == nullptr) {
      stray_service_call = true;
      return R();
    }
    // The call arrives under the module's control word; the bench's own arithmetic must not run
    // with that precision or rounding.
    X87Scope fpu(host->bench_fpu_);
    try {
      return Work(*host, args...);
    } catch (const std::exception& e) {
      host->record_fault(e.what());
    } catch (...) {
      host->record_fault("a host service failed");
    }
    return R();
  }
};

// Publishes the service table in the module's import table but calls nothing in the module; load
// does that. The gauge, the imports and the variables are used by pointer or reference and must
// outlive the Host.
Host::Host(GAUGEHDR* gauge, IMPORT_TABLE* imports, VariableStore& variables)
    : gauge_(gauge), imports_(imports), variables_(variables) {
  services_.element_list_query = ServiceSlot<&Services::query>::call;
  services_.element_list_install = ServiceSlot<&Services::install>::call;
  services_.element_list_initialize = ServiceSlot<&Services::initialize>::call;
  services_.element_list_update = ServiceSlot<&Services::update>::call;
  services_.element_list_generate = ServiceSlot<&Services::generate>::call;
  services_.element_list_plot = ServiceSlot<&Services::plot>::call;
  services_.element_list_kill = ServiceSlot<&Services::kill>::call;
  services_.trigger_key_event = ServiceSlot<&Services::trigger_key_event>::call;
  services_.lookup_var = ServiceSlot<&Services::lookup_var>::call;
  // Sets both control words now, so that they exist before the first call in either direction.
  if (kHasX87) set_x87_mode(X87Mode{});
  // Kept so the destructor can put the earlier table back.
  previous_services_ = imports_->panels;
  imports_->panels = &services_;
  // A gauge without a name gets an empty string, since building one from a null pointer is
  // undefined.
  frame_.gauge = gauge_->gauge_name != nullptr ? gauge_->gauge_name : "";
  // In the order of the Routine enum, as are the fallback texts that follow.
  const void* routines[] = {reinterpret_cast<const void*>(gauge_->query_routine),
                            reinterpret_cast<const void*>(gauge_->install_routine),
                            reinterpret_cast<const void*>(gauge_->initialize_routine),
                            reinterpret_cast<const void*>(gauge_->update_routine),
                            reinterpret_cast<const void*>(gauge_->generate_routine),
                            reinterpret_cast<const void*>(gauge_->draw_routine),
                            reinterpret_cast<const void*>(gauge_->kill_routine),
                            reinterpret_cast<const void*>(gauge_->gauge_callback)};
  const char* what[] = {"the query routine",  "the install routine",  "the initialize routine",
                        "the update routine", "the generate routine", "the draw routine",
                        "the kill routine",   "the service callback"};
  for (int i = 0; i < 8; ++i) {
    routine_names_[i] = symbol_name(routines[i]);
    if (routine_names_[i].empty()) routine_names_[i] = what[i];
  }
}

Host::~Host() {
  try {
    // Kills a gauge that is still loaded. An exception leaving a destructor would end the process,
    // so a fault raised here is dropped.
    kill();
  } catch (...) {
    /* a destructor reports nothing */
  }
  // Put back only while the table is still this Host's, so one installed later is left in place.
  if (imports_->panels == &services_) imports_->panels = previous_services_;
}

// A gauge without a callback gets no notifications. Faults are not checked here: send also runs in
// the middle of longer sequences, and those callers check once at their end.
void Host::send(uint32_t notification) {
  if (gauge_->gauge_callback == nullptr) return;
  Active active(this);
  Calling calling(routine_names_[kService].c_str());
  gauge_->gauge_callback(0, notification, 0);
}

void Host::notify(uint32_t notification) {
  enter_phase(CallPhase::notification, frames_);
  send(notification);
  check_faults();
}

void Host::load(uint32_t install_value) {
  enter_phase(CallPhase::load, 0);
  {
    Active active(this);
    send(kNotifyPreQuery);
    // The Calling temporary lives to the end of the full expression, so the comma keeps the record
    // in place for the whole routine. The same form is used for the other routines.
    if (gauge_->query_routine) (Calling(routine_names_[kQuery].c_str()), gauge_->query_routine());
    send(kNotifyPostQuery);
    send(kNotifyPreInstall);
    if (gauge_->install_routine)
      (Calling(routine_names_[kInstall].c_str()), gauge_->install_routine(install_value));
    send(kNotifyPostInstall);
    send(kNotifyPreInitialize);
    if (gauge_->initialize_routine)
      (Calling(routine_names_[kInitialize].c_str()), gauge_->initialize_routine());
    send(kNotifyPostInitialize);
    // Set before the faults are checked, so a module whose load reported one is still killed by
    // the destructor.
    loaded_ = true;
  }
  // Outside the block, so the exception is thrown when this Host is no longer marked as the
  // caller.
  check_faults();
}

// Update and draw are two phases with a check after each, so a fault in the update throws before
// the draw starts. The counter goes up first, which makes the first frame number 1.
void Host::run_frame() {
  enter_phase(CallPhase::update, ++frames_);
  {
    Active active(this);
    send(kNotifyPreUpdate);
    if (gauge_->update_routine) (Calling(routine_names_[kUpdate].c_str()), gauge_->update_routine());
    send(kNotifyPostUpdate);
  }
  check_faults();
  enter_phase(CallPhase::draw, frames_);
  {
    Active active(this);
    send(kNotifyPreDraw);
    if (gauge_->draw_routine) (Calling(routine_names_[kDraw].c_str()), gauge_->draw_routine());
    send(kNotifyPostDraw);
  }
  check_faults(); /* a module may update its elements from its draw routine too */
}

// Keeps only the first fault of a call, as later ones are often its consequences.
void Host::record_fault(std::string what) {
  if (fault_.empty()) fault_ = std::move(what);
}

void Host::check_faults() {
  // The flag belongs to the thread, not to a Host, so whichever Host checks next reports it, once.
  // An earlier fault of this call keeps precedence.
  if (std::exchange(stray_service_call, false))
    record_fault("the module called a host service outside a call from the host");
  if (fault_.empty()) return;
  // Emptied as it is thrown, so the next call does not report the same fault again.
  throw BenchError(std::exchange(fault_, {}));
}

void Host::set_x87_mode(X87Mode mode) {
  if (!kHasX87) return;
  // Takes the word in force at this moment as the bench's own and derives the module's from it, so
  // this must be called from bench code and not from inside a module call.
  bench_fpu_ = x87_control_word();
  module_fpu_ = x87_word(mode, *bench_fpu_);
}

void Host::generate(uint32_t value) {
  enter_phase(CallPhase::generate, frames_);
  {
    Active active(this);
    send(kNotifyPreGenerate);
    if (gauge_->generate_routine)
      (Calling(routine_names_[kGenerate].c_str()), gauge_->generate_routine(value));
    send(kNotifyPostGenerate);
  }
  check_faults();
}

void Host::kill() {
  if (!loaded_) return;
  // Cleared before the calls: if the kill throws a fault, the destructor does not run the sequence
  // a second time.
  loaded_ = false;
  enter_phase(CallPhase::kill, frames_);
  {
    Active active(this);
    send(kNotifyPreKill);
    if (gauge_->kill_routine) (Calling(routine_names_[kKill].c_str()), gauge_->kill_routine());
    send(kNotifyPostKill);
  }
  check_faults();
}

std::vector<MouseArea> Host::mouse_areas() const {
  return bench::mouse_areas(gauge_->mouse_rect, gauge_->gauge_name);
}

// Finds the area, decides how often to call it, then calls. A miss returns with no area filled in;
// an area that does not take this button, or has no function, is named in the result but not
// called.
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
  // A repeat count of 5 gives 5 calls on a repeating area and 1 on any other; 0 or less still
  // gives 1.
  int calls = repeats(*area, button) ? std::max(repeat_count, 1) : 1;
  enter_phase(CallPhase::click, frames_);
  click_callee_ = symbol_name(reinterpret_cast<const void*>(area->function));
  if (click_callee_.empty()) click_callee_ = "the mouse function";
  {
    Active active(this);
    Calling calling(click_callee_.c_str(), 0, area->number, area->name.c_str());
    uint32_t flags = button == MouseButton::left ? kMouseLeftSingle : kMouseRightSingle;
    // A fault recorded by one call does not stop the rest; it is thrown after the last one.
    for (int i = 0; i < calls; ++i) {
      area->function(0, flags);
      ++result.calls;
    }
  }
  check_faults();
  return result;
}

// The qualifier is needed, since the member's name hides the free function.
std::pair<size_t, size_t> Host::trim_record(size_t keep) { return bench::trim_record(frame_, keep); }

void Host::record_sound(const char* file, const void* module, uint32_t flags) {
  std::string name = file != nullptr ? file : "";
  // The name is copied here and moved in the next line, so the order of the two matters. A null
  // file is kept as an empty name.
  frame_.sounds.push_back(name);
  frame_.sound_calls.push_back({std::move(name), reinterpret_cast<uintptr_t>(module), flags});
}

/* Learns the chain: one state per element, a text buffer for each string. */
void Host::walk(ELEMENT_HEADER* root) {
  // Built apart from elements_, so a chain that fails the length check leaves the known state as
  // it was.
  std::vector<ElementState> states;
  auto is_bcd = [](const MODULE_VAR& v) {
    const VariableInfo* info = find_variable(v.id);
    return info != nullptr && info->type == VarType::bcd32;
  };
  // Follows the first entry of next_element; a null pointer to the list or a null first entry ends
  // the chain.
  for (ELEMENT_HEADER* e = root; e != nullptr; e = e->next_element ? e->next_element[0] : nullptr) {
    // Checked before adding, so 1024 elements pass and a 1025th throws. Called from a service,
    // this reaches the slot's catch and becomes a recorded fault.
    if (states.size() == kMaxElements) throw BenchError("the element chain does not end");
    ElementState s{e, {}, 0, 0, 0, {false, false, false}, nullptr, {}};
    if (e->element_type == kElementString) {
      auto* str = reinterpret_cast<ELEMENT_STRING*>(e);
      // Whether a variable is BCD is looked up once here by its id; refresh then uses the stored
      // answer on each update.
      for (size_t i = 0; i < 3; ++i) s.bcd[i] = is_bcd(str->source_var[i]);
    } else if (e->element_type == kElementIcon) {
      s.bcd[0] = is_bcd(reinterpret_cast<ELEMENT_ICON*>(e)->source_var);
    } else if (e->element_type == kElementSlider) {
      auto* slider = reinterpret_cast<ELEMENT_SLIDER*>(e);
      s.bcd[0] = is_bcd(slider->source_var_x);
      s.bcd[1] = is_bcd(slider->source_var_y);
    }
    states.push_back(std::move(s));
  }
  /* the callbacks' names, once the chain's length tells whether the known names fit it */
  const std::string_view gauge = named_if_elements_fit(frame_.gauge, states.size());
  // The index counts from 1, as element_name expects.
  for (size_t i = 0; i < states.size(); ++i) {
    ElementState& s = states[i];
    const int index = static_cast<int>(i) + 1;
    auto name = [&](auto function, const char* suffix, const char* kind) {
      return callback_name(reinterpret_cast<const void*>(function), gauge, index, suffix, kind);
    };
    if (s.element->element_type == kElementString) {
      s.callee[0] = name(reinterpret_cast<ELEMENT_STRING*>(s.element)->update_cb, "_cb", "string");
    } else if (s.element->element_type == kElementIcon) {
      s.callee[0] = name(reinterpret_cast<ELEMENT_ICON*>(s.element)->update_cb, "_cb", "icon");
    } else if (s.element->element_type == kElementSlider) {
      auto* slider = reinterpret_cast<ELEMENT_SLIDER*>(s.element);
      s.callee[0] = name(slider->update_x_cb, "_x_cb", "slider's x");
      s.callee[1] = name(slider->update_y_cb, "_y_cb", "slider's y");
    }
  }
  /* keep the buffers of elements already known, so texts survive a second query */
  if (states.size() == elements_.size() &&
      std::equal(states.begin(), states.end(), elements_.begin(),
                 [](const ElementState& a, const ElementState& b) { return a.element == b.element; }))
    return;
  // Replaced and resized together: plot_elements uses one index for both lists, so their lengths
  // must agree.
  elements_ = std::move(states);
  frame_.elements.resize(elements_.size());
}

void Host::refresh(MODULE_VAR& var, bool bcd) {
  // Id 0 means no variable is bound, and the value in the module's struct is left alone.
  if (var.id == 0) return;
  // The whole double is cleared first, so no bytes of an earlier value remain beside a BCD number.
  var.var_value.d = 0;
  if (bcd)
    var.var_value.n = variables_.get_bcd(var.id);
  else
    var.var_value.d = variables_.get(var.id);
}

void Host::update_elements(ELEMENT_HEADER* root) {
  // Walks the chain if it was never learnt or starts at another element, so an update also works
  // for a root that no query has shown.
  if (elements_.empty() || elements_.front().element != root) walk(root);
  /* each callback named in the record as it is called; the caller's call once done */
  Calling caller(recorded_callee(), call_record().element);
  CallRecord& record = call_record();
  for (ElementState& s : elements_) {
    ELEMENT_HEADER* e = s.element;
    // From the position in the vector, counted from 1 as in the frame and the fault messages.
    const int index = static_cast<int>(&s - elements_.data()) + 1;
    switch (e->element_type) {
      case kElementString: {
        auto* str = reinterpret_cast<ELEMENT_STRING*>(e);
        for (size_t i = 0; i < 3; ++i) refresh(str->source_var[i], s.bcd[i]);
        // Points the module's struct at the host's buffer before the callback, which writes its
        // text through this pointer. Without a callback the text stays as it is.
        str->string = s.text.data();
        if (str->update_cb == nullptr) break;
        // Prepared anew before each callback, so the checks below judge this call and not an
        // earlier one.
        s.text.refill();
        {
          // The inner block ends the module's control word before the host's own checks and
          // message building.
          X87Scope fpu(module_fpu_);
          record_callee(s.callee[0].c_str());
          record.element = index;
          s.value = str->update_cb(str);
        }
        // The guard comes first, and the terminator is looked at only if it held. Both are
        // recorded and not thrown, because the module's update routine is still on the stack.
        if (!s.text.guard_intact())
          record_fault("element " + std::to_string(index) + " wrote past the " +
                       std::to_string(kTextCapacity) + "-byte text buffer the host gives it");
        else if (!s.text.terminated())
          record_fault("element " + std::to_string(index) + " left its text without a terminator in the " +
                       std::to_string(kTextCapacity) + "-byte buffer the host gives it");
        break;
      }
      case kElementIcon: {
        auto* icon = reinterpret_cast<ELEMENT_ICON*>(e);
        refresh(icon->source_var, s.bcd[0]);
        X87Scope fpu(module_fpu_);
        record_callee(s.callee[0].c_str());
        record.element = index;
        // Without a callback the icon takes the variable's value, just refreshed.
        s.value = icon->update_cb ? icon->update_cb(icon) : icon->source_var.var_value.d;
        break;
      }
      case kElementSlider: {
        auto* slider = reinterpret_cast<ELEMENT_SLIDER*>(e);
        refresh(slider->source_var_x, s.bcd[0]);
        refresh(slider->source_var_y, s.bcd[1]);
        X87Scope fpu(module_fpu_);
        record_callee(s.callee[0].c_str());
        record.element = index;
        // The x callback runs before the y callback, and the record gets the second name in
        // between, so each is named while it runs.
        s.value_x = slider->update_x_cb ? slider->update_x_cb(slider) : slider->source_var_x.var_value.d;
        record_callee(s.callee[1].c_str());
        s.value_y = slider->update_y_cb ? slider->update_y_cb(slider) : slider->source_var_y.var_value.d;
        break;
      }
      default: break;
    }
  }
}

// Copies positions, flags and the results of the last update into the frame. It runs no element
// callbacks, so a draw without a new update shows the earlier values.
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
    // Read from the module's struct on each plot, so an element can be hidden or shown between
    // frames.
    f.hidden = (e->image_flags & kHideBit) != 0;
    f.bitmap = e->resource_id;
    switch (f.kind) {
      case ElementKind::string: {
        auto* str = reinterpret_cast<const ELEMENT_STRING*>(e);
        f.text = s.text.text();
        f.colour = str->fg_color;
        f.weight = str->font_weight;
        // Compares pointers and copies the name only when the pointer differs, which spares a
        // string copy on most draws and takes the text behind an unchanged pointer to be the same.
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
        // Replaces the bitmap set above the switch: with resource 100, value 2.7 and 4 images,
        // image is 2, bitmap 102 and base_bitmap 100.
        f.bitmap = e->resource_id + static_cast<uint32_t>(f.image);
        break;
      }
      case ElementKind::slider: {
        auto* slider = reinterpret_cast<const ELEMENT_SLIDER*>(e);
        f.value_x = s.value_x;
        f.value_y = s.value_y;
        // The offset is the callback's value times the element's scale, so 1.5 at a scale of 40
        // gives 60. It is not rounded or limited here.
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
  // Recorded for the Host that is calling into the module on this thread; with none, the request
  // leaves no record. The result is 1 either way.
  if (bench::active_host != nullptr) bench::active_host->record_sound(sound, module, flags);
  return 1;
}
#endif
