/*
** The checks of what the page asks of a session.
*/
#include "bench/core/page_api.h"

#include "bench/base/error.h"
#include "bench/base/gauge_size.h"
#include "bench/core/variables.h"

namespace bench {

namespace {

// Every refusal made here carries status 400 and a reason.
Failure<Refusal> refuse(std::string reason) { return {Refusal{400, std::move(reason)}}; }

std::string out_of_panel(const char* axis, int high) {
  return std::string("'") + axis + "' out of the panel (0.." + std::to_string(high) + ")";
}

}  // namespace

PageResult<PanelEvent> check_press(int64_t x, int64_t y, MouseButton button) {
  // The range is tested on the 64-bit values, so the casts below cannot turn a huge coordinate
  // into a valid one. The message names the last valid pixel, one less than the size.
  if (x < 0 || x >= kPanelWidth) return refuse(out_of_panel("x", kPanelWidth - 1));
  if (y < 0 || y >= kPanelHeight) return refuse(out_of_panel("y", kPanelHeight - 1));
  return PanelEvent{Press{static_cast<int>(x), static_cast<int>(y), button}};
}

PageResult<PanelEvent> check_variable(uint64_t id, std::string_view text) {
  // The size test must come first: cast to 32 bits, 4294967301 would become 5 and could pass as
  // another variable.
  if (id > UINT32_MAX || find_variable(static_cast<uint32_t>(id)) == nullptr)
    return refuse("unknown variable " + std::to_string(id));
  if (text.size() > kMaxValueText) return refuse("value too long");
  auto value = parse_value(static_cast<uint32_t>(id), text);
  if (!value) return refuse("bad value: " + value.why());
  return PanelEvent{SetVariable{static_cast<uint32_t>(id), *value}};
}

PageResult<std::vector<ScenarioCommand>> prepare_scenario(std::string_view text, const std::string& name) {
  std::vector<ScenarioCommand> commands;
  try {
    // Parse errors arrive as exceptions and leave as refusals, like the other checks.
    commands = parse_scenario(text, name);
  } catch (const BenchError& e) {
    return refuse(e.what());
  }
  auto why = scenario_without_commands(commands, name);
  // The second check runs only if the first found nothing, so the caller gets one reason, the
  // earliest.
  if (!why) why = scenario_names_a_file(commands, name);
  if (why) return refuse(*why);
  return commands;
}

}  // namespace bench
