// The built LV2 bundle run the way an LV2 host runs it: loaded through lilv, its ports connected,
// blocks of varying length with MIDI, parameter and time:Position events on its atom input.
//
// The kick plays alone and short, so every kick of the default pattern (one on each quarter
// note) shows as an onset on the main output; the tests compare those onsets with where the
// host's timeline puts the quarter notes.

#include "tests/lv2/Lv2HostKit.h"
#include "tests/LargeXml.h"

#include <lv2/ui/ui.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <limits>
#include <ostream>
#include <thread>

namespace
{

using namespace tesk::test;

constexpr int blockSizes[] = { 256, 300, 512, 77, 411 };   // hosts may vary the block length

//==============================================================================

// barAndTicks: the beat within the bar cut down to a 1920th, as hosts that count ticks send it.
enum class Form { beat, barAndBarBeat, barAndTicks };
enum class Sending { everyBlock, onChange };

struct TransportCase
{
    const char* name;
    Form form;
    Sending sending;
};

/** The position message for the timeline at `sample`, `frame` samples into the block. */
Position positionAt (const std::vector<Change>& timeline, int64_t sample, int frame, Form form)
{
    const Change* c = &timeline.front();

    for (const auto& change : timeline)
        if (change.sample <= sample)
            c = &change;

    const double quarters = c->quarters() + (double) (sample - c->sample) * c->quartersPerSample();
    const double beats = quarters * c->beatUnit / 4.0;

    Position p;
    p.frame = frame;
    p.speed = c->rolling ? 1.0 : 0.0;
    p.bpm = c->bpm;
    p.beatUnit = c->beatUnit;
    p.beatsPerBar = c->beatsPerBar;

    if (form == Form::beat)
    {
        p.beat = beats;
    }
    else
    {
        p.bar = (int64_t) std::floor (beats / c->beatsPerBar);
        p.barBeat = beats - (double) *p.bar * c->beatsPerBar;

        if (form == Form::barAndTicks)
            p.barBeat = std::floor (*p.barBeat * 1920.0) / 1920.0;
    }

    return p;
}
void PrintTo (const TransportCase& c, std::ostream* os)
{
    *os << c.name;
}

class Lv2Transport : public ::testing::TestWithParam<TransportCase> {};

TEST_P (Lv2Transport, KicksFallOnTheHostsQuarterNotes)
{
    const auto param = GetParam();
    const auto delay = onsetDelay();

    // Start inside bar 3; locate with a new tempo in the middle of a block; 6/8 at 150 eighths a
    // minute; stop; start again from the top. Every change but the mid-block one falls on a
    // block start.
    std::vector<int64_t> starts;
    int64_t length = 0;

    for (int b = 0; length < 10 * (int64_t) sampleRate; ++b)
    {
        starts.push_back (length);
        length += blockSizes[b % std::size (blockSizes)];
    }

    const auto startOf = [&] (double seconds)
    {
        return *std::lower_bound (starts.begin(), starts.end(), (int64_t) (seconds * sampleRate));
    };

    const std::vector<Change> timeline {
        { 0,                           true,  120.0, 3, 1.5 },
        { startOf (2.3) + 100,         true,  90.0,  10, 0.25 },
        { startOf (4.6),               true,  150.0, 2, 3.0, 8, 6.0 },
        { startOf (6.5),               false, 150.0, 5, 0.5 },
        { startOf (7.7),               true,  100.0, 0, 0.0 },
    };

    Lv2Host host;
    ASSERT_TRUE (host.loaded());

    size_t next = 0;

    for (size_t b = 0; b < starts.size(); ++b)
    {
        const auto start = starts[b];
        const int n = blockSizes[b % std::size (blockSizes)];
        host.beginEvents();

        if (b == 0)
            soloShortKick (host);

        if (param.sending == Sending::everyBlock)
            host.addPosition (positionAt (timeline, start, 0, param.form));

        for (; next < timeline.size() && timeline[next].sample < start + n; ++next)
        {
            const int frame = (int) (timeline[next].sample - start);

            if (param.sending == Sending::onChange || frame > 0)
                host.addPosition (positionAt (timeline, timeline[next].sample, frame, param.form));
        }

        host.run (n);
    }

    const auto expected = expectedKicks (timeline, length);
    const auto found = onsets (host.left);
    ASSERT_GE (expected.size(), 14u);
    ASSERT_EQ (found.size(), expected.size()) << param.name;

    // A hit due exactly on a sample may come one sample later when the host's position is a
    // float; the kick's first sample may stay under the onset threshold.
    for (size_t i = 0; i < expected.size(); ++i)
    {
        const auto late = found[i] - (expected[i] + delay);
        EXPECT_TRUE (late >= 0 && late <= 2)
            << param.name << ": kick " << i << " of " << expected.size() << " at " << found[i]
            << ", due at " << expected[i] + delay;
    }
}

// A case's name for the test list: its description with only letters and digits kept.
const auto nameOfCase = [] (const auto& test)
{
    std::string name = test.param.name;
    name.erase (std::remove_if (name.begin(), name.end(), [] (char c) { return ! std::isalnum ((unsigned char) c); }),
                name.end());
    return name;
};

INSTANTIATE_TEST_SUITE_P (
    Hosts, Lv2Transport,
    ::testing::Values (TransportCase { "beat, every block", Form::beat, Sending::everyBlock },
                       TransportCase { "bar and barBeat, every block", Form::barAndBarBeat, Sending::everyBlock },
                       TransportCase { "beat, on change only", Form::beat, Sending::onChange },
                       TransportCase { "bar and barBeat, on change only", Form::barAndBarBeat, Sending::onChange },
                       TransportCase { "bar and barBeat in ticks, every block", Form::barAndTicks, Sending::everyBlock }),
    nameOfCase);

//==============================================================================
// A host that sends a value that is no number gets the parameter's default: the kit still sounds.
TEST (Lv2Host, NaNForEveryParameterLeavesTheKitSounding)
{
    Lv2Host host;
    ASSERT_TRUE (host.loaded());
    auto* world = host.world;

    auto* writable = lilv_new_uri (world, LV2_PATCH__writable);
    auto* params = lilv_world_find_nodes (world, lilv_plugin_get_uri (host.plugin), writable, nullptr);
    const std::string prefix = std::string (KALDRO_LV2_URI) + ":";
    std::vector<std::string> ids;

    LILV_FOREACH (nodes, i, params)
    {
        const std::string uri = lilv_node_as_uri (lilv_nodes_get (params, i));

        if (uri.rfind (prefix, 0) == 0)
            ids.push_back (uri.substr (prefix.size()));
    }

    lilv_nodes_free (params);
    lilv_node_free (writable);
    EXPECT_EQ (ids.size(), 202u);

    host.beginEvents();
    for (const auto& id : ids)
        host.addParameter (id.c_str(), std::numeric_limits<float>::quiet_NaN());
    host.run (maxBlock);

    const float sum = host.play ({ 36, 38, 39, 37, 45, 42, 46, 49 }, 4);
    EXPECT_TRUE (std::isfinite (sum));
    EXPECT_GT (sum, 0.0f);
}

//==============================================================================
// Outputs the host leaves unconnected take nothing from the others: the main left still plays
// the kit with the main right and a drum's own output unconnected.
TEST (Lv2Host, OutputsLeftUnconnectedLeaveTheOthersSounding)
{
    Lv2Host host ({ "audio_out_2", "audio_out_3" });
    ASSERT_TRUE (host.loaded());

    const float sum = host.play ({ 36, 38, 42 }, 3);
    EXPECT_TRUE (std::isfinite (sum));
    EXPECT_GT (sum, 1.0f);
}

//==============================================================================
// What the plug-in changes itself (here a program change loads a preset on its message thread)
// reaches the host as patch:Set messages.
TEST (Lv2Host, ParametersThePlugInChangesReachTheHost)
{
    Lv2Host host;
    ASSERT_TRUE (host.loaded());

    host.beginEvents();
    host.addProgramChange (1);
    host.run (maxBlock);
    int sent = host.sentParameters();

    // The message thread takes its time; the wait ends as soon as the values arrive.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds (20);

    while (sent == 0 && std::chrono::steady_clock::now() < giveUp)
    {
        std::this_thread::yield();
        host.beginEvents();
        host.run (64);
        sent = host.sentParameters();
    }

    EXPECT_GT (sent, 0);

    // Each value in the type the description gives its parameter, as hosts read it.
    auto* range = lilv_new_uri (host.world, "http://www.w3.org/2000/01/rdf-schema#range");

    for (const auto& [property, type] : host.sentValueTypes())
    {
        auto* subject = lilv_new_uri (host.world, property.c_str());
        auto* described = lilv_world_get (host.world, subject, range, nullptr);
        ASSERT_NE (described, nullptr) << property;
        EXPECT_EQ (type, lilv_node_as_uri (described)) << property;
        lilv_node_free (described);
        lilv_node_free (subject);
    }

    lilv_node_free (range);
}

//==============================================================================
// Hosts send a value in its parameter's type: a switch as atom:Bool, a choice as atom:Int. Each
// sounds as the same value sent as atom:Float does.
TEST (Lv2Host, ValuesInTheParametersTypesSoundAsFloats)
{
    const auto render = [] (const char* soloType, const char* modelType)
    {
        Lv2Host host;
        EXPECT_TRUE (host.loaded());

        if (! host.loaded())
            return 0.0f;

        host.beginEvents();
        host.addParameter ("snareSolo", 1.0f, soloType);
        host.addParameter ("kickModel", 3.0f, modelType);
        host.run (maxBlock);
        return host.play ({ 36, 38 }, 4);
    };

    const auto asFloats = render (LV2_ATOM__Float, LV2_ATOM__Float);
    const auto typed = render (LV2_ATOM__Bool, LV2_ATOM__Int);
    const auto untouched = [&]
    {
        Lv2Host host;
        EXPECT_TRUE (host.loaded());
        return host.loaded() ? host.play ({ 36, 38 }, 4) : 0.0f;
    }();

    EXPECT_GT (typed, 0.0f);
    EXPECT_EQ (typed, asFloats);
    EXPECT_NE (typed, untouched);
}

//==============================================================================
TEST (Lv2Bundle, CarriesTheProjectVersionAndLicence)
{
    Lv2Host host;
    ASSERT_NE (host.plugin, nullptr);
    auto* world = host.world;
    const auto* uri = lilv_plugin_get_uri (host.plugin);

    auto value = [&] (const char* predicate) -> std::string
    {
        auto* p = lilv_new_uri (world, predicate);
        auto* v = lilv_world_get (world, uri, p, nullptr);
        std::string text = v != nullptr ? lilv_node_as_string (v) : "";
        lilv_node_free (v);
        lilv_node_free (p);
        return text;
    };

    EXPECT_EQ (value ("http://usefulinc.com/ns/doap#license"), "http://opensource.org/licenses/GPL-3.0");
    EXPECT_EQ (value (LV2_CORE__minorVersion), KALDRO_VERSION_MINOR);
    EXPECT_EQ (value (LV2_CORE__microVersion), KALDRO_VERSION_MICRO);

    auto* release = lilv_new_uri (world, "http://usefulinc.com/ns/doap#release");
    auto* revision = lilv_new_uri (world, "http://usefulinc.com/ns/doap#revision");
    auto* releaseNode = lilv_world_get (world, uri, release, nullptr);
    ASSERT_NE (releaseNode, nullptr);
    auto* revisionNode = lilv_world_get (world, releaseNode, revision, nullptr);
    ASSERT_NE (revisionNode, nullptr);
    EXPECT_STREQ (lilv_node_as_string (revisionNode), KALDRO_VERSION);
    lilv_node_free (revisionNode);
    lilv_node_free (releaseNode);
    lilv_node_free (revision);
    lilv_node_free (release);
}

// ui:resize is deprecated (LV2 1.18): the editor's description names it nowhere, and its
// extension data does not offer it; it still says that it sizes itself (ui:noUserResize).
TEST (Lv2Bundle, EditorNamesNoDeprecatedResize)
{
    Lv2Host host;
    ASSERT_NE (host.plugin, nullptr);
    auto* world = host.world;
    auto* uis = lilv_plugin_get_uis (host.plugin);
    ASSERT_EQ (lilv_uis_size (uis), 1u);
    const auto* ui = lilv_uis_get (uis, lilv_uis_begin (uis));
    const auto* uiUri = lilv_ui_get_uri (ui);

    auto* resize = lilv_new_uri (world, LV2_UI__resize);
    auto* noUserResize = lilv_new_uri (world, LV2_UI__noUserResize);
    auto* optional = lilv_new_uri (world, LV2_CORE__optionalFeature);

    for (const char* predicate : { LV2_CORE__extensionData, LV2_CORE__optionalFeature, LV2_CORE__requiredFeature })
    {
        auto* p = lilv_new_uri (world, predicate);
        EXPECT_FALSE (lilv_world_ask (world, uiUri, p, resize)) << predicate;
        lilv_node_free (p);
    }

    EXPECT_TRUE (lilv_world_ask (world, uiUri, optional, noUserResize));

    auto* path = lilv_file_uri_parse (lilv_node_as_uri (lilv_ui_get_binary_uri (ui)), nullptr);
    const std::string binary = path;
    lilv_free (path);
    auto* library = dlopen (binary.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (library, nullptr) << dlerror();
    const auto descriptorOf = reinterpret_cast<LV2UI_DescriptorFunction> (dlsym (library, "lv2ui_descriptor"));
    ASSERT_NE (descriptorOf, nullptr);
    const auto* descriptor = descriptorOf (0);
    ASSERT_NE (descriptor, nullptr);
    ASSERT_NE (descriptor->extension_data, nullptr);
    EXPECT_EQ (descriptor->extension_data (LV2_UI__resize), nullptr);
    EXPECT_NE (descriptor->extension_data (LV2_UI__idleInterface), nullptr);
    dlclose (library);

    lilv_node_free (optional);
    lilv_node_free (noUserResize);
    lilv_node_free (resize);
}

TEST (Lv2Bundle, ScalePointsAreValuesOfTheParametersOwnRange)
{
    Lv2Host host;
    ASSERT_NE (host.plugin, nullptr);
    auto* world = host.world;

    auto* scalePoint = lilv_new_uri (world, LV2_CORE__scalePoint);
    auto* rdfValue = lilv_new_uri (world, "http://www.w3.org/1999/02/22-rdf-syntax-ns#value");
    auto* minimum = lilv_new_uri (world, LV2_CORE__minimum);
    auto* maximum = lilv_new_uri (world, LV2_CORE__maximum);
    int checked = 0;

    // A switch, choices of four, seven and ten items.
    for (const char* id : { "seqOn", "rate", "play", "kickModel" })
    {
        auto* param = lilv_new_uri (world, (std::string (KALDRO_LV2_URI) + ":" + id).c_str());
        auto* points = lilv_world_find_nodes (world, param, scalePoint, nullptr);
        std::vector<float> values;

        LILV_FOREACH (nodes, i, points)
        {
            auto* v = lilv_world_get (world, lilv_nodes_get (points, i), rdfValue, nullptr);
            ASSERT_NE (v, nullptr) << id;
            values.push_back (lilv_node_as_float (v));
            lilv_node_free (v);
        }

        std::sort (values.begin(), values.end());
        auto* lo = lilv_world_get (world, param, minimum, nullptr);
        auto* hi = lilv_world_get (world, param, maximum, nullptr);
        ASSERT_TRUE (lo != nullptr && hi != nullptr) << id;
        ASSERT_GE (values.size(), 2u) << id;

        // One point per item, one apart, from the minimum to the maximum.
        EXPECT_EQ (values.front(), lilv_node_as_float (lo)) << id;
        EXPECT_EQ (values.back(), lilv_node_as_float (hi)) << id;

        for (size_t i = 1; i < values.size(); ++i)
            EXPECT_EQ (values[i] - values[i - 1], 1.0f) << id;

        ++checked;
        lilv_node_free (lo);
        lilv_node_free (hi);
        lilv_nodes_free (points);
        lilv_node_free (param);
    }

    EXPECT_EQ (checked, 4);
    lilv_node_free (maximum);
    lilv_node_free (minimum);
    lilv_node_free (rdfValue);
    lilv_node_free (scalePoint);
}

//==============================================================================
// The host's audio thread: what the plug-in's run does in each kind of block, counted inside run
// after a few blocks of warming up. Block lengths change under the maximum throughout.
struct RealTimeCase
{
    const char* name;
    int notesPerBlock;          // MIDI notes (most of them notes that play nothing)
    bool automation;            // patch:Set of a few parameters in every block
    bool stateThread;           // another thread saves and restores the state meanwhile
    bool getAll = false;        // a patch:Get for every parameter in every block
    size_t outputRoom = 1 << 19;    // the bytes of the host's atom output buffer
};

void PrintTo (const RealTimeCase& c, std::ostream* os)
{
    *os << c.name;
}

class Lv2RealTime : public ::testing::TestWithParam<RealTimeCase> {};

TEST_P (Lv2RealTime, RunNeitherAllocatesNorWaitsNorCallsTheSystem)
{
    // Under the sanitizers nothing is counted (they wrap the C library themselves), but the
    // audio and state threads still run for them to watch.
    const auto param = GetParam();
    Lv2Host host;
    ASSERT_TRUE (host.loaded());
    host.outputRoom = param.outputRoom;

    std::atomic<bool> done { false };
    std::atomic<int> restores { 0 };
    std::thread stateThread;

    const auto fill = [&] (int b, int n)
    {
        host.beginEvents();

        if (param.automation)
        {
            host.addParameter ("kickTune", (float) (b % 24) - 12.0f);
            host.addParameter ("padX", (float) (b % 100) / 100.0f);
            host.addParameter ("seqOn", (float) (b % 2));
        }

        if (param.getAll)
            host.addPatchGet();

        for (int i = 0; i < param.notesPerBlock; ++i)
            host.addNoteOn ((int) ((int64_t) i * n / param.notesPerBlock), i % 8 == 0 ? 36 : 54, 100);
    };

    for (int b = 0; b < 20; ++b)
    {
        const int n = blockSizes[b % std::size (blockSizes)];
        fill (b, n);
        host.run (n);
    }

    if (param.stateThread)
        stateThread = std::thread ([&]
        {
            while (! done.load())
            {
                host.saveAndRestore();
                restores.fetch_add (1);
            }
        });

    Lv2Host::Counts counts;
    int blocks = 0;

    // With a state thread: on until it has restored a few times, whatever the machine's speed.
    for (int b = 20; b < 420 || (param.stateThread && restores.load() < 5 && b < 200000); ++b, ++blocks)
    {
        const int n = blockSizes[b % std::size (blockSizes)];
        fill (b, n);
        host.runCounted (n, counts);
    }

    done = true;

    if (stateThread.joinable())
        stateThread.join();

    EXPECT_EQ (counts.allocations, 0) << param.name << ", " << blocks << " blocks";
    EXPECT_EQ (counts.locks, 0) << param.name << ", " << blocks << " blocks";
    EXPECT_EQ (counts.systemCalls, 0) << param.name << ", " << blocks << " blocks";
}

INSTANTIATE_TEST_SUITE_P (
    Loads, Lv2RealTime,
    ::testing::Values (RealTimeCase { "notes", 2, false, false },
                       RealTimeCase { "MIDI bursts", 3000, false, false },
                       RealTimeCase { "automation", 2, true, false },
                       RealTimeCase { "automation while the state is saved and restored", 2, true, true },
                       RealTimeCase { "answers into 128 bytes", 2, true, false, true, 128 },
                       RealTimeCase { "answers into 1 KiB", 2, true, false, true, 1024 }),
    nameOfCase);

//==============================================================================
// A MIDI flood keeps every note where the host put it, also a note the host sent out of order
// (after a later one).
TEST (Lv2Host, MidiFloodsAndNotesOutOfOrderKeepTheirFrames)
{
    const auto delay = onsetDelay();

    struct Case
    {
        const char* name;
        int flood;          // notes that play nothing, spread over the block
        bool outOfOrder;    // a later note sent before the kick
    };

    for (const auto& c : { Case { "in order", 0, false }, Case { "out of order", 0, true },
                           Case { "in a flood", 10000, false }, Case { "out of order in a flood", 10000, true } })
    {
        Lv2Host host;
        ASSERT_TRUE (host.loaded());
        host.beginEvents();
        soloShortKick (host);
        host.run (maxBlock);

        constexpr int kickFrame = 200;
        host.beginEvents();

        for (int i = 0; i < c.flood / 2; ++i)
            host.addNoteOn (i * kickFrame / (c.flood / 2), 54, 100);

        if (c.outOfOrder)
            host.addNoteOn (450, 36, 127);

        host.addNoteOn (kickFrame, 36, 127);

        for (int i = 0; i < c.flood / 2; ++i)
            host.addNoteOn (kickFrame + i * (maxBlock - kickFrame) / (c.flood / 2), 54, 100);

        host.run (maxBlock);

        for (int b = 0; b < 20; ++b)
        {
            host.beginEvents();
            host.run (maxBlock);
        }

        const auto found = onsets (host.left);
        ASSERT_FALSE (found.empty()) << c.name;
        EXPECT_EQ (found.front(), maxBlock + kickFrame + delay) << c.name;
    }
}

//==============================================================================
// Hosts leave out what they do not know: a time:Position with only some of its fields, and
// patch:Set messages without a property or a value, leave the kit playing.
TEST (Lv2Host, IncompleteMessagesLeaveTheKitPlaying)
{
    Lv2Host host;
    ASSERT_TRUE (host.loaded());

    const std::vector<std::vector<const char*>> positions {
        {},
        { LV2_TIME__speed },
        { LV2_TIME__frame },
        { LV2_TIME__bar },
        { LV2_TIME__barBeat },
        { LV2_TIME__beat },
        { LV2_TIME__beatUnit, LV2_TIME__beatsPerBar },
        { LV2_TIME__speed, LV2_TIME__beatsPerMinute },
        { LV2_TIME__speed, LV2_TIME__beatsPerMinute, LV2_TIME__bar, LV2_TIME__barBeat },
    };

    for (const auto& fields : positions)
    {
        host.beginEvents();
        host.addPositionOnly (fields);
        host.run (maxBlock);
    }

    host.beginEvents();
    host.addIncompleteParameter (true, false);
    host.addIncompleteParameter (false, true);
    host.addIncompleteParameter (false, false);
    host.run (maxBlock);

    const float sum = host.play ({ 36, 38, 42 }, 4);
    EXPECT_TRUE (std::isfinite (sum));
    EXPECT_GT (sum, 0.0f);
}

//==============================================================================
// A host may free the plug-in while its message thread moves what the pad drives; instances
// freed right after the pad was moved leave nothing behind that the message thread still calls
// (the sanitizer builds see a use after free or a race).
TEST (Lv2Host, FreedWhileThePadMoves)
{
    for (int i = 0; i < 8; ++i)
    {
        Lv2Host host;
        ASSERT_TRUE (host.loaded());

        for (int b = 0; b < 4; ++b)
        {
            host.beginEvents();
            host.addParameter ("padX", (float) ((b + i) % 5) / 4.0f);
            host.addParameter ("padY", (float) ((b * 3 + i) % 5) / 4.0f);
            host.run (64);
        }
    }
}

} // namespace

namespace
{

//==============================================================================
// Positions no sane host sends, each after a sane one that lays a line: the block it comes in and
// those after it return in ordinary time (a hang fails on the test's timeout; the worst block's
// time is printed, not asserted) with every sample finite, and a sane position afterwards plays
// the pattern again.
TEST (Lv2Host, HostilePositionsLeaveEveryBlockOrdinary)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();
    constexpr auto most = std::numeric_limits<int64_t>::max(), least = std::numeric_limits<int64_t>::min();

