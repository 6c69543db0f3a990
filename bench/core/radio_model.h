/*
** The radio model: the bench answers the gauge's key events as a radio stack would,
** by changing the variables that the gauge shows.
**
** The knobs tune a radio's standby frequency: whole MHz or fraction, one step up or
** down, each wrapping within its band without carrying into the other part (COM
** 118-136 MHz in 25 kHz channels, NAV 108-117 MHz in 50 kHz). A COM channel's third
** decimal is not kept by the four-digit value: 118.025 is stored and shown as 118.02.
** A STBY button exchanges the radio's active and standby values exactly as they are.
**
** A standby value that is not an in-band channel (digits above 9, bits above the four
** digits, MHz outside the band, a fraction between channels, a negative or NaN store
** value) is first snapped: digits above 9 count as 9, higher bits are dropped, MHz is
** clamped into the band and the fraction taken down to the channel at or below it;
** then the step applies. So a tuned standby always holds a valid channel.
*/
#pragma once

#include <cstdint>

#include "bench/core/variables.h"

namespace bench {

/* Applies one key event; returns false, changing nothing, for an event the model
   does not know. */
bool radio_model_apply(uint32_t event, VariableStore& variables);

}  // namespace bench
