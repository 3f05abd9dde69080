// Loaded with LD_PRELOAD by the player tests' second run: the web engine finds no PulseAudio
// client library, as on a desktop that has none, and plays sound through ALSA.
#include <dlfcn.h>

#include <cstring>

extern "C" void* dlopen(const char* file, int mode) {
    using Open = void* (*)(const char*, int);
    static const Open next = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "dlopen"));
    // Opening a name no library has fails as a missing library does, dlerror() included.
    if (file && std::strstr(file, "libpulse")) return next("libpulse.so.hidden", mode);
    return next(file, mode);
}
