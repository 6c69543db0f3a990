/*
** The radio model: the bench answers the gauge's key events as a radio stack would,
** by changing the variables that the gauge shows.
*/
#pragma once

#include <cstdint>

#include "bench/variables.h"

namespace bench {

/* Applies one key event; returns false, changing nothing, for an event the model
   does not know. */
bool radio_model_apply(uint32_t event, VariableStore& variables);

} // namespace bench
