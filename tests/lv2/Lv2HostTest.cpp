// The built LV2 bundle run the way an LV2 host runs it: loaded through lilv, its ports connected,
// blocks of varying length with MIDI, parameter and time:Position events on its atom input.
//
// The kick plays alone and short, so every kick of the default pattern (one on each quarter
// note) shows as an onset on the main output; the tests compare those onsets with where the
// host's timeline puts the quarter notes.

#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>

#include <lv2/state/state.h>

#include "tests/plugin/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace
{

constexpr double sampleRate = 48000.0;
constexpr int maxBlock = 512;
constexpr int blockSizes[] = { 256, 300, 512, 77, 411 };   // hosts may vary the block length

//==============================================================================
/** The host's URID map. */
struct Urids
{
    LV2_URID map (const char* uri)
    {
        const auto [it, added] = ids.try_emplace (uri, (LV2_URID) ids.size() + 1);
        return it->second;
    }

    static LV2_URID mapFn (LV2_URID_Map_Handle handle, const char* uri)
    {
        return static_cast<Urids*> (handle)->map (uri);
    }

    std::map<std::string, LV2_URID> ids;
};

/** One time:Position message, as hosts write them: only the fields they know. */
struct Position
{
    int frame = 0;                      // within the block
    double speed = 1.0;
    double bpm = 120.0;
    int beatUnit = 4;
    double beatsPerBar = 4.0;
    std::optional<int64_t> bar;
    std::optional<double> barBeat;
    std::optional<double> beat;
};

/** The plug-in instance with its ports, and the host side of one block. */
class Lv2Host
{
public:
    /** `unconnected`: the symbols of audio outputs the host leaves unconnected. */
    explicit Lv2Host (std::vector<std::string> unconnected = {})
        : leftOut (std::move (unconnected))
    {
        world = lilv_world_new();
        auto* bundle = lilv_new_file_uri (world, nullptr, (std::string (KALDRO_LV2_BUNDLE) + "/").c_str());
        lilv_world_load_bundle (world, bundle);
        lilv_node_free (bundle);

        auto* uri = lilv_new_uri (world, KALDRO_LV2_URI);
        plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
        lilv_node_free (uri);

        if (plugin == nullptr)
            return;

        mapFeatureData = { &urids, &Urids::mapFn };
        const int32_t maxLength = maxBlock, minLength = 1, sequenceSize = (int32_t) atomCapacity;
        const auto intType = urids.map (LV2_ATOM__Int);
        options = {
            { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), intType, &maxLength },
            { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), intType, &minLength },
            { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__sequenceSize), sizeof (int32_t), intType, &sequenceSize },
            { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
        };
        mapFeature = { LV2_URID__map, &mapFeatureData };
        optionsFeature = { LV2_OPTIONS__options, options.data() };
        boundedFeature = { LV2_BUF_SIZE__boundedBlockLength, nullptr };
        const LV2_Feature* features[] = { &mapFeature, &optionsFeature, &boundedFeature, nullptr };

        instance = lilv_plugin_instantiate (plugin, sampleRate, features);

        if (instance == nullptr)
            return;

        lv2_atom_forge_init (&forge, &mapFeatureData);
        connectPorts();
        lilv_instance_activate (instance);
    }

    ~Lv2Host()
    {
        if (instance != nullptr)
        {
            lilv_instance_deactivate (instance);
            lilv_instance_free (instance);
        }

        lilv_world_free (world);
    }

    bool loaded() const { return instance != nullptr; }

    /** Starts the next block's events. */
    void beginEvents()
    {
        lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (input.data()), atomCapacity);
        lv2_atom_forge_sequence_head (&forge, &sequence, 0);
    }

    void addPosition (const Position& p)
    {
        lv2_atom_forge_frame_time (&forge, p.frame);
        LV2_Atom_Forge_Frame object;
        lv2_atom_forge_object (&forge, &object, 0, urids.map (LV2_TIME__Position));
        lv2_atom_forge_key (&forge, urids.map (LV2_TIME__frame));
        lv2_atom_forge_long (&forge, played + p.frame);
        lv2_atom_forge_key (&forge, urids.map (LV2_TIME__speed));
        lv2_atom_forge_float (&forge, (float) p.speed);
        lv2_atom_forge_key (&forge, urids.map (LV2_TIME__beatsPerMinute));
        lv2_atom_forge_float (&forge, (float) p.bpm);
        lv2_atom_forge_key (&forge, urids.map (LV2_TIME__beatUnit));
        lv2_atom_forge_int (&forge, p.beatUnit);
        lv2_atom_forge_key (&forge, urids.map (LV2_TIME__beatsPerBar));
        lv2_atom_forge_float (&forge, (float) p.beatsPerBar);

        if (p.bar)
        {
            lv2_atom_forge_key (&forge, urids.map (LV2_TIME__bar));
            lv2_atom_forge_long (&forge, *p.bar);
        }

        if (p.barBeat)
        {
            lv2_atom_forge_key (&forge, urids.map (LV2_TIME__barBeat));
            lv2_atom_forge_float (&forge, (float) *p.barBeat);
        }

        if (p.beat)
        {
            lv2_atom_forge_key (&forge, urids.map (LV2_TIME__beat));
            lv2_atom_forge_double (&forge, *p.beat);
        }

        lv2_atom_forge_pop (&forge, &object);
    }

    /** patch:Set of the parameter `id` to `value`, in the parameter's own units, as an atom of
        `type` (LV2_ATOM__Float, __Int or __Bool), as hosts send the type a parameter has. */
    void addParameter (const char* id, float value, const char* type = LV2_ATOM__Float)
    {
        lv2_atom_forge_frame_time (&forge, 0);
        LV2_Atom_Forge_Frame object;
        lv2_atom_forge_object (&forge, &object, 0, urids.map (LV2_PATCH__Set));
        lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__property));
        lv2_atom_forge_urid (&forge, urids.map ((std::string (KALDRO_LV2_URI) + ":" + id).c_str()));
        lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__value));

        if (std::string (type) == LV2_ATOM__Int)
            lv2_atom_forge_int (&forge, (int32_t) std::lround (value));
        else if (std::string (type) == LV2_ATOM__Bool)
            lv2_atom_forge_bool (&forge, value >= 0.5f);
        else
            lv2_atom_forge_float (&forge, value);

        lv2_atom_forge_pop (&forge, &object);
    }

    /** A patch:Set without its property or its value. */
    void addIncompleteParameter (bool withProperty, bool withValue)
    {
        lv2_atom_forge_frame_time (&forge, 0);
        LV2_Atom_Forge_Frame object;
        lv2_atom_forge_object (&forge, &object, 0, urids.map (LV2_PATCH__Set));

        if (withProperty)
        {
            lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__property));
            lv2_atom_forge_urid (&forge, urids.map ((std::string (KALDRO_LV2_URI) + ":kickTune").c_str()));
        }

        if (withValue)
        {
            lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__value));
            lv2_atom_forge_float (&forge, 0.0f);
        }

        lv2_atom_forge_pop (&forge, &object);
    }

    /** A time:Position holding only the fields named: each one a valid value. */
    void addPositionOnly (const std::vector<const char*>& fields)
    {
        lv2_atom_forge_frame_time (&forge, 0);
        LV2_Atom_Forge_Frame object;
        lv2_atom_forge_object (&forge, &object, 0, urids.map (LV2_TIME__Position));

        for (const std::string field : fields)
        {
            lv2_atom_forge_key (&forge, urids.map (field.c_str()));

            if (field == LV2_TIME__frame || field == LV2_TIME__bar)
                lv2_atom_forge_long (&forge, 4);
            else if (field == LV2_TIME__beatUnit)
                lv2_atom_forge_int (&forge, 4);
            else if (field == LV2_TIME__beat)
                lv2_atom_forge_double (&forge, 2.5);
            else
                lv2_atom_forge_float (&forge, field == LV2_TIME__beatsPerMinute ? 120.0f : 1.0f);
        }

        lv2_atom_forge_pop (&forge, &object);
    }

    void addNoteOn (int frame, int note, int velocity)
    {
        const uint8_t bytes[] = { 0x90, (uint8_t) note, (uint8_t) velocity };
        lv2_atom_forge_frame_time (&forge, frame);
        lv2_atom_forge_atom (&forge, sizeof (bytes), urids.map (LV2_MIDI__MidiEvent));
        lv2_atom_forge_write (&forge, bytes, sizeof (bytes));
    }

    /** Runs one block of `n` samples with the events added since beginEvents; the left main
        output is appended to `left`. */
    void run (int n)
    {
        lv2_atom_forge_pop (&forge, &sequence);
        auto* out = reinterpret_cast<LV2_Atom*> (output.data());
        out->type = urids.map (LV2_ATOM__Chunk);
        out->size = (uint32_t) (atomCapacity - sizeof (LV2_Atom));

        lilv_instance_run (instance, (uint32_t) n);
        left.insert (left.end(), audio[0].begin(), audio[0].begin() + n);
        played += n;
    }

    /** What the plug-in's run did that a real-time thread must not, summed over the blocks run
        with runCounted. */
    struct Counts
    {
        int allocations = 0, waits = 0, systemCalls = 0;
    };

    void runCounted (int n, Counts& counts)
    {
        lv2_atom_forge_pop (&forge, &sequence);
        auto* out = reinterpret_cast<LV2_Atom*> (output.data());
        out->type = urids.map (LV2_ATOM__Chunk);
        out->size = (uint32_t) (atomCapacity - sizeof (LV2_Atom));

        {
            const tesk::test::CountAllocations counting;
            lilv_instance_run (instance, (uint32_t) n);
            counts.allocations += counting.count();
            counts.waits += counting.waits();
            counts.systemCalls += counting.systemCalls();
        }

        left.insert (left.end(), audio[0].begin(), audio[0].begin() + n);
        played += n;
    }

    /** Saves the plug-in's state and restores it, as a host does from a thread of its own. */
    void saveAndRestore()
    {
        auto* state = lilv_state_new_from_instance (plugin, instance, &mapFeatureData, nullptr, nullptr, nullptr,
                                                    nullptr, nullptr, nullptr, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE,
                                                    nullptr);

        if (state != nullptr)
        {
            const LV2_Feature* features[] = { &mapFeature, nullptr };
            lilv_state_restore (state, instance, nullptr, nullptr, 0, features);
            lilv_state_free (state);
        }
    }

    /** Hits `notes` in a block of their own and runs `after` blocks more; gives the sum of the
        magnitudes on the main left output so far. */
    float play (std::initializer_list<int> notes, int after)
    {
        beginEvents();
        for (const int note : notes)
            addNoteOn (0, note, 120);
        run (maxBlock);

        for (int b = 0; b < after; ++b)
        {
            beginEvents();
            run (maxBlock);
        }

        float sum = 0.0f;
        for (const float x : left)
            sum += std::abs (x);

        return sum;
    }

    void addProgramChange (int program)
    {
        const uint8_t bytes[] = { 0xc0, (uint8_t) program };
        lv2_atom_forge_frame_time (&forge, 0);
        lv2_atom_forge_atom (&forge, sizeof (bytes), urids.map (LV2_MIDI__MidiEvent));
        lv2_atom_forge_write (&forge, bytes, sizeof (bytes));
    }

    /** The patch:Set messages the last block sent the host: each property's URI and the URI of
        its value's type. */
    std::vector<std::pair<std::string, std::string>> sentValueTypes()
    {
        const auto* sent = reinterpret_cast<const LV2_Atom_Sequence*> (output.data());
        const auto set = urids.map (LV2_PATCH__Set);
        const auto property = urids.map (LV2_PATCH__property);
        const auto value = urids.map (LV2_PATCH__value);
        const auto uriOf = [this] (LV2_URID id)
        {
            for (const auto& [uri, mapped] : urids.ids)
                if (mapped == id)
                    return uri;

            return std::string();
        };

        std::vector<std::pair<std::string, std::string>> found;

        LV2_ATOM_SEQUENCE_FOREACH (sent, event)
        {
            if (! lv2_atom_forge_is_object_type (&forge, event->body.type))
                continue;

            const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);
            const LV2_Atom* p = nullptr;
            const LV2_Atom* v = nullptr;
            lv2_atom_object_get (object, property, &p, value, &v, 0);

            if (object->body.otype == set && p != nullptr && v != nullptr && p->type == forge.URID)
                found.emplace_back (uriOf (reinterpret_cast<const LV2_Atom_URID*> (p)->body), uriOf (v->type));
        }

        return found;
    }

    /** How many patch:Set messages the last block sent the host. */
    int sentParameters()
    {
        const auto* sent = reinterpret_cast<const LV2_Atom_Sequence*> (output.data());
        const auto set = urids.map (LV2_PATCH__Set);
        int count = 0;

        LV2_ATOM_SEQUENCE_FOREACH (sent, event)
            if (lv2_atom_forge_is_object_type (&forge, event->body.type)
                && reinterpret_cast<const LV2_Atom_Object*> (&event->body)->body.otype == set)
                ++count;

        return count;
    }

    std::vector<float> left;
    int64_t played = 0;
    const LilvPlugin* plugin = nullptr;
    LilvWorld* world = nullptr;

