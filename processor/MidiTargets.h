#pragma once

namespace tesk::midi
{

/** The actions a controller can raise, numbered as the MIDI map's file stores them: a number
    once given never changes. */
enum Action : int
{
    actionRandom = 0,
    actionNextPreset,
    actionPreviousPreset,
    actionPlayStop,
    actionPlayA,
    actionPlayB,
    actionPlayC,
    actionPlayD,
    actionPlaySong
};

constexpr int numActions = actionPlaySong + 1;

/** A learnable target: 0..197 the table parameters, 198..201 the pad axes X, Y, Z, W, and
    actionBase + n action n. */
constexpr int actionBase = 100000;

/** The target of action n (0..numActions - 1). */
constexpr int actionTarget (int action) noexcept { return actionBase + action; }

/** A controller linked to a target. */
struct Link
{
    int channel = 1;    // 1..16
    int cc = 0;         // 0..127
    int target = 0;
};

} // namespace tesk::midi
