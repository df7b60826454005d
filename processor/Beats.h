#pragma once

#include <cstdint>
#include <vector>

namespace tesk::beats
{

/** One built-in beat: step strings per voice for patterns A and B ("X" accent, "x" hit, anything
    else a rest), and the groove it sets. Index v of `a` and `b` is voice v (0 kick .. 7 metal). */
struct Basic
{
    const char* name;       // also the sequence name it loads under
    const char* a[8];       // pattern A of each voice; null is silent
    const char* b[8];       // pattern B of each voice; null means the same as A
    float swing;
    float accent;
};

/** The twelve built-in beats, built on first use and never changed. */
const std::vector<Basic>& basics();

/** The host's beat grid as a line through its transport frames. Some hosts hand over the
    position of every block to the nearest tick (a 1920th of a quarter note, a dozen samples),
    which moved each step by up to half a tick, differently in every block. While the positions
    lie on ticks, at one tempo, within a tick of the line, each narrows the line down to the one
    they were rounded from; any other position lays a new line through itself. */
class HostGrid
{
public:
    /** Where to play from, in quarter notes, for the host's `ppq` at its transport `frame` and
        `bpm` (quarter notes a minute). Real-time safe. */
    double follow (double ppq, int64_t frame, double bpm, double sampleRate) noexcept;

private:
    bool laid = false;
    double lineBpm = 0.0, lineRate = 0.0;
    double low = 0.0, high = 0.0;       // the least and most of ppq less the frame's quarter notes
};

} // namespace tesk::beats
