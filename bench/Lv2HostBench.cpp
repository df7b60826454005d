// The built LV2 plug-in as a host runs it: loaded through lilv, 48 kHz, 128-frame blocks, fed a
// 1/16 note at 120 BPM cycling 36, 38, 42, 46 (kick, snare, closed and open hat). The real-time
// factor covers the whole plug-in path: the LV2 wrapper, the processor and the engine.
//
// KALDRO_LV2_BUNDLE names another bundle to run instead (another build of the instrument, say),
// so two builds can be timed side by side.
//
// Lv2SideBySide runs the instrument and a sample-playing drum plug-in as a peer (Debian's
// avldrums.lv2, its Black Pearl kit) in turns on the same notes, at 128 and 32 frames and idle
// (no notes at all), and reports each one's real-time factor and `speed`, how many times faster
// ours runs. Without the peer installed (apt-get install avldrums.lv2) it is skipped.

#include <benchmark/benchmark.h>

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/patch/patch.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <algorithm>
#include <chrono>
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
    constexpr int maxBlockSize = 128;
    constexpr int stepLength = 6000;          // a 1/16 note at 120 BPM
    const char* const peerBundle = "/usr/lib/lv2/avldrums.lv2";
    const char* const peerUri = "http://gareus.org/oss/lv2/avldrums#BlackPearl";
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

    /** One instance of a plug-in with its ports connected, fed the note pattern (or nothing)
        block by block. A plug-in's scheduled work (a peer loading its samples) is done between
        two blocks, on the host's thread. */
    class Host
    {
    public:
        explicit Host (const std::string& bundle, const char* pluginUri = KALDRO_LV2_URI, int frames = maxBlockSize,
                       bool withNotes = true)
            : blockSize (frames), notesOn (withNotes)
        {
            blockLength = frames;
            world = lilv_world_new();
            LilvNode* bundleUri = lilv_new_file_uri (world, nullptr, (bundle + "/").c_str());
            lilv_world_load_bundle (world, bundleUri);
            lilv_node_free (bundleUri);

            LilvNode* uri = lilv_new_uri (world, pluginUri);
            const LilvPlugin* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
            lilv_node_free (uri);

            if (plugin == nullptr)
                return;

            map = { &urids, &Urids::map };
            atomSequence = Urids::map (&urids, LV2_ATOM__Sequence);
            atomInt = Urids::map (&urids, LV2_ATOM__Int);
            atomFloat = Urids::map (&urids, LV2_ATOM__Float);
            midiEvent = Urids::map (&urids, LV2_MIDI__MidiEvent);
            atomObject = Urids::map (&urids, LV2_ATOM__Object);
            patchGet = Urids::map (&urids, LV2_PATCH__Get);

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
            schedule = { this, &Host::scheduleWork };
            workerFeature = { LV2_WORKER__schedule, &schedule };
            const LV2_Feature* features[] { &mapFeature, &optionsFeature, &boundedFeature, &workerFeature, nullptr };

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
                    audioBuffers[p].assign ((size_t) std::max (maxBlockSize, frames), 0.0f);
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
            worker = static_cast<const LV2_Worker_Interface*> (lilv_instance_get_extension_data (instance, LV2_WORKER__interface));
            lilv_instance_activate (instance);
            doWork();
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

            // Notes that play nothing, spread over the block in time order.
            for (int i = 0; i < flood; ++i)
                addNote (in, (int) ((int64_t) i * blockSize / flood), 0x90, 54, 100);

            // Questions for every parameter's value, as a host asks before it shows its controls.
            for (int i = 0; i < gets; ++i)
                addGet (in);

            for (int frame = 0; frame < blockSize && notesOn; ++frame)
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

            lilv_instance_run (instance, (uint32_t) blockSize);
            clock += blockSize;
            doWork();
        }

        const int blockSize;

    private:
        static LV2_Worker_Status scheduleWork (LV2_Worker_Schedule_Handle handle, uint32_t size, const void* data)
        {
            auto& host = *static_cast<Host*> (handle);
            const auto* bytes = static_cast<const uint8_t*> (data);
            host.requests.emplace_back (bytes, bytes + size);
            return LV2_WORKER_SUCCESS;
        }

        static LV2_Worker_Status respond (LV2_Worker_Respond_Handle handle, uint32_t size, const void* data)
        {
            auto& host = *static_cast<Host*> (handle);
            const auto* bytes = static_cast<const uint8_t*> (data);
            host.responses.emplace_back (bytes, bytes + size);
            return LV2_WORKER_SUCCESS;
        }

        /** The work a block asked for, then its answers, as a worker thread and the next cycle
            would give them. */
        void doWork()
        {
            if (worker == nullptr)
                return;

            const auto handle = lilv_instance_get_handle (instance);

            while (! requests.empty())
            {
                const auto request = std::move (requests.front());
                requests.erase (requests.begin());
                worker->work (handle, &Host::respond, this, (uint32_t) request.size(), request.data());
            }

            for (const auto& response : responses)
                worker->work_response (handle, (uint32_t) response.size(), response.data());

            responses.clear();

            if (worker->end_run != nullptr)
                worker->end_run (handle);
        }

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

        void addGet (LV2_Atom_Sequence* sequence) noexcept
        {
            struct
            {
                LV2_Atom_Event event;
                LV2_Atom_Object_Body body;
            } get {};

            get.event.body.type = atomObject;
            get.event.body.size = sizeof (LV2_Atom_Object_Body);
            get.body.otype = patchGet;
            lv2_atom_sequence_append_event (sequence, (uint32_t) (atomCapacity - sizeof (LV2_Atom)), &get.event);
        }

        static constexpr size_t atomCapacity = 1 << 19;     // room for a flood of 10,000 notes

        LilvWorld* world = nullptr;
        LilvInstance* instance = nullptr;
        Urids urids;
        LV2_URID_Map map {};
        LV2_URID atomSequence = 0, atomInt = 0, atomFloat = 0, midiEvent = 0, atomObject = 0, patchGet = 0;
        int32_t blockLength = maxBlockSize;
        float sampleRateValue = (float) rate;
        std::vector<LV2_Options_Option> options;
        LV2_Feature mapFeature {}, optionsFeature {}, boundedFeature {}, workerFeature {};
        LV2_Worker_Schedule schedule {};
        const LV2_Worker_Interface* worker = nullptr;
        std::vector<std::vector<uint8_t>> requests, responses;
        const bool notesOn;

    public:
        int flood = 0;      // extra MIDI notes in every block
        int gets = 0;       // patch:Get for every parameter in every block
    private:
        std::vector<std::vector<float>> audioBuffers;
        std::vector<uint64_t> midiIn, messagesOut;     // 64-bit words: atoms are 8-byte aligned
        std::vector<float> controls;
        int64_t clock = 0;
    };

    /** Two seconds in, so the pattern has gone round (and a peer has loaded its samples);
        false when the plug-in stayed silent although notes were played. */
    bool warmUp (Host& host, bool withNotes)
    {
        float loudest = 0.0f;

        for (int i = 0; i < (int) (2.0 * rate) / host.blockSize; ++i)
        {
            host.run();
            loudest = std::max (loudest, host.peak());
        }

        return ! withNotes || loudest > 0.01f;
    }

    void Lv2HostNotePattern (benchmark::State& state)
    {
        const char* other = std::getenv ("KALDRO_LV2_BUNDLE");
        Host host (other != nullptr && *other != 0 ? other : KALDRO_LV2_BUNDLE);

        if (! host.ready())
        {
            state.SkipWithError ("the LV2 bundle did not load");
            return;
        }

        if (! warmUp (host, true))
        {
            state.SkipWithError ("the plug-in stayed silent");
            return;
        }

        for (auto _ : state)
            host.run();

        state.counters["realtime"] = benchmark::Counter (host.blockSize / rate, benchmark::Counter::kIsIterationInvariantRate);
    }

    /** Blocks of `frames` frames, each with the argument's number of extras of the kind `extra`
        counts, time per block. */
    void runWithExtras (benchmark::State& state, int frames, int Host::* extra)
    {
        const char* other = std::getenv ("KALDRO_LV2_BUNDLE");
        Host host (other != nullptr && *other != 0 ? other : KALDRO_LV2_BUNDLE, KALDRO_LV2_URI, frames);

        if (! host.ready())
        {
            state.SkipWithError ("the LV2 bundle did not load");
            return;
        }

        host.*extra = (int) state.range (0);

        for (auto _ : state)
            host.run();
    }

    /** A MIDI flood: 4096-frame blocks each carrying the argument's number of notes (notes that
        play nothing, besides the pattern). Growth in step with the flood shows as a tenfold time
        for a tenfold flood. */
    void Lv2MidiFlood (benchmark::State& state) { runWithExtras (state, 4096, &Host::flood); }

    /** patch:Get messages asking for every parameter, the argument's number of them in every
        32-frame block: any number should cost about what one does. */
    void Lv2PatchGets (benchmark::State& state) { runWithExtras (state, 32, &Host::gets); }

    /** Ours and the peer in turns, a tenth of a second of audio each per iteration; argument:
        the block length, 0 for 128 frames with no notes at all. */
    void Lv2SideBySide (benchmark::State& state)
    {
        const int frames = state.range (0) > 0 ? (int) state.range (0) : 128;
        const bool withNotes = state.range (0) > 0;
        const char* other = std::getenv ("KALDRO_LV2_BUNDLE");
        Host ours (other != nullptr && *other != 0 ? other : KALDRO_LV2_BUNDLE, KALDRO_LV2_URI, frames, withNotes);
        Host peer (peerBundle, peerUri, frames, withNotes);

        if (! ours.ready())
        {
            state.SkipWithError ("the LV2 bundle did not load");
            return;
        }

        if (! peer.ready())
        {
            state.SkipWithError ("no peer: avldrums.lv2 is not installed");
            return;
        }

        if (! warmUp (ours, withNotes) || ! warmUp (peer, withNotes))
        {
            state.SkipWithError ("a plug-in stayed silent");
            return;
        }

        using Clock = std::chrono::steady_clock;
        const int blocks = (int) (0.1 * rate) / frames;
        Clock::duration oursTime {}, peerTime {};

        for (auto _ : state)
        {
            const auto t0 = Clock::now();

            for (int b = 0; b < blocks; ++b)
                ours.run();

            const auto t1 = Clock::now();

            for (int b = 0; b < blocks; ++b)
                peer.run();

            oursTime += t1 - t0;
            peerTime += Clock::now() - t1;
        }

        const double audio = (double) state.iterations() * blocks * frames / rate;
        const double oursSeconds = std::chrono::duration<double> (oursTime).count();
        const double peerSeconds = std::chrono::duration<double> (peerTime).count();
        state.counters["ours"] = audio / oursSeconds;
        state.counters["peer"] = audio / peerSeconds;
        state.counters["speed"] = peerSeconds / oursSeconds;
    }
}

BENCHMARK (Lv2HostNotePattern)->Unit (benchmark::kMicrosecond);
BENCHMARK (Lv2MidiFlood)->Arg (1000)->Arg (10000)->Unit (benchmark::kMicrosecond);
BENCHMARK (Lv2PatchGets)->Arg (1)->Arg (20)->Arg (2000)->Unit (benchmark::kMicrosecond);
BENCHMARK (Lv2SideBySide)->Arg (128)->Arg (32)->Arg (0)->Unit (benchmark::kMillisecond);
