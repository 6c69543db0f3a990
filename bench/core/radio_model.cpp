/*
** The radio model as a table: each key event the gauge sends, the radio it acts on
** and what it does there. The band and step rules are in radio_model.h.
*/
#include "bench/core/radio_model.h"

#include <algorithm>
#include <utility>

namespace bench {

namespace {

struct Band {
  int low_mhz;
  int high_mhz;
  int step_khz; /* 25 or 50: a divisor of 1000 */
};

constexpr Band kComBand{118, 136, 25};
constexpr Band kNavBand{108, 117, 50};

struct Radio {
  uint32_t active;
  uint32_t standby;
  const Band* band;
};

constexpr Radio kCom1{23, 617, &kComBand};
constexpr Radio kCom2{870, 871, &kComBand};
constexpr Radio kNav1{24, 872, &kNavBand};
constexpr Radio kNav2{27, 873, &kNavBand};

enum class Action { swap, whole_up, whole_down, fract_up, fract_down };

struct Effect {
  uint32_t event;
  const Radio* radio;
  Action action;
};

/* ORDER key_events: the rows of the gauge's key-event table; the centre button's
   0x1001C is no radio event and has none. */
// clang-format off
constexpr Effect kEffects[] = {
    {0x10344, &kCom1, Action::swap},       {0x10390, &kNav1, Action::swap},
    {0x1038C, &kCom2, Action::swap},       {0x10394, &kNav2, Action::swap},
    {0x10065, &kCom1, Action::whole_up},   {0x10064, &kCom1, Action::whole_down},
    {0x10067, &kCom1, Action::fract_up},   {0x10066, &kCom1, Action::fract_down},
    {0x10385, &kCom2, Action::whole_up},   {0x10384, &kCom2, Action::whole_down},
    {0x10388, &kCom2, Action::fract_up},   {0x10386, &kCom2, Action::fract_down},
    {0x10069, &kNav1, Action::whole_up},   {0x10068, &kNav1, Action::whole_down},
    {0x1006B, &kNav1, Action::fract_up},   {0x1006A, &kNav1, Action::fract_down},
    {0x1006D, &kNav2, Action::whole_up},   {0x1006C, &kNav2, Action::whole_down},
    {0x1006F, &kNav2, Action::fract_up},   {0x1006E, &kNav2, Action::fract_down},
};
// clang-format on

/* A frequency as whole MHz and channel number within the MHz. */
struct Tuning {
  int mhz;
  int channel;
};

int digit(uint32_t value, int shift) { return std::min(static_cast<int>((value >> shift) & 0xF), 9); }

Tuning snap(uint32_t value, const Band& band) {
  int mhz = std::clamp(100 + digit(value, 12) * 10 + digit(value, 8), band.low_mhz, band.high_mhz);
  int hundredths = digit(value, 4) * 10 + digit(value, 0);
  /* the highest channel whose shown hundredths (step * channel / 10, truncated) is
     not above the value's */
  int channel = ((hundredths + 1) * 10 - 1) / band.step_khz;
  return {mhz, channel};
}

uint32_t encode(Tuning t, const Band& band) {
  int high = t.mhz - 100;
  int hundredths = t.channel * band.step_khz / 10;
  return static_cast<uint32_t>((high / 10) << 12 | (high % 10) << 8 | (hundredths / 10) << 4 |
                               (hundredths % 10));
}

int wrap(int value, int low, int high) {
  int span = high - low + 1;
  return low + ((value - low) % span + span) % span;
}

void tune(const Radio& radio, Action action, VariableStore& variables) {
  const Band& band = *radio.band;
  Tuning t = snap(variables.get_bcd(radio.standby), band);
  int last_channel = 1000 / band.step_khz - 1;
  switch (action) {
    case Action::whole_up: t.mhz = wrap(t.mhz + 1, band.low_mhz, band.high_mhz); break;
    case Action::whole_down: t.mhz = wrap(t.mhz - 1, band.low_mhz, band.high_mhz); break;
    case Action::fract_up: t.channel = wrap(t.channel + 1, 0, last_channel); break;
    case Action::fract_down: t.channel = wrap(t.channel - 1, 0, last_channel); break;
    case Action::swap: break;
  }
  variables.set(radio.standby, static_cast<double>(encode(t, band)));
}

}  // namespace

bool radio_model_apply(uint32_t event, VariableStore& variables) {
  const Effect* effect = std::find_if(std::begin(kEffects), std::end(kEffects),
                                      [&](const Effect& e) { return e.event == event; });
  if (effect == std::end(kEffects)) return false;
  const Radio& radio = *effect->radio;
  if (effect->action == Action::swap) {
    double active = variables.get(radio.active);
    variables.set(radio.active, variables.get(radio.standby));
    variables.set(radio.standby, active);
  } else {
    tune(radio, effect->action, variables);
  }
  return true;
}

}  // namespace bench