    struct Case { const char* what; RawPosition p; };
    const Case cases[] = {
        { "a tempo of NaN", { .speed = 1.0, .bpm = nan } },
        { "an infinite tempo", { .speed = 1.0, .bpm = inf } },
        { "a tempo of minus infinity", { .speed = 1.0, .bpm = -inf } },
        { "a tempo of 0", { .speed = 1.0, .bpm = 0.0 } },
        { "a tiny tempo", { .speed = 1.0, .bpm = 1.0e-300 } },
        { "a tempo of 1e308", { .speed = 1.0, .bpm = 1.0e308 } },
        { "a negative tempo", { .speed = 1.0, .bpm = -120.0 } },
        { "a speed of NaN", { .speed = nan } },
        { "a speed of 1e308", { .speed = 1.0e308 } },
        { "a speed of -1e308", { .speed = -1.0e308 } },
        { "the largest frame", { .frame = most, .speed = 1.0, .bpm = 120.0, .beat = 8.0 } },
        { "the smallest frame", { .frame = least, .speed = 1.0, .bpm = 120.0, .beat = 8.0 } },
        { "the largest bar", { .bar = most, .speed = 1.0, .barBeat = 0.0 } },
        { "the smallest bar", { .bar = least, .speed = 1.0, .barBeat = 0.0 } },
        { "a bar beat of NaN", { .bar = 2, .speed = 1.0, .barBeat = nan } },
        { "an infinite bar beat", { .bar = 2, .speed = 1.0, .barBeat = inf } },
        { "a bar beat of 1e308", { .bar = most, .speed = 1.0, .barBeat = 1.0e308 } },
        { "a beat past 2^53", { .speed = 1.0, .beat = 9007199254740993.0 } },
        { "a beat of 1e300", { .speed = 1.0, .beat = 1.0e300 } },
        { "a beat of minus infinity", { .speed = 1.0, .beat = -inf } },
        { "1e12 beats a bar", { .bar = 3, .speed = 1.0, .beatsPerBar = 1.0e12, .barBeat = 1.0 } },
        { "no beats a bar", { .bar = 3, .speed = 1.0, .beatsPerBar = 0.0, .barBeat = 1.0 } },
        { "a tiny bar", { .bar = 3, .speed = 1.0, .beatsPerBar = 1.0e-300, .barBeat = 1.0 } },
        { "a beat unit of 0", { .speed = 1.0, .beat = 4.0, .beatUnit = 0 } },
        { "a negative beat unit", { .speed = 1.0, .beat = 4.0, .beatUnit = -1 } },
        { "the largest beat unit", { .speed = 1.0, .beat = 4.0, .beatUnit = std::numeric_limits<int32_t>::max() } },
        // A new tempo with the position far on: what the search for a tempo told late walked.
        { "a new tempo 1e5 bars on", { .bar = 100000, .speed = 1.0, .bpm = 133.0, .barBeat = 0.5 } },
        { "a new tempo 1e7 bars on", { .bar = 10000000, .speed = 1.0, .bpm = 133.0, .barBeat = 0.5 } },
        { "a new tempo 2.5e8 bars on", { .bar = 250000000, .speed = 1.0, .bpm = 133.0, .barBeat = 0.5 } },
        { "a new tempo 2.5e15 bars on", { .bar = 2500000000000000, .speed = 1.0, .bpm = 133.0, .barBeat = 0.5 } },
        { "a new tiny tempo 1e7 bars on", { .bar = 10000000, .speed = 1.0, .bpm = 1.0e-300, .barBeat = 0.5 } },
        { "a new tempo at the largest frame", { .frame = most, .speed = 1.0, .bpm = 97.0, .beat = 1.0e15 } },
    };

