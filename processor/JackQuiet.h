#pragma once

namespace tesk
{

/** Hands the JACK client library (when it is installed) a message handler that drops its
    messages. The standalone's device scan opens a JACK client to look for a server; with none
    running, the library would print its connection errors, once per scan, though the
    standalone simply plays through ALSA. Once a JACK device opens, JUCE puts in its own
    handler, which also drops them in a release build. Call before the devices are scanned. */
void quietJackLibrary();

} // namespace tesk