private:
    void connectPorts()
    {
        const auto numPorts = lilv_plugin_get_num_ports (plugin);
        audio.resize (numPorts);
        controls.resize (numPorts, 0.0f);

        for (uint32_t i = 0; i < numPorts; ++i)
        {
            const auto* port = lilv_plugin_get_port_by_index (plugin, i);
            const std::string symbol = lilv_node_as_string (lilv_port_get_symbol (plugin, port));

            if (std::find (leftOut.begin(), leftOut.end(), symbol) != leftOut.end())
            {
                lilv_instance_connect_port (instance, i, nullptr);
            }
            else if (symbol.rfind ("audio_out_", 0) == 0)
            {
                const auto channel = std::stoul (symbol.substr (10)) - 1;
                audio[channel].assign (maxBlock, 0.0f);
                lilv_instance_connect_port (instance, i, audio[channel].data());
            }
            else if (symbol == "in")
            {
                lilv_instance_connect_port (instance, i, input.data());
            }
            else if (symbol == "out")
            {
                lilv_instance_connect_port (instance, i, output.data());
            }
            else
            {
                controls[i] = symbol == "enabled" ? 1.0f : 0.0f;
                lilv_instance_connect_port (instance, i, &controls[i]);
            }
        }
    }

    static constexpr size_t atomCapacity = 1 << 19;     // room for 10,000 MIDI events

    const std::vector<std::string> leftOut;
    Urids urids;
    LV2_URID_Map mapFeatureData {};
    std::vector<LV2_Options_Option> options;
    LV2_Feature mapFeature {}, optionsFeature {}, boundedFeature {};
    LilvInstance* instance = nullptr;
    LV2_Atom_Forge forge {};
    LV2_Atom_Forge_Frame sequence {};
    std::vector<uint64_t> input = std::vector<uint64_t> (atomCapacity / 8);
    std::vector<uint64_t> output = std::vector<uint64_t> (atomCapacity / 8);
    std::vector<std::vector<float>> audio;
    std::vector<float> controls;
};