    Lv2Host host;
    ASSERT_TRUE (host.loaded());
    host.beginEvents();
    soloShortKick (host);
    host.run (maxBlock);

    double worstMs = 0.0;
    const char* worst = "";

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        host.beginEvents();
        host.addRawPosition ({ .frame = host.played, .bar = 2, .speed = 1.0, .bpm = 120.0, .beatsPerBar = 4.0, .barBeat = 0.0, .beatUnit = 4 });
        host.run (maxBlock);

        for (int b = 0; b < 4; ++b)
        {
            host.beginEvents();
            if (b == 0)
                host.addRawPosition (c.p, 100);

            const auto began = std::chrono::steady_clock::now();
            host.run (maxBlock);
            const auto ms = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - began).count();

            if (ms > worstMs)
            {
                worstMs = ms;
                worst = c.what;
            }
        }
    }

    EXPECT_TRUE (std::all_of (host.left.begin(), host.left.end(), [] (float x) { return std::isfinite (x); }));
    std::printf ("worst block: %.3f ms (%s)\n", worstMs, worst);

    // A sane position again: the kicks come back.
    const auto before = host.left.size();
    for (int b = 0; b < 200; ++b)
    {
        host.beginEvents();
        if (b == 0)
            host.addRawPosition ({ .frame = host.played, .bar = 0, .speed = 1.0, .bpm = 120.0, .beatsPerBar = 4.0, .barBeat = 0.0, .beatUnit = 4 });
        host.run (maxBlock);
    }

    const std::vector<float> after (host.left.begin() + (std::ptrdiff_t) before, host.left.end());
    EXPECT_GE (onsets (after).size(), 3u);
}

