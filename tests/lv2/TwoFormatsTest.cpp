// One host timeline played by both built plug-ins side by side: the VST3 through JUCE's hosting,
// handed the host's position every block, and the LV2 through lilv, told the position in
// time:Position messages the way a host that counts in ticks sends them: at the start of a block
// when the transport jumped, the tempo changed or its own estimate of the beat ran off, with the
// beat within the bar to the nearest 1920th (or cut down to one) and the tempo as a float.
//
// Minutes of host time at three rates with odd block lengths, a tempo change, a locate to a
// point between ticks and a loop the host jumps back through: every kick of the default pattern
// (one on each quarter note, ACCENT at 0 so that every hit rises alike) must land on the same
// host sample in both formats, and on the host's grid.

// The plug-in's shared code puts JUCE's own copy of the LV2 headers first on the include path;
// its atom iterators declare their loop variables in parentheses.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wparentheses"
#include "tests/lv2/Lv2HostKit.h"
#pragma GCC diagnostic pop

#include <juce_audio_processors/juce_audio_processors.h>

#include <ostream>

namespace
{

using namespace tesk::test;

constexpr int ticksPerBeat = 1920;

/** The host's tempo map over its transport frames: `bpm1` from bar 3 beat 1.5 at frame 0, and
    `bpm2` from a bar line at `changeFrame`, the whole frame at or before that bar line. */
struct TempoMap
{
    double rate, bpm1, bpm2;
    int64_t changeFrame = 0;
    double changeQuarters = 0.0;

    static constexpr double startQuarters = 13.5;

    TempoMap (double r, double b1, double b2, double changeAfterSeconds)
        : rate (r), bpm1 (b1), bpm2 (b2)
    {
        changeQuarters = 4.0 * std::ceil ((startQuarters + changeAfterSeconds * bpm1 / 60.0) / 4.0);
        changeFrame = (int64_t) std::floor ((changeQuarters - startQuarters) * 60.0 * rate / bpm1);
    }

    double bpm (int64_t frame) const { return frame < changeFrame ? bpm1 : bpm2; }

    double quarters (int64_t frame) const
    {
        return frame < changeFrame ? startQuarters + (double) frame * bpm1 / 60.0 / rate
                                   : changeQuarters + (double) (frame - changeFrame) * bpm2 / 60.0 / rate;
    }

    /** The frame nearest `q`, in the second tempo. */
    int64_t frameOf (double q) const { return changeFrame + std::llround ((q - changeQuarters) * 60.0 * rate / bpm2); }
};

/** What the host plays, sample by sample of the render: a change wherever the transport jumps,
    the tempo changes or the loop is switched, with the transport's frame there. */
struct Timeline
{
    std::vector<Change> changes;
    std::vector<int64_t> frames;
    std::vector<bool> looping;
    double loopStart = 0.0, loopEnd = 0.0;      // quarter notes
    int64_t length = 0;

    size_t indexAt (int64_t sample) const
    {
        size_t found = 0;

        for (size_t i = 0; i < changes.size(); ++i)
            if (changes[i].sample <= sample)
                found = i;

        return found;
    }

