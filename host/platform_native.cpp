/*
** The module's platform calls where Windows is absent.
*/
#include <dlfcn.h>

#include "host/platform.h"

#if !defined(_WIN32)
/* The hosting process offers PlaySoundA as Windows would; the module looks it up
   at each call, so a host without a sound service still loads the module. */
void platform_play_sound(const char* file, uint32_t flags) {
  using PlaySound = int (*)(const char*, void*, uint32_t);
  void* service = dlsym(RTLD_DEFAULT, "PlaySoundA");
  if (service != nullptr) reinterpret_cast<PlaySound>(service)(file, nullptr, flags);
}
#endif
