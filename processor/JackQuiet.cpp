#include "processor/JackQuiet.h"

#include <dlfcn.h>

#include <initializer_list>

namespace tesk
{

namespace
{
    void dropMessage (const char*) {}
}

void quietJackLibrary()
{
    // The handle is kept: JUCE opens the same library for its JACK devices.
    static void* const library = dlopen ("libjack.so.0", RTLD_LAZY);

    if (library == nullptr)
        return;

    using SetHandler = void (*) (void (*) (const char*));

    for (const char* name : { "jack_set_error_function", "jack_set_info_function" })
        if (auto set = reinterpret_cast<SetHandler> (dlsym (library, name)))
            set (dropMessage);
}

} // namespace tesk