    int64_t frameAt (int64_t sample) const
    {
        const auto i = indexAt (sample);
        return frames[i] + (sample - changes[i].sample);
    }
};

/** Plays from frame 0; the tempo changes a quarter of the way in; half way the host locates to
    a frame whose beat lies between two ticks, inside a loop of `loopBars` bars it then runs
    through until three quarters of the way, where the loop is switched off in the middle of a
    pass and the host plays on. */
Timeline makeTimeline (const TempoMap& map, double seconds, int loopBars)
{
    const double rate = map.rate;
    Timeline t;
    t.length = (int64_t) (seconds * rate);

    const auto add = [&] (int64_t sample, int64_t frame, bool loop)
    {
        t.changes.push_back ({ sample, true, map.bpm (frame), 0, map.quarters (frame) });
        t.frames.push_back (frame);
        t.looping.push_back (loop);
    };

    add (0, 0, false);
    add (map.changeFrame, map.changeFrame, false);

    // The loop, an eighth note after bar lines of the second tempo, at whole frames (a kick right
    // on a loop's end may sound at its end or at its start, as the frame falls); the locate lands
    // a little before its end, at an odd frame.
    const auto locateAt = (int64_t) (0.5 * seconds * rate);
    const double loopBar = std::ceil ((map.quarters (locateAt) + 40.0) / 4.0);
    const auto loopFrom = map.frameOf (loopBar * 4.0 + 0.5);
    const auto loopTo = map.frameOf ((loopBar + loopBars) * 4.0 + 0.5);
    t.loopStart = map.quarters (loopFrom);
    t.loopEnd = map.quarters (loopTo);

    int64_t sample = locateAt;
    const int64_t located = loopTo - (loopTo - loopFrom) / 3 + 7;
    add (sample, located, true);
    sample += loopTo - located;

    const auto loopUntil = (int64_t) (0.75 * seconds * rate);

    for (; sample + (loopTo - loopFrom) <= loopUntil; sample += loopTo - loopFrom)
        add (sample, loopFrom, true);

    // The last pass: the loop is switched off half way, and the host plays on through its end.
    add (sample, loopFrom, true);
    add (sample + (loopTo - loopFrom) / 2, loopFrom + (loopTo - loopFrom) / 2, false);
    return t;
}

/** How a host that counts ticks gets the beat within the bar to a tick. */
enum class Ticks { nearest, cut };

/** The host's time:Position at a transport frame, as a host that counts ticks writes it. */
template <typename Map>
Position tickedPosition (const Map& map, int64_t frame, Ticks ticks)
{
    const double beats = map.quarters (frame);      // a quarter-note beat, four to the bar

    Position p;
    p.hostFrame = frame;
    p.speed = 1.0;
    p.bpm = map.bpm (frame);
    p.bar = (int64_t) std::floor (beats / 4.0);
    const double inBar = beats - (double) *p.bar * 4.0;
    const double whole = std::floor (inBar);
    const double tick = (inBar - whole) * ticksPerBeat;
    p.barBeat = whole + (ticks == Ticks::nearest ? std::round (tick) : std::floor (tick)) / ticksPerBeat;
    return p;
}

/** Decides, block by block, whether the host sends the position: when the block does not start
    where the last one ended, the speed or tempo changed, or its own estimate of the beat (the last
    ticked beat moved on by the block) differs from the ticked beat in hundredths. */
class Sender
{
public:
    bool sends (const Position& p, int n, double rate)
    {
        const auto start = *p.hostFrame;
        const double beat = (double) *p.bar * p.beatsPerBar + *p.barBeat;
        const bool send = start != nextStart || p.speed != speed || p.bpm != bpm
                          || std::rint (100.0 * beat) != std::rint (100.0 * nextBeat);

        nextStart = start + n;
        speed = p.speed;
        bpm = p.bpm;
        nextBeat = beat + (double) n * p.speed * p.bpm / (60.0 * rate);
        return send;
    }

    int sent = 0;

private:
    int64_t nextStart = -1;
    double speed = 0.0, bpm = 0.0, nextBeat = 0.0;
};

/** The host side of the VST3: the position at the block's first sample, exact or, as some
    hosts give it, to the nearest tick. */
class HostPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override { return info; }

    void set (const TempoMap& map, const Timeline& t, int64_t sample, bool ticked)
    {
        const auto frame = t.frameAt (sample);
        const auto exact = map.quarters (frame);
        lay (ticked ? std::round (exact * ticksPerBeat) / ticksPerBeat : exact, map.bpm (frame), frame, map.rate, true);

        const bool looping = t.looping[t.indexAt (sample)];
        info.setIsLooping (looping);

        if (looping)
            info.setLoopPoints (LoopPoints { t.loopStart, t.loopEnd });
    }

