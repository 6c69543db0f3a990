/*
** The radio model (placeholder: knows no event yet).
*/
#include "bench/radio_model.h"

namespace bench {

bool radio_model_apply(uint32_t event, VariableStore& variables) {
  (void)event;
  (void)variables;
  return false;
}

} // namespace bench
