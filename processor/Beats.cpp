/*
 * Holds the built-in beats as rows of step characters, and separately steadies the song position a
 * host reports for each block. The position code remembers the range of offsets seen so far
 * between calls, so its answer depends on the blocks before, and one grid should follow one
 * transport.
 */
#include "processor/Beats.h"

#include <algorithm>
#include <cmath>

namespace tesk::beats
{

namespace
{
    // A full silent row of sixteen steps. In pattern B it differs from null, which repeats A: HALF
    // TIME spells out the dots to silence its open hat there.
    constexpr const char* rest = "................";
}

// Callers pick a beat by its position in this list, so a new order changes which beat an index
// loads. The first call allocates; the reference stays good afterwards.
const std::vector<Basic>& basics()
{
    //                                    kick, snare, clap, rim, tom, closed hat, open hat, metal
    static const std::vector<Basic> list {
        { "FOUR ON THE FLOOR",
          { "X...x...X...x...", "................", "....x.......x...", rest, rest, "x.x.x.x.x.x.x.x.", "..x...x...x...x.", rest },
          { nullptr, "............x.xX", nullptr, nullptr, nullptr, nullptr, "..x...x...x.....", nullptr },
          0.0f, 0.5f },
        { "BACKBEAT",
          { "X.......x.x.....", "....X.......X...", rest, rest, rest, "x.x.x.x.x.x.x.x.", rest, rest },
          { "X.......x.......", "....X.......XxxX", nullptr, nullptr, nullptr, "x.x.x.x.x.x.....", nullptr, nullptr },
          0.0f, 0.5f },
        { "HALF TIME",
          { "X.........x.....", "........X.......", rest, rest, "................", "x...x...x...x...", "..............x.", rest },
          { nullptr, "........X.....xX", nullptr, nullptr, "..........x.x...", nullptr, "................", nullptr },
          0.0f, 0.5f },
        { "BROKEN",
          { "X..x..x...x..x..", "....X.......X..x", rest, "..x.......x.....", rest, "x.xx.x.xx.x.x.xx", rest, rest },
          { "X..x..x...x.....", "....X.......XxXX", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr },
          0.12f, 0.55f },
        { "TWO STEP",
          { "X.....x...x.....", "....X.......X...", rest, rest, rest, "..x...x...x...x.", rest, "......x.......x." },
          { nullptr, "....X.......X.xX", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr },
          0.25f, 0.5f },
        { "ELECTRO",
          { "X......x..x.....", "....X.......X...", "................", "..x.....x.....x.", "................", "x.x.x.x.x.x.x.x.", rest, rest },
          { "X......x..x.x...", nullptr, "............x.x.", nullptr, "...........x.xx.", nullptr, nullptr, nullptr },
          0.0f, 0.6f },
        { "DETROIT",
          { "X...x...X...x...", "................", "....x.......x...", "...x..x....x..x.", rest, "x.x.x.x.x.x.x.x.", "..x...x...x...x.", rest },
          { nullptr, "............xxxX", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr },
          0.08f, 0.5f },
        { "BERLIN ROLLING",
          { "X...x...X...x...", rest, "................", rest, "..x..x....x..x..", ".x.x.x.x.x.x.x.x", "................", "......x.......x." },
          { nullptr, nullptr, "............x..x", nullptr, "..x..x....x.xxx.", nullptr, "..............x.", nullptr },
          0.0f, 0.45f },
        { "SHUFFLE",
          { "X.....x.x.......", "....X.......X...", rest, rest, rest, "x.xxx.xxx.xxx.xx", "................", rest },
          { nullptr, "....X.......X.xX", nullptr, nullptr, nullptr, nullptr, "..............x.", nullptr },
          0.6f, 0.55f },
        { "BREAKBEAT",
          { "X.x.......xx....", "....X..x.x..X..x", rest, rest, rest, "x.x.x.x.x.x.x.x.", "................", rest },
          { "X.x.......x.....", "....X..x.x..XxXX", nullptr, nullptr, nullptr, nullptr, "..........x.....", nullptr },
          0.1f, 0.6f },
        { "DUB",
          { "X.......x.......", rest, rest, "......x.......x.", "................", rest, "....x.......x...", rest },
          { nullptr, nullptr, nullptr, "......x.....x.xx", "..........x.....", nullptr, nullptr, nullptr },
          0.15f, 0.4f },
        { "STEPPER",
          { "X...X...X...X...", "........X.......", rest, "..x.......x.....", rest, "..x...x...x...x.", rest, "x...x...x...x..." },
          { nullptr, "........X...x.xX", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr },
          0.0f, 0.5f },
    };

    return list;
}

double HostGrid::follow (double ppq, int64_t frame, double bpm, double sampleRate) noexcept
{
    constexpr double ticks = 1920.0;            // per quarter note; 960 and 480 lie on them too
    constexpr double tick = 1.0 / 480.0;        // the coarsest a host counts

    const double perFrame = bpm / 60.0 / sampleRate;
    const double offset = ppq - (double) frame * perFrame;
    const double inTicks = ppq * ticks;
    // The small tolerance absorbs floating-point error. A position between ticks was not rounded
    // to this grid and is taken as it is.
    const bool onTick = std::abs (inTicks - std::round (inTicks)) < 1.0e-6;

    // Rounding moves a position by at most half a tick either way, so offsets of one line span no
    // more than a tick. The test keeps high - low below that, and a larger jump of the transport
    // fails it.
    if (laid && onTick && bpm == lineBpm && sampleRate == lineRate && offset > high - tick && offset < low + tick)
    {
        low = std::min (low, offset);
        high = std::max (high, offset);
    }
    else
    {
        // A tempo of zero or an offset that is not finite lays no line, and the host's position is
        // returned untouched.
        laid = std::isfinite (offset) && perFrame > 0.0;
        lineBpm = bpm;
        lineRate = sampleRate;
        low = high = offset;
    }

    // The middle of the extremes nears the true offset as more rounding errors are seen; on a new
    // line it gives back ppq.
    return laid ? 0.5 * (low + high) + (double) frame * perFrame : ppq;
}

} // namespace tesk::beats