    /** Exact, with no loop; stopped or playing. */
    template <typename Map>
    void setAt (const Map& map, int64_t frame, bool playing)
    {
        lay (map.quarters (frame), map.bpm (frame), frame, map.rate, playing);
    }

private:
    void lay (double quarters, double bpm, int64_t frame, double rate, bool playing)
    {
        info = PositionInfo();
        info.setIsPlaying (playing);
        info.setBpm (bpm);
        info.setTimeSignature (TimeSignature { 4, 4 });
        info.setPpqPosition (quarters);
        info.setPpqPositionOfLastBarStart (std::floor (quarters / 4.0) * 4.0);
        info.setTimeInSamples (frame);
        info.setTimeInSeconds ((double) frame / rate);
    }

    PositionInfo info;
};

/** The built VST3, found and opened the way a host does. */
std::unique_ptr<juce::AudioPluginInstance> openVst3 (double rate, int block)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, KALDRO_VST3_PATH);

    if (types.size() != 1)
        return {};

    juce::String error;
    auto made = format.createInstanceFromDescription (*types[0], rate, block, error);
    EXPECT_NE (made, nullptr) << error;
    return made;
}

/** The hosted parameter called `name`, set from its text as a host's generic editor does. */
bool setByText (juce::AudioPluginInstance& plugin, const juce::String& name, const juce::String& text)
{
    for (auto* p : plugin.getParameters())
    {
        if (p->getName (100) == name)
        {
            p->setValueNotifyingHost (p->getValueForText (text));
            return true;
        }
    }

    return false;
}

/** The built VST3 as a host plays it: the kick alone and short, ACCENT at 0, following `head`,
    its main left output gathered block by block. */
struct ShortKickVst3
{
    ShortKickVst3 (double rate, int longest) : plugin (openVst3 (rate, longest))
    {
        if (plugin == nullptr)
            return;

        for (const auto& [name, text] : { std::pair { "KICK SOLO", "1" }, std::pair { "KICK DECAY", "40" }, std::pair { "ACCENT", "0" } })
        {
            EXPECT_TRUE (setByText (*plugin, name, text)) << name;
        }

        plugin->setPlayHead (&head);
        plugin->prepareToPlay (rate, longest);
        buffer.setSize (juce::jmax (plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels()), longest);
    }

    ~ShortKickVst3()
    {
        if (plugin != nullptr)
            plugin->releaseResources();
    }

    ShortKickVst3 (const ShortKickVst3&) = delete;
    ShortKickVst3& operator= (const ShortKickVst3&) = delete;

    bool loaded() const { return plugin != nullptr; }

    /** One block of `n` samples at the position `head` holds. */
    void run (int n)
    {
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), n);
        block.clear();
        juce::MidiBuffer midi;
        plugin->processBlock (block, midi);
        left.insert (left.end(), block.getReadPointer (0), block.getReadPointer (0) + n);
    }

    HostPlayHead head;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    juce::AudioBuffer<float> buffer;
    std::vector<float> left;
};

struct RateCase
{
    const char* name;
    double rate;
    double bpm1, bpm2;
    std::vector<int> blocks;        // the host's block lengths, in turn
    Ticks ticks;                    // the LV2's positions
    bool vst3Ticked;                // the VST3's positions to the nearest tick, else exact
};

void PrintTo (const RateCase& c, std::ostream* os)
{
    *os << c.name;
}

class TwoFormats : public ::testing::TestWithParam<RateCase> {};