//==============================================================================
/** Samples where the output rises out of silence. A kick's first or second sample crosses the
    threshold: the first may lie near a zero crossing of the drum. */
std::vector<int64_t> onsets (const std::vector<float>& signal)
{
    constexpr float loud = 1.0e-5f;
    constexpr int quietRun = 2400;   // 50 ms of quiet before an onset
    std::vector<int64_t> found;
    int quiet = quietRun;

    for (size_t i = 0; i < signal.size(); ++i)
    {
        if (std::abs (signal[i]) < loud)
        {
            ++quiet;
            continue;
        }

        if (quiet >= quietRun)
            found.push_back ((int64_t) i);

        quiet = 0;
    }

    return found;
}

/** The kick alone, short, so its hits stand apart. */
void soloShortKick (Lv2Host& host)
{
    host.addParameter ("kickSolo", 1.0f);
    host.addParameter ("kickDecay", 40.0f);
}

/** How many samples after its hit the kick's onset shows, from a MIDI note at a known frame. */
int64_t onsetDelay()
{
    Lv2Host host;
    EXPECT_TRUE (host.loaded());

    if (! host.loaded())
        return 0;

    constexpr int noteFrame = 123;
    host.beginEvents();
    soloShortKick (host);
    host.run (maxBlock);
    host.beginEvents();
    host.addNoteOn (noteFrame, 36, 127);
    host.run (maxBlock);

    for (int b = 0; b < 40; ++b)
    {
        host.beginEvents();
        host.run (maxBlock);
    }

    const auto found = onsets (host.left);
    EXPECT_EQ (found.size(), 1u);
    return found.empty() ? 0 : found.front() - (maxBlock + noteFrame);
}

