// The built LV2 bundle as an LV2 host runs it: lilv loads it, connects its ports and runs it
// block by block with MIDI, parameter and time:Position events on its atom input; and the kick
// onsets on its main output against where the host's timeline puts its quarter notes.

#pragma once

#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>

#include "tests/plugin/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tesk::test
{

constexpr double sampleRate = 48000.0;
constexpr int maxBlock = 512;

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
    std::optional<int64_t> hostFrame;   // the transport's frame, if not the samples played
    double speed = 1.0;
    double bpm = 120.0;
    int beatUnit = 4;
    double beatsPerBar = 4.0;
    std::optional<int64_t> bar;
    std::optional<double> barBeat;
    std::optional<double> beat;
};

/** A time:Position of any values, as no sane host sends them: each field only when given, the
    real ones as doubles so that nothing is rounded on the way. */
struct RawPosition
{
    std::optional<int64_t> frame {}, bar {};
    std::optional<double> speed {}, bpm {}, beatsPerBar {}, barBeat {}, beat {};
    std::optional<int32_t> beatUnit {};
};

/** The plug-in instance with its ports, and the host side of one block. */
class Lv2Host
{
public:
    /** `unconnected`: the symbols of audio outputs the host leaves unconnected. */
    explicit Lv2Host (std::vector<std::string> unconnected = {}, double rate = sampleRate, int longestBlock = maxBlock)
        : blockRoom (longestBlock), leftOut (std::move (unconnected))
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
        const int32_t maxLength = blockRoom, minLength = 1, sequenceSize = (int32_t) atomCapacity;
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

        instance = lilv_plugin_instantiate (plugin, rate, features);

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
        lv2_atom_forge_long (&forge, p.hostFrame.value_or (played + p.frame));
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

    void addRawPosition (const RawPosition& p, int at = 0)
    {
        lv2_atom_forge_frame_time (&forge, at);
        LV2_Atom_Forge_Frame object;
        lv2_atom_forge_object (&forge, &object, 0, urids.map (LV2_TIME__Position));

        const auto real = [this] (const char* key, const std::optional<double>& v)
        {
            if (v)
            {
                lv2_atom_forge_key (&forge, urids.map (key));
                lv2_atom_forge_double (&forge, *v);
            }
        };
        const auto whole = [this] (const char* key, const std::optional<int64_t>& v)
        {
            if (v)
            {
                lv2_atom_forge_key (&forge, urids.map (key));
                lv2_atom_forge_long (&forge, *v);
            }
        };

        whole (LV2_TIME__frame, p.frame);
        real (LV2_TIME__speed, p.speed);
        real (LV2_TIME__beatsPerMinute, p.bpm);
        real (LV2_TIME__beatsPerBar, p.beatsPerBar);
        whole (LV2_TIME__bar, p.bar);
        real (LV2_TIME__barBeat, p.barBeat);
        real (LV2_TIME__beat, p.beat);

        if (p.beatUnit)
        {
            lv2_atom_forge_key (&forge, urids.map (LV2_TIME__beatUnit));
            lv2_atom_forge_int (&forge, *p.beatUnit);
        }

        lv2_atom_forge_pop (&forge, &object);
    }

