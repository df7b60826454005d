// The built LV2 plug-in as a host runs it: loaded through lilv, 48 kHz, 128-frame blocks, fed a
// 1/16 note at 120 BPM cycling 36, 38, 42, 46 (kick, snare, closed and open hat). The real-time
// factor covers the whole plug-in path: the LV2 wrapper, the processor and the engine.
//
// KALDRO_LV2_BUNDLE names another bundle to run instead (another build of the instrument, say),
// so two builds can be timed side by side.

#include <benchmark/benchmark.h>

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 128;
    constexpr int stepLength = 6000;          // a 1/16 note at 120 BPM
    constexpr uint8_t notes[4] { 36, 38, 42, 46 };

    /** The URID map a host gives its plug-ins. */
    struct Urids
    {
        std::map<std::string, LV2_URID> ids;

        static LV2_URID map (LV2_URID_Map_Handle handle, const char* uri)
        {
            auto& ids = static_cast<Urids*> (handle)->ids;
            const auto found = ids.find (uri);

            if (found != ids.end())
                return found->second;

            const auto id = (LV2_URID) ids.size() + 1;
            ids.emplace (uri, id);
            return id;
        }
    };

    /** One instance of the plug-in with its ports connected, fed the note pattern block by block. */
    class Host
    {
    public:
        explicit Host (const std::string& bundle)
        {
            world = lilv_world_new();
            LilvNode* bundleUri = lilv_new_file_uri (world, nullptr, (bundle + "/").c_str());
            lilv_world_load_bundle (world, bundleUri);
            lilv_node_free (bundleUri);

            LilvNode* uri = lilv_new_uri (world, KALDRO_LV2_URI);
            const LilvPlugin* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
            lilv_node_free (uri);

            if (plugin == nullptr)
                return;

            map = { &urids, &Urids::map };
            atomSequence = Urids::map (&urids, LV2_ATOM__Sequence);
            atomInt = Urids::map (&urids, LV2_ATOM__Int);
            atomFloat = Urids::map (&urids, LV2_ATOM__Float);
            midiEvent = Urids::map (&urids, LV2_MIDI__MidiEvent);

            const LV2_URID maxBlock = Urids::map (&urids, LV2_BUF_SIZE__maxBlockLength);
            const LV2_URID minBlock = Urids::map (&urids, LV2_BUF_SIZE__minBlockLength);
            const LV2_URID nominalBlock = Urids::map (&urids, LV2_BUF_SIZE__nominalBlockLength);
            const LV2_URID sampleRate = Urids::map (&urids, LV2_PARAMETERS__sampleRate);
            options = { { LV2_OPTIONS_INSTANCE, 0, maxBlock, sizeof (int32_t), atomInt, &blockLength },
                        { LV2_OPTIONS_INSTANCE, 0, minBlock, sizeof (int32_t), atomInt, &blockLength },
                        { LV2_OPTIONS_INSTANCE, 0, nominalBlock, sizeof (int32_t), atomInt, &blockLength },
                        { LV2_OPTIONS_INSTANCE, 0, sampleRate, sizeof (float), atomFloat, &sampleRateValue },
                        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr } };

            mapFeature = { LV2_URID__map, &map };
            optionsFeature = { LV2_OPTIONS__options, options.data() };
            boundedFeature = { LV2_BUF_SIZE__boundedBlockLength, nullptr };
            const LV2_Feature* features[] { &mapFeature, &optionsFeature, &boundedFeature, nullptr };

            instance = lilv_plugin_instantiate (plugin, rate, features);

            if (instance == nullptr)
                return;

            // Every port connected: the audio outputs to buffers, the MIDI in and the messages out
            // to atom sequences, the controls to values.
            const uint32_t ports = lilv_plugin_get_num_ports (plugin);
            LilvNode* audio = lilv_new_uri (world, LV2_CORE__AudioPort);
            LilvNode* atomPort = lilv_new_uri (world, LV2_ATOM__AtomPort);
            LilvNode* input = lilv_new_uri (world, LV2_CORE__InputPort);
            audioBuffers.resize (ports);
            controls.assign (ports, 0.0f);

            for (uint32_t p = 0; p < ports; ++p)
            {
                const LilvPort* port = lilv_plugin_get_port_by_index (plugin, p);

                if (lilv_port_is_a (plugin, port, audio))
                {
                    audioBuffers[p].assign (blockSize, 0.0f);
                    lilv_instance_connect_port (instance, p, audioBuffers[p].data());
                }
                else if (lilv_port_is_a (plugin, port, atomPort))
                {
                    auto& buffer = lilv_port_is_a (plugin, port, input) ? midiIn : messagesOut;
                    buffer.assign (atomCapacity / sizeof (uint64_t), 0);
                    lilv_instance_connect_port (instance, p, buffer.data());
                }
                else
                {
                    LilvNode* value = nullptr;
                    lilv_port_get_range (plugin, port, &value, nullptr, nullptr);
                    controls[p] = value != nullptr ? lilv_node_as_float (value) : 0.0f;
                    lilv_node_free (value);
                    lilv_instance_connect_port (instance, p, &controls[p]);
                }
            }

            lilv_node_free (audio);
            lilv_node_free (atomPort);
            lilv_node_free (input);
            lilv_instance_activate (instance);
        }

        ~Host()
        {
            if (instance != nullptr)
            {
                lilv_instance_deactivate (instance);
                lilv_instance_free (instance);
            }

            lilv_world_free (world);
        }

        bool ready() const noexcept { return instance != nullptr && ! midiIn.empty(); }

        /** The largest magnitude on any output in the last block. */
        float peak() const noexcept
        {
            float p = 0.0f;

            for (const auto& buffer : audioBuffers)
                for (const float x : buffer)
                    p = std::max (p, std::abs (x));

            return p;
        }

        /** One block: this block's notes in, the block rendered. */
        void run() noexcept
        {
            auto* in = reinterpret_cast<LV2_Atom_Sequence*> (midiIn.data());
            in->atom.type = atomSequence;
            in->atom.size = sizeof (LV2_Atom_Sequence_Body);
            in->body.unit = 0;
            in->body.pad = 0;

            for (int frame = 0; frame < blockSize; ++frame)
            {
                const int64_t position = clock + frame;

                if (position % stepLength == 0)
                    addNote (in, frame, 0x90, notes[(position / stepLength) % 4], 100);
                else if (position % stepLength == stepLength / 2)
                    addNote (in, frame, 0x80, notes[(position / stepLength) % 4], 0);
            }

            auto* out = reinterpret_cast<LV2_Atom_Sequence*> (messagesOut.data());
            out->atom.type = 0;
            out->atom.size = (uint32_t) (atomCapacity - sizeof (LV2_Atom));

            lilv_instance_run (instance, blockSize);
            clock += blockSize;
        }

    private:
        void addNote (LV2_Atom_Sequence* sequence, int frame, uint8_t status, uint8_t note, uint8_t velocity) noexcept
        {
            struct
            {
                LV2_Atom_Event event;
                uint8_t message[3];
            } note3 {};

            note3.event.time.frames = frame;
            note3.event.body.type = midiEvent;
            note3.event.body.size = 3;
            note3.message[0] = status;
            note3.message[1] = note;
            note3.message[2] = velocity;
            lv2_atom_sequence_append_event (sequence, (uint32_t) (atomCapacity - sizeof (LV2_Atom)), &note3.event);
        }

        static constexpr size_t atomCapacity = 32768;

        LilvWorld* world = nullptr;
        LilvInstance* instance = nullptr;
        Urids urids;
        LV2_URID_Map map {};
        LV2_URID atomSequence = 0, atomInt = 0, atomFloat = 0, midiEvent = 0;
        int32_t blockLength = blockSize;
        float sampleRateValue = (float) rate;
        std::vector<LV2_Options_Option> options;
        LV2_Feature mapFeature {}, optionsFeature {}, boundedFeature {};
        std::vector<std::vector<float>> audioBuffers;
        std::vector<uint64_t> midiIn, messagesOut;     // 64-bit words: atoms are 8-byte aligned
        std::vector<float> controls;
        int64_t clock = 0;
    };

    void Lv2HostNotePattern (benchmark::State& state)
    {
        const char* other = std::getenv ("KALDRO_LV2_BUNDLE");
        Host host (other != nullptr && *other != 0 ? other : KALDRO_LV2_BUNDLE);

        if (! host.ready())
        {
            state.SkipWithError ("the LV2 bundle did not load");
            return;
        }

        // Two seconds in, so the pattern has gone round (and it sounds).
        float loudest = 0.0f;

        for (int i = 0; i < (int) (2.0 * rate) / blockSize; ++i)
        {
            host.run();
            loudest = std::max (loudest, host.peak());
        }

        if (! (loudest > 0.01f))
        {
            state.SkipWithError ("the plug-in stayed silent");
            return;
        }

        for (auto _ : state)
            host.run();

        state.counters["realtime"] = benchmark::Counter (blockSize / rate, benchmark::Counter::kIsIterationInvariantRate);
    }
}

BENCHMARK (Lv2HostNotePattern)->Unit (benchmark::kMicrosecond);