TEST_P (TwoFormats, KicksLandOnTheSameHostSamplesForMinutes)
{
    const auto& param = GetParam();
    const double rate = param.rate;
    const int longest = *std::max_element (param.blocks.begin(), param.blocks.end());
    constexpr double seconds = 240.0;

    const TempoMap map (rate, param.bpm1, param.bpm2, 0.25 * seconds);
    const auto timeline = makeTimeline (map, seconds, 2);
    const auto expected = expectedKicks (timeline.changes, timeline.length, rate);

    Lv2Host lv2 ({}, rate, longest);
    ASSERT_TRUE (lv2.loaded());

    ShortKickVst3 vst3 (rate, longest);
    ASSERT_TRUE (vst3.loaded());
    vst3.left.reserve ((size_t) timeline.length);

    Sender sender;
    size_t nextChange = 1;
    int64_t start = 0;

    for (size_t b = 0; start < timeline.length; ++b)
    {
        // The host cuts a block where it jumps (a loop's end) or its map changes.
        int n = (int) std::min<int64_t> (param.blocks[b % param.blocks.size()], timeline.length - start);

        while (nextChange < timeline.changes.size() && timeline.changes[nextChange].sample <= start)
            ++nextChange;

        if (nextChange < timeline.changes.size())
            n = (int) std::min<int64_t> (n, timeline.changes[nextChange].sample - start);

        lv2.beginEvents();

        if (b == 0)
        {
            soloShortKick (lv2);
            lv2.addParameter ("accent", 0.0f);
        }

        if (const auto p = tickedPosition (map, timeline.frameAt (start), param.ticks); sender.sends (p, n, rate))
        {
            lv2.addPosition (p);
            ++sender.sent;
        }

        lv2.run (n);

        vst3.head.set (map, timeline, start, param.vst3Ticked);
        vst3.run (n);
        start += n;
    }

    const auto delay = onsetDelay (rate);
    const auto fromLv2 = onsets (lv2.left);
    const auto fromVst3 = onsets (vst3.left);

    // Minutes of kicks; the host resent the position now and then, not every block.
    ASSERT_GE (expected.size(), (size_t) (seconds * std::min (param.bpm1, param.bpm2) / 60.0));
    EXPECT_GT (sender.sent, 10);
    ASSERT_EQ (fromLv2.size(), expected.size());
    ASSERT_EQ (fromVst3.size(), expected.size());

    // A hit due exactly on a sample may come one sample later when the host's position is a
    // float; the kick's first samples may stay under the onset threshold, for as long a time at
    // every rate.
    const auto slack = (int64_t) std::lround (2.0 * rate / 48000.0);

    // A VST3 given positions to the nearest tick finds the host's grid within a second of the
    // start and of the tempo change (where no exact position comes), off by at most half a tick
    // meanwhile; the LV2 is told the exact position there. After that it is as near as the ticks
    // tell: a hit due exactly on a sample may come one sample either side.
    const auto halfTick = (int64_t) std::ceil (0.5 / ticksPerBeat * 60.0 * rate / std::min (param.bpm1, param.bpm2));
    const auto settling = [&] (int64_t at)
    {
        return param.vst3Ticked && (at < (int64_t) rate || (at >= map.changeFrame && at < map.changeFrame + (int64_t) rate));
    };
    const int64_t either = param.vst3Ticked ? 1 : 0;

    int64_t worst = 0;
    int apart = 0, oneApart = 0;

    for (size_t i = 0; i < expected.size(); ++i)
    {
        const auto due = expected[i] + delay;
        worst = std::max (worst, fromLv2[i] - due);
        EXPECT_TRUE (fromLv2[i] >= due && fromLv2[i] <= due + slack) << "LV2 kick " << i << " at " << fromLv2[i] << ", due at " << due;

        if (settling (expected[i]))
        {
            EXPECT_LE (std::abs (fromVst3[i] - due), halfTick + slack) << "VST3 kick " << i << " at " << fromVst3[i] << ", due at " << due;
            continue;
        }

        worst = std::max (worst, fromVst3[i] - due);
        EXPECT_TRUE (fromVst3[i] >= due - either && fromVst3[i] <= due + slack) << "VST3 kick " << i << " at " << fromVst3[i] << ", due at " << due;

        if (std::abs (fromLv2[i] - fromVst3[i]) == 1 && either == 1)
            ++oneApart;
        else if (fromLv2[i] != fromVst3[i] && ++apart <= 5)
            ADD_FAILURE() << "kick " << i << " of " << expected.size() << ": LV2 at " << fromLv2[i]
                          << ", VST3 at " << fromVst3[i] << ", due at " << due;
    }

    EXPECT_EQ (apart, 0);
    RecordProperty ("oneSampleApart", oneApart);
    RecordProperty ("kicks", (int) expected.size());
    RecordProperty ("worstLateness", (int) worst);
    RecordProperty ("positionsSent", sender.sent);
}