//==============================================================================
// Hosts ask for the parameters' values before they show controls of their own: every one is
// answered with the value it holds, or the one asked for alone; a question about something
// else gets no answer.
TEST (Lv2Host, PatchGetIsAnsweredWithTheValuesTheParametersHold)
{
    Lv2Host host;
    ASSERT_TRUE (host.loaded());
    const std::string prefix = std::string (KALDRO_LV2_URI) + ":";

    // A value of the host's own, once the parameter has taken it on the message thread.
    host.beginEvents();
    host.addParameter ("tempo", 133.0f);
    host.run (maxBlock);

    std::map<std::string, double> all;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds (20);

    do
    {
        std::this_thread::yield();
        host.beginEvents();
        host.addPatchGet();
        host.run (64);
        all = host.sentValues();
    }
    while ((all.count (prefix + "tempo") == 0 || all[prefix + "tempo"] != 133.0) && std::chrono::steady_clock::now() < giveUp);

    auto* writable = lilv_new_uri (host.world, LV2_PATCH__writable);
    auto* fallback = lilv_new_uri (host.world, LV2_CORE__default);
    auto* self = lilv_new_uri (host.world, KALDRO_LV2_URI);
    auto* properties = lilv_world_find_nodes (host.world, self, writable, nullptr);

    EXPECT_EQ (all.size(), (size_t) lilv_nodes_size (properties));
    EXPECT_EQ (all[prefix + "tempo"], 133.0);

    LILV_FOREACH (nodes, i, properties)
    {
        const auto* property = lilv_nodes_get (properties, i);
        const std::string uri = lilv_node_as_uri (property);

        if (uri == prefix + "tempo")
            continue;

        auto* value = lilv_world_get (host.world, property, fallback, nullptr);
        ASSERT_NE (value, nullptr) << uri;
        ASSERT_EQ (all.count (uri), 1u) << uri;
        EXPECT_NEAR (all[uri], lilv_node_as_float (value), 1.0e-4 * std::max (1.0, std::abs (all[uri]))) << uri;
        lilv_node_free (value);
    }

    lilv_nodes_free (properties);
    lilv_node_free (self);
    lilv_node_free (fallback);
    lilv_node_free (writable);

    struct Ask { const char* what; const char* id; const char* subject; size_t answers; };
    for (const auto& ask : { Ask { "one parameter", "kickTune", nullptr, 1 },
                             Ask { "one parameter of the plug-in by name", "kickTune", KALDRO_LV2_URI, 1 },
                             Ask { "a parameter there is not", "noSuchParameter", nullptr, 0 },
                             Ask { "something else", nullptr, "urn:something:else", 0 } })
    {
        SCOPED_TRACE (ask.what);
        host.beginEvents();
        host.addPatchGet (ask.id, ask.subject);
        host.run (64);
        const auto answered = host.sentValues();
        EXPECT_EQ (answered.size(), ask.answers);
        if (ask.answers == 1)
        {
            EXPECT_EQ (answered.begin()->first, prefix + ask.id);
        }
    }
}