    /** patch:Get of the parameter `id`, or of every parameter; with `subject`, about that. */
    void addPatchGet (const char* id = nullptr, const char* subject = nullptr)
    {
        lv2_atom_forge_frame_time (&forge, 0);
        LV2_Atom_Forge_Frame object;
        lv2_atom_forge_object (&forge, &object, 0, urids.map (LV2_PATCH__Get));

        if (subject != nullptr)
        {
            lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__subject));
            lv2_atom_forge_urid (&forge, urids.map (subject));
        }

        if (id != nullptr)
        {
            lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__property));
            lv2_atom_forge_urid (&forge, urids.map ((std::string (KALDRO_LV2_URI) + ":" + id).c_str()));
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
        endEvents();
        lilv_instance_run (instance, (uint32_t) n);
        left.insert (left.end(), audio[0].begin(), audio[0].begin() + n);
        played += n;
    }

    /** What the plug-in's run did that a real-time thread must not, summed over the blocks run
        with runCounted. */
    struct Counts
    {
        int allocations = 0, locks = 0, systemCalls = 0;
    };

    void runCounted (int n, Counts& counts)
    {
        endEvents();

        {
            const tesk::test::CountAllocations counting;
            lilv_instance_run (instance, (uint32_t) n);
            counts.allocations += counting.count();
            counts.locks += counting.locks();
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

    /** The plug-in's state as a host saves it with a project. */
    std::shared_ptr<LilvState> saveState()
    {
        return { lilv_state_new_from_instance (plugin, instance, &mapFeatureData, nullptr, nullptr, nullptr, nullptr,
                                               nullptr, nullptr, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr),
                 [] (LilvState* s) { if (s != nullptr) lilv_state_free (s); } };
    }

    /** Restores a state saved before, as a host reopening its project does. */
    void restoreState (const std::shared_ptr<LilvState>& state)
    {
        const LV2_Feature* features[] = { &mapFeature, nullptr };
        lilv_state_restore (state.get(), instance, nullptr, nullptr, 0, features);
    }

    /** Hits `notes` in a block of their own and runs `after` blocks more; gives the sum of the
        magnitudes on the main left output so far. */
    float play (std::initializer_list<int> notes, int after)
    {
        beginEvents();
        for (const int note : notes)
            addNoteOn (0, note, 120);
        run (blockRoom);

        for (int b = 0; b < after; ++b)
        {
            beginEvents();
            run (blockRoom);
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
        std::vector<std::pair<std::string, std::string>> found;
        forEachSentSet ([&] (LV2_URID property, const LV2_Atom& value) { found.emplace_back (uriOf (property), uriOf (value.type)); });
        return found;
    }

    /** The values the last block's patch:Set messages gave, by property URI. */
    std::map<std::string, double> sentValues()
    {
        std::map<std::string, double> found;
        forEachSentSet ([&] (LV2_URID property, const LV2_Atom& value)
        {
            const auto* body = LV2_ATOM_BODY_CONST (&value);
            found[uriOf (property)] = value.type == forge.Float ? (double) *static_cast<const float*> (body)
                                    : value.type == forge.Int || value.type == forge.Bool ? (double) *static_cast<const int32_t*> (body)
                                                                                         : std::nan ("");
        });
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
    size_t outputRoom = atomCapacity;   // the bytes of the buffer the host hands the plug-in's atom output
    const LilvPlugin* plugin = nullptr;
    LilvWorld* world = nullptr;

private:
    /** Closes the block's events and hands the plug-in an empty output of `outputRoom` bytes. */
    void endEvents()
    {
        lv2_atom_forge_pop (&forge, &sequence);
        auto* out = reinterpret_cast<LV2_Atom*> (output.data());
        out->type = urids.map (LV2_ATOM__Chunk);
        out->size = (uint32_t) (std::min (outputRoom, atomCapacity) - sizeof (LV2_Atom));
    }

    std::string uriOf (LV2_URID id) const
    {
        for (const auto& [uri, mapped] : urids.ids)
            if (mapped == id)
                return uri;

        return {};
    }

    /** Calls `f` with the property and value of each patch:Set the last block sent. */
    template <typename Callback>
    void forEachSentSet (Callback&& f)
    {
        const auto* sent = reinterpret_cast<const LV2_Atom_Sequence*> (output.data());
        const auto set = urids.map (LV2_PATCH__Set);
        const auto property = urids.map (LV2_PATCH__property);
        const auto value = urids.map (LV2_PATCH__value);

        LV2_ATOM_SEQUENCE_FOREACH (sent, event)
        {
            if (! lv2_atom_forge_is_object_type (&forge, event->body.type))
                continue;

            const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);
            const LV2_Atom* p = nullptr;
            const LV2_Atom* v = nullptr;
            lv2_atom_object_get (object, property, &p, value, &v, 0);

            if (object->body.otype == set && p != nullptr && v != nullptr && p->type == forge.URID)
                f (reinterpret_cast<const LV2_Atom_URID*> (p)->body, *v);
        }
    }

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
                audio[channel].assign ((size_t) blockRoom, 0.0f);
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

    const int blockRoom;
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
inline std::vector<int64_t> onsets (const std::vector<float>& signal)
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
inline void soloShortKick (Lv2Host& host)
{
    host.addParameter ("kickSolo", 1.0f);
    host.addParameter ("kickDecay", 40.0f);
}

/** How many samples after its hit the kick's onset shows, from a MIDI note at a known frame. */
inline int64_t onsetDelay (double rate = sampleRate)
{
    Lv2Host host ({}, rate);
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
    double quartersPerSample (double rate = sampleRate) const { return rolling ? bpm * 4.0 / beatUnit / 60.0 / rate : 0.0; }
};


/** Where the kicks of the default pattern (one on every quarter note) fall on the timeline. */
inline std::vector<int64_t> expectedKicks (const std::vector<Change>& timeline, int64_t length, double rate = sampleRate)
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
            const auto at = c.sample + (int64_t) std::ceil ((q - c.quarters()) / c.quartersPerSample (rate) - 1.0e-6);

            if (at >= end)
                break;

            kicks.push_back (at);
        }
    }

    return kicks;
}

} // namespace tesk::test