const auto nameOfCase = [] (const auto& test) { return std::string (test.param.name); };

INSTANTIATE_TEST_SUITE_P (
    Rates, TwoFormats,
    ::testing::Values (RateCase { "At44k1", 44100.0, 133.7, 87.25, { 1031, 77, 512, 333, 1 }, Ticks::cut, false },
                       RateCase { "At48k", 48000.0, 120.0, 171.3, { 256, 300, 512, 77, 411 }, Ticks::nearest, true },
                       RateCase { "At96k", 96000.0, 97.5, 140.0, { 2048, 999, 64, 1500, 3 }, Ticks::nearest, true },
                       RateCase { "At48kTicksCut", 48000.0, 151.0, 99.9, { 1024 }, Ticks::cut, false }),
    nameOfCase);

//==============================================================================
// A host whose tempo changes inside a block on a quarter note (where hosts put tempo changes)
// may tell the new tempo only at the next block, with the position to the nearest tick: the steps
// at the new tempo run from that quarter note, not from the rounded position.
TEST (TickedHost, ANewTempoToldAtTheNextBlockRunsFromItsQuarterNote)
{
    constexpr double rate = 48000.0, bpm1 = 97.3, bpm2 = 150.5, seconds = 30.0, start = 13.5;
    constexpr int block = 1024;

    // The new tempo from the first bar line after ten seconds, at the fraction of a frame it falls on.
    const double marker = 4.0 * std::ceil ((start + 10.0 * bpm1 / 60.0) / 4.0);
    const double markerFrame = (marker - start) * 60.0 * rate / bpm1;
    const auto quartersAt = [&] (double frame)
    {
        return frame < markerFrame ? start + frame * bpm1 / 60.0 / rate : marker + (frame - markerFrame) * bpm2 / 60.0 / rate;
    };

    // The tempo change lies inside a block, and the host's rounding there is more than three samples.
    const auto firstAfter = (int64_t) std::ceil (markerFrame / block) * block;
    ASSERT_GT (firstAfter - markerFrame, 1.0);
    const double told = std::round (quartersAt ((double) firstAfter) * ticksPerBeat) / ticksPerBeat;
    ASSERT_GT (std::abs (told - quartersAt ((double) firstAfter)) * 60.0 * rate / bpm2, 3.0);

    Lv2Host lv2 ({}, rate, block);
    ASSERT_TRUE (lv2.loaded());
    Sender sender;
    const auto length = (int64_t) (seconds * rate);

    for (int64_t at = 0; at < length; at += block)
    {
        lv2.beginEvents();

        if (at == 0)
        {
            soloShortKick (lv2);
            lv2.addParameter ("accent", 0.0f);
        }

        // The block's first sample decides the tempo told, as it does in hosts that tell the
        // position at a block's start.
        Position p;
        p.hostFrame = at;
        p.bpm = (double) at < markerFrame ? bpm1 : bpm2;
        const double beats = quartersAt ((double) at);
        p.bar = (int64_t) std::floor (beats / 4.0);
        const double inBar = beats - (double) *p.bar * 4.0;
        p.barBeat = std::floor (inBar) + std::round ((inBar - std::floor (inBar)) * ticksPerBeat) / ticksPerBeat;

        if (sender.sends (p, block, rate))
            lv2.addPosition (p);

        lv2.run (block);
    }

    std::vector<int64_t> expected;
    for (double q = 14.0;; q += 1.0)
    {
        const double frame = q < marker ? (q - start) * 60.0 * rate / bpm1 : markerFrame + (q - marker) * 60.0 * rate / bpm2;
        const auto due = (int64_t) std::ceil (frame - 1.0e-6);

        if (due >= length)
            break;

        expected.push_back (due);
    }

    const auto found = onsets (lv2.left);
    const auto delay = onsetDelay (rate);
    ASSERT_EQ (found.size(), expected.size());

    for (size_t i = 0; i < expected.size(); ++i)
    {
        const auto late = found[i] - (expected[i] + delay);
        EXPECT_TRUE (late >= 0 && late <= 2) << "kick " << i << " of " << expected.size() << " is " << late << " samples late";
    }
}