//==============================================================================
/** A change of the host's transport at a sample: where it goes and how fast. */
struct Change
{
    int64_t sample;
    bool rolling;
    double bpm;
    int64_t bar;
    double barBeat;
    int beatUnit = 4;
    double beatsPerBar = 4.0;

    // Position and tempo count beatUnit notes.
    double quarters() const { return ((double) bar * beatsPerBar + barBeat) * 4.0 / beatUnit; }
    double quartersPerSample() const { return rolling ? bpm * 4.0 / beatUnit / 60.0 / sampleRate : 0.0; }
};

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

/** Where the kicks of the default pattern (one on every quarter note) fall on the timeline. */
std::vector<int64_t> expectedKicks (const std::vector<Change>& timeline, int64_t length)
{
    std::vector<int64_t> kicks;

    for (size_t i = 0; i < timeline.size(); ++i)
    {
        const auto& c = timeline[i];
        const auto end = i + 1 < timeline.size() ? timeline[i + 1].sample : length;

        if (! c.rolling)
            continue;

        for (double q = std::ceil (c.quarters());; q += 1.0)
        {
            const auto at = c.sample + (int64_t) std::ceil ((q - c.quarters()) / c.quartersPerSample() - 1.0e-6);

            if (at >= end)
                break;

            kicks.push_back (at);
        }
    }

    return kicks;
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
TEST (Lv2Bundle, CarriesTheProjectVersion)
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
    EXPECT_EQ (counts.waits, 0) << param.name << ", " << blocks << " blocks";
    EXPECT_EQ (counts.systemCalls, 0) << param.name << ", " << blocks << " blocks";
}

INSTANTIATE_TEST_SUITE_P (
    Loads, Lv2RealTime,
    ::testing::Values (RealTimeCase { "notes", 2, false, false },
                       RealTimeCase { "MIDI bursts", 3000, false, false },
                       RealTimeCase { "automation", 2, true, false },
                       RealTimeCase { "automation while the state is saved and restored", 2, true, true }),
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