// However many patch:Get asking for everything a block brings, every parameter is answered once;
// the next block, asking nothing, sends nothing.
TEST (Lv2Host, ManyPatchGetsInOneBlockAreAnsweredOnce)
{
    Lv2Host host;
    ASSERT_TRUE (host.loaded());
    host.beginEvents();
    host.run (64);

    for (const int gets : { 1, 2000 })
    {
        SCOPED_TRACE (gets);
        host.beginEvents();
        for (int i = 0; i < gets; ++i)
            host.addPatchGet();
        host.run (64);
        const auto sent = host.sentParameters();
        EXPECT_GE (sent, 202);
        EXPECT_EQ ((size_t) sent, host.sentValues().size()) << "each parameter once";

        host.beginEvents();
        host.run (64);
        EXPECT_EQ (host.sentParameters(), 0);
    }
}


// A patch:Get's answer longer than the host's output buffer goes on in the blocks after, each
// event whole, until every parameter has been answered; one parameter asked for again in every
// block (the first answered, so the first in line) does not keep the others waiting.
TEST (Lv2Host, AnswerLongerThanTheOutputBufferGoesOnInLaterBlocks)
{
    struct Case { size_t room; bool askFirstAgain; };

    for (const auto c : { Case { 128, false }, Case { 1024, false }, Case { 128, true }, Case { 1024, true } })
    {
        SCOPED_TRACE (testing::Message() << c.room << " bytes" << (c.askFirstAgain ? ", the first asked for again" : ""));
        Lv2Host host;
        ASSERT_TRUE (host.loaded());
        host.outputRoom = c.room;
        host.beginEvents();
        host.run (64);
        ASSERT_EQ (host.sentParameters(), 0);

        auto* writable = lilv_new_uri (host.world, LV2_PATCH__writable);
        auto* self = lilv_new_uri (host.world, KALDRO_LV2_URI);
        auto* properties = lilv_world_find_nodes (host.world, self, writable, nullptr);
        const auto parameters = (size_t) lilv_nodes_size (properties);
        lilv_nodes_free (properties);
        lilv_node_free (self);
        lilv_node_free (writable);

        const std::string prefix = std::string (KALDRO_LV2_URI) + ":";
        std::map<std::string, int> answers;
        std::string first;
        int blocks = 0;

        host.beginEvents();
        host.addPatchGet();

        while (answers.size() < parameters && blocks < 2000)
        {
            host.run (64);
            ++blocks;
            const auto sent = host.sentValueTypes();
            ASSERT_FALSE (sent.empty()) << "block " << blocks << " sent nothing with " << answers.size() << " answered";
            ASSERT_EQ ((size_t) host.sentParameters(), sent.size()) << "an event cut short in block " << blocks;

            for (const auto& [property, type] : sent)
                ++answers[property];

            if (first.empty())
                first = sent.front().first.substr (prefix.size());

            host.beginEvents();

            if (c.askFirstAgain)
                host.addPatchGet (first.c_str());
        }

        EXPECT_EQ (answers.size(), parameters) << "after " << blocks << " blocks";

        if (! c.askFirstAgain)
        {
            for (const auto& [property, count] : answers)
            {
                EXPECT_EQ (count, 1) << property;
            }

            host.run (64);
            EXPECT_EQ (host.sentParameters(), 0) << "once all are answered";
        }
    }
}

} // namespace