//==============================================================================
// A host that rounds to the nearest tick and starts its transport between two ticks tells the
// first position up to half a tick off, and every one after it too: the LV2 closes in on the
// host's own grid from what those messages tell rather than keep the first one's error.
TEST (TickedHost, AStartBetweenTwoTicksSettlesOnTheGrid)
{
    constexpr double rate = 48000.0, bpm = 120.0, seconds = 60.0;
    const TempoMap map (rate, bpm, bpm, 0.0);

    // A start frame whose beat the host rounds by more than five samples.
    int64_t from = 1000003;
    const auto rounding = [&] { const auto q = map.quarters (from) * ticksPerBeat; return std::abs (q - std::round (q)) / ticksPerBeat; };
    while (rounding() * 60.0 * rate / bpm < 5.0)
        ++from;

    Timeline timeline;
    timeline.length = (int64_t) (seconds * rate);
    timeline.changes.push_back ({ 0, true, bpm, 0, map.quarters (from) });
    timeline.frames.push_back (from);
    timeline.looping.push_back (false);

    constexpr int blocks[] = { 256, 300, 512, 77, 411 };
    Lv2Host lv2 ({}, rate, 512);
    ASSERT_TRUE (lv2.loaded());
    Sender sender;

    for (int64_t start = 0, b = 0; start < timeline.length; ++b)
    {
        const int n = (int) std::min<int64_t> (blocks[b % 5], timeline.length - start);
        lv2.beginEvents();

        if (b == 0)
        {
            soloShortKick (lv2);
            lv2.addParameter ("accent", 0.0f);
        }

        if (const auto p = tickedPosition (map, timeline.frameAt (start), Ticks::nearest); sender.sends (p, n, rate))
            lv2.addPosition (p);

        lv2.run (n);
        start += n;
    }

    const auto expected = expectedKicks (timeline.changes, timeline.length, rate);
    const auto found = onsets (lv2.left);
    const auto delay = onsetDelay (rate);
    ASSERT_EQ (found.size(), expected.size());

    // Over the second half every kick is where the host's grid puts it.
    for (size_t i = expected.size() / 2; i < expected.size(); ++i)
    {
        const auto late = found[i] - (expected[i] + delay);
        EXPECT_TRUE (late >= 0 && late <= 2) << "kick " << i << " of " << expected.size() << " is " << late << " samples late";
    }
}

//==============================================================================
// A session whose tempo changes twice, played through to its end (an export of another track,
// this one running muted), then stopped and started again from frame 12345: the LV2 must lay its
// line anew there rather than read the locate as a tempo told late, and both formats play the
// second pass on the host's grid, sample for sample alike.
struct ChangingMap
{
    explicit ChangingMap (double r) : rate (r)
    {
        for (size_t i = 1; i < changes.size(); ++i)
            starts.push_back (starts.back() + (changes[i].first - changes[i - 1].first) * 60.0 * rate / changes[i - 1].second);
    }

    size_t segmentAt (double frame) const
    {
        size_t i = 0;
        while (i + 1 < starts.size() && starts[i + 1] <= frame)
            ++i;
        return i;
    }

    double bpm (int64_t frame) const { return changes[segmentAt ((double) frame)].second; }

    double quarters (int64_t frame) const
    {
        const auto i = segmentAt ((double) frame);
        return changes[i].first + ((double) frame - starts[i]) * changes[i].second / 60.0 / rate;
    }

    double frameOf (double q) const
    {
        size_t i = 0;
        while (i + 1 < changes.size() && changes[i + 1].first <= q)
            ++i;
        return starts[i] + (q - changes[i].first) * 60.0 * rate / changes[i].second;
    }

