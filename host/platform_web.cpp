/*
** The module's platform call in the WebAssembly build, where module and host are
** one program: the sound goes straight to the host's PlaySoundA.
*/
#include "host/platform.h"

extern "C" int PlaySoundA(const char* sound, void* module, uint32_t flags);

void platform_play_sound(const char* file, uint32_t flags) { PlaySoundA(file, nullptr, flags); }