namespace
{

// The values of every parameter, as the plug-in answers a patch:Get, once its tempo reads `tempo`
// (any tempo when none is given: the parameters take a host's changes and a restore on the
// message thread); empty if it never does.
std::map<std::string, double> valuesOnceTempoIs (Lv2Host& host, std::optional<double> tempo = {})
{
    const auto key = std::string (KALDRO_LV2_URI) + ":tempo";
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds (20);

    do
    {
        std::this_thread::yield();
        host.beginEvents();
        host.addPatchGet();
        host.run (64);

        if (auto all = host.sentValues(); all.count (key) != 0 && (! tempo || all[key] == *tempo))
            return all;
    }
    while (std::chrono::steady_clock::now() < giveUp);

    return {};
}

} // namespace

// The fullest MIDI map file the plug-in reads, carried parts at every limit of its reader, never
// keeps a project from reopening: the state holds the map's own links and reads back whole.
TEST (Lv2Host, AProjectReopensWholeBesideTheFullestMapFile)
{
    char folder[] = "/tmp/kaldro-lv2-home-XXXXXX";
    ASSERT_NE (mkdtemp (folder), nullptr);
    const std::string home (folder);
    const char* savedHome = std::getenv ("HOME");
    const std::string saved = savedHome != nullptr ? savedHome : "";
    setenv ("HOME", home.c_str(), 1);

    {
        // The ids of its parameters, as the bundle names them.
        std::vector<std::string> ids;
        {
            Lv2Host lister;
            ASSERT_TRUE (lister.loaded());
            const std::string prefix = std::string (KALDRO_LV2_URI) + ":";
            auto* writable = lilv_new_uri (lister.world, LV2_PATCH__writable);
            auto* self = lilv_new_uri (lister.world, KALDRO_LV2_URI);
            auto* properties = lilv_world_find_nodes (lister.world, self, writable, nullptr);
            LILV_FOREACH (nodes, i, properties)
                ids.push_back (std::string (lilv_node_as_uri (lilv_nodes_get (properties, i))).substr (prefix.size()));
            lilv_nodes_free (properties);
            lilv_node_free (self);
            lilv_node_free (writable);
        }
        ASSERT_EQ (ids.size(), 202u);

        const auto folderOfMap = std::filesystem::path (home) / "Music" / "Pavikor" / "TESK KALDRO";
        std::filesystem::create_directories (folderOfMap);
        std::ofstream (folderOfMap / "MIDI Map.xml") << tesk::test::large::fullestMap (ids, 32, 1024, 65536);

        Lv2Host host;
        ASSERT_TRUE (host.loaded());

        const auto before = valuesOnceTempoIs (host);
        ASSERT_FALSE (before.empty());
        const auto state = host.saveState();
        ASSERT_NE (state, nullptr);

        host.beginEvents();
        host.addParameter ("tempo", 133.0f);
        host.run (maxBlock);
        ASSERT_FALSE (valuesOnceTempoIs (host, 133.0).empty());

        host.restoreState (state);
        const auto after = valuesOnceTempoIs (host, before.at (std::string (KALDRO_LV2_URI) + ":tempo"));
        int differ = 0;
        for (const auto& [uri, value] : before)
            differ += after.count (uri) != 0 && after.at (uri) == value ? 0 : 1;
        EXPECT_EQ (differ, 0) << "of " << before.size() << " parameters, the restore did not take";
    }

    if (saved.empty())
        unsetenv ("HOME");
    else
        setenv ("HOME", saved.c_str(), 1);

    std::filesystem::remove_all (home);
}