    double rate;
    const std::vector<std::pair<double, double>> changes { { 0.0, 100.0 }, { 30.0, 157.3 }, { 90.0, 87.5 } };  // quarter, BPM
    std::vector<double> starts { 0.0 };
};

TEST (TickedHost, ALocateBackAfterTempoChangesPlaysBothFormatsOnTheGrid)
{
    constexpr double rate = 96000.0, seconds = 60.0;
    constexpr int block = 1024;
    constexpr int64_t from = 12345;
    const ChangingMap map (rate);

    Lv2Host lv2 ({}, rate, block);
    ASSERT_TRUE (lv2.loaded());
    ShortKickVst3 vst3 (rate, block);
    ASSERT_TRUE (vst3.loaded());
    bool first = true;

    // `samples` of host time from transport frame `frame`, rolling or stopped there.
    const auto play = [&] (int64_t frame, int64_t samples, bool rolling)
    {
        for (int64_t done = 0; done < samples; done += block)
        {
            const auto at = frame + (rolling ? done : 0);
            lv2.beginEvents();

            if (std::exchange (first, false))
            {
                soloShortKick (lv2);
                lv2.addParameter ("accent", 0.0f);
            }

            // Ardour tells the position at every block's start.
            auto p = tickedPosition (map, at, Ticks::nearest);
            p.speed = rolling ? 1.0 : 0.0;
            lv2.addPosition (p);

            lv2.run (block);

            vst3.head.setAt (map, at, rolling);
            vst3.run (block);
        }
    };

    play (0, (int64_t) map.frameOf (120.0), true);      // through both changes and on
    play (from, (int64_t) rate / 2, false);             // stopped, located back
    const auto secondPass = (int64_t) lv2.left.size();
    play (from, (int64_t) (seconds * rate), true);

    std::vector<int64_t> expected;
    for (double q = std::ceil (map.quarters (from)); map.frameOf (q) - (double) from < seconds * rate - (double) block; q += 1.0)
        expected.push_back (secondPass + (int64_t) std::ceil (map.frameOf (q) - (double) from - 1.0e-6));

    const auto delay = onsetDelay (rate);
    const auto inPass = [&] (const std::vector<float>& left)
    {
        std::vector<int64_t> found;
        for (const auto at : onsets (left))
            if (at >= secondPass)
                found.push_back (at);
        return found;
    };

    const auto fromLv2 = inPass (lv2.left);
    const auto fromVst3 = inPass (vst3.left);
    ASSERT_GE (expected.size(), 90u);
    ASSERT_EQ (fromLv2.size(), expected.size());
    ASSERT_EQ (fromVst3.size(), expected.size());

    const auto slack = (int64_t) std::lround (2.0 * rate / 48000.0);
    int64_t earliest = 0, latest = 0;
    int apart = 0;

    for (size_t i = 0; i < expected.size(); ++i)
    {
        const auto due = expected[i] + delay;
        earliest = std::min (earliest, fromLv2[i] - due);
        latest = std::max (latest, fromLv2[i] - due);
        EXPECT_TRUE (fromLv2[i] >= due && fromLv2[i] <= due + slack) << "LV2 kick " << i << " at " << fromLv2[i] << ", due at " << due;
        EXPECT_TRUE (fromVst3[i] >= due && fromVst3[i] <= due + slack) << "VST3 kick " << i << " at " << fromVst3[i] << ", due at " << due;
        // The LV2's line, laid from a rounded position, settles on the grid within a sample.
        EXPECT_LE (std::abs (fromLv2[i] - fromVst3[i]), 1) << "kick " << i;
        apart += fromLv2[i] != fromVst3[i] ? 1 : 0;
    }

    RecordProperty ("oneSampleApart", apart);
    RecordProperty ("lv2EarliestAgainstTheGrid", (int) earliest);
    RecordProperty ("lv2LatestAgainstTheGrid", (int) latest);
}

} // namespace
