#include "processor/PluginProcessor.h"

#include "engine/FactoryPresets.h"
#include "processor/JackQuiet.h"
#include "base/Capitals.h"
#include "base/SafeSave.h"

#include <cmath>
#include <cstring>
#include <optional>
#include <utility>

namespace
{

const char* const drumBusNames[TeskKaldroProcessor::numDrumOutputs] = {
    "KICK", "SNARE", "CLAP", "RIM", "TOM", "CLOSED HAT", "OPEN HAT", "METAL"
};

// General MIDI drum notes 35..59; 54 and 58 have no drum here.
constexpr int firstNote = 35;
constexpr int lastNote = 59;

constexpr int voiceOfNote[25] = {
    0, 0, 3, 1, 2, 1, 4, 5, 4, 5, 4, 6, 4, 4, 7, 4, 7, 7, 7, 0, 7, 7, 7, 0, 7
};

constexpr float tuneOfNote[25] = {
    0, 0, 0, 0, 0, 0, -5, 0, -2, 0, 0, 0, 3, 7, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0
};

constexpr bool playsNote (int note) noexcept
{
    return note >= firstNote && note <= lastNote && note != 54 && note != 58;
}

// The skew that puts `centre` at the middle of the travel; linear unless it lies strictly inside.
float skewFor (const tesk::kaldro::ParamSpec& row)
{
    if (! (row.min < row.centre && row.centre < row.max))
        return 1.0f;

    return (float) (std::log (0.5) / std::log ((double) (row.centre - row.min) / (double) (row.max - row.min)));
}

// A host value that is no number stands for the parameter's default, wherever it comes in (a
// host's setValue, a restored tree): every value a parameter takes passes its range's snap, so
// the engine, the editor and the saved state all see the default. Any other value is taken
// exactly as the parameter's own range takes it.
template <typename Parameter>
class NanAsDefault : public Parameter
{
public:
    template <typename... Args>
    explicit NanAsDefault (float fallback, Args&&... args)
        : Parameter (std::forward<Args> (args)...),
          guarded (guard (Parameter::getNormalisableRange(), fallback))
    {
    }

    const juce::NormalisableRange<float>& getNormalisableRange() const override { return guarded; }

private:
    static juce::NormalisableRange<float> guard (juce::NormalisableRange<float> plain, float defaultValue)
    {
        juce::NormalisableRange<float> r { plain.start, plain.end,
                                           [plain] (float, float, float p) { return plain.convertFrom0to1 (p); },
                                           [plain] (float, float, float v) { return plain.convertTo0to1 (v); },
                                           [plain, defaultValue] (float, float, float v)
                                           { return std::isnan (v) ? defaultValue : plain.snapToLegalValue (v); } };
        r.interval = plain.interval;
        r.skew = plain.skew;
        r.symmetricSkew = plain.symmetricSkew;
        return r;
    }

    const juce::NormalisableRange<float> guarded;
};

// A switch keeps what the host gives it without passing its range; a NaN is put back to the
// default before anyone is told of the change (and those told read it through the range).
class NanAsDefaultBool : public NanAsDefault<juce::AudioParameterBool>
{
public:
    NanAsDefaultBool (const juce::ParameterID& id, const juce::String& shownName, bool defaultValue)
        : NanAsDefault<juce::AudioParameterBool> (defaultValue ? 1.0f : 0.0f, id, shownName, defaultValue)
    {
    }

protected:
    void valueChanged (bool) override
    {
        auto& plain = static_cast<juce::AudioProcessorParameter&> (*this);

        if (std::isnan (plain.getValue()))
            plain.setValue (plain.getDefaultValue());
    }
};

// Fixed-point with exactly `decimals` digits after the point.
juce::String fixed (double v, int decimals)
{
    return juce::String (v, decimals);
}

// Nearest integer, a half going to the even neighbour (the default rounding mode).
juce::String nearest (double v)
{
    return juce::String ((juce::int64) std::nearbyint (v));
}

// The number `text` is made of, and nothing else: a sign, digits and at most one point (a comma
// counts as one). Empty when the text is anything else, "nan" and "inf" included.
std::optional<double> readNumber (const juce::String& text)
{
    const auto t = text.replaceCharacter (',', '.');
    const int start = t.startsWithChar ('+') || t.startsWithChar ('-') ? 1 : 0;
    const auto digits = t.substring (start);

    if (! digits.containsAnyOf ("0123456789") || ! digits.containsOnly ("0123456789.")
        || digits.indexOfChar ('.') != digits.lastIndexOfChar ('.'))
        return std::nullopt;

    return t.getDoubleValue();
}

// Takes `suffix` off the end of `text`; true when it was there.
bool cut (juce::String& text, const char* suffix)
{
    if (! text.endsWith (suffix))
        return false;

    text = text.dropLastCharacters ((int) std::strlen (suffix));
    return true;
}

} // namespace

//==============================================================================
juce::AudioProcessor::BusesProperties TeskKaldroProcessor::makeBuses()
{
    auto buses = BusesProperties().withOutput ("Main", juce::AudioChannelSet::stereo(), true);

    for (auto* name : drumBusNames)
        buses = buses.withOutput (name, juce::AudioChannelSet::stereo(), false);

    return buses;
}

TeskKaldroProcessor::TeskKaldroProcessor()
    : TeskKaldroProcessor (juce::File())
{
}

TeskKaldroProcessor::TeskKaldroProcessor (const juce::File& midiMapFile)
    : juce::AudioProcessor (makeBuses()),
      apvts (*this, &undoManager, "TESK_KALDRO", createLayout())
{
    // The standalone scans its audio devices right after making the processor.
    if (wrapperType == wrapperType_Standalone)
        tesk::quietJackLibrary();

    engine.reset();
    rng.setSeedRandomly();

    for (int k = 0; k < numTableParams; ++k)
    {
        const auto& id = tesk::kaldro::getParamSpec (k).id;
        params[(size_t) k] = apvts.getParameter (id);
        raw[(size_t) k] = apvts.getRawParameterValue (id);
        apvts.addParameterListener (id, &valueWatch);
    }

    heard = tesk::kaldro::getDefaultValues();

    for (auto& a : auditions)
        a.store (0.0f);

    makePadEngine();

    std::vector<juce::RangedAudioParameter*> mapped (params.begin(), params.end());

    for (auto* id : { "padX", "padY", "padZ", "padW" })
        mapped.push_back (apvts.getParameter (id));

    // The engine reads the table parameters' raw values; learned controllers move those at once.
    links = std::make_unique<tesk::MidiMap> (std::move (mapped), getName(), midiMapFile,
                                             std::vector<std::atomic<float>*> (raw.begin(), raw.end()));

    // What saves cut short left behind; a younger one may be another instance's save under way.
    juce::Array<juce::File> folders { tesk::kaldro::userPresetFolder(), tesk::kaldro::userKitFolder(), tesk::kaldro::userSequenceFolder(),
                                      tesk::kaldro::userPresetFolder().getParentDirectory() };
    folders.addIfNotAlreadyThere (links->defaultFile().getParentDirectory());   // the same one but in tests

    for (const auto& folder : folders)
        tesk::files::removeLeftovers (folder);

    // Takes over the tree's own flush before its timer can record anything into the history.
    settleUndo();
    keepSnapshot();
    startTimer (100);
    buildLock.unlock();
}

TeskKaldroProcessor::~TeskKaldroProcessor()
{
    buildLock.lock();
    // A restore the message thread never got to still writes its MIDI map file.
    applyPendingRestore();
    stopTimer();
    moveFollower.stopTimer();
}

void TeskKaldroProcessor::MessageThreadLock::lock()
{
    auto* messages = juce::MessageManager::getInstanceWithoutCreating();

    if (messages != nullptr && ! messages->currentThreadHasLockedMessageManager())
        held.emplace();
}

//==============================================================================
juce::AudioProcessorValueTreeState::ParameterLayout TeskKaldroProcessor::createLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (int k = 0; k < numTableParams; ++k)
    {
        const auto& row = tesk::kaldro::getParamSpec (k);
        const juce::ParameterID id { row.id, 1 };

        switch (row.kind)
        {
            case tesk::kaldro::ParamSpec::kindInt:
                layout.add (std::make_unique<NanAsDefault<juce::AudioParameterInt>> (
                    row.def, id, row.name, (int) row.min, (int) row.max, (int) row.def,
                    juce::AudioParameterIntAttributes().withLabel (row.unit)));
                break;

            case tesk::kaldro::ParamSpec::kindBool:
                layout.add (std::make_unique<NanAsDefaultBool> (id, row.name, tesk::kaldro::toggledOn (row.def)));
                break;

            case tesk::kaldro::ParamSpec::kindChoice:
            {
                // The row outlives every parameter: the table is static and never changes.
                const tesk::kaldro::ParamSpec* spec = &row;
                layout.add (std::make_unique<NanAsDefault<juce::AudioParameterChoice>> (
                    row.def, id, row.name, row.choices, (int) row.def,
                    juce::AudioParameterChoiceAttributes()
                        .withValueFromStringFunction ([spec] (const juce::String& t) { return parseChoice (*spec, t); })));
                break;
            }

            default:
            {
                const tesk::kaldro::ParamSpec* spec = &row;
                layout.add (std::make_unique<NanAsDefault<juce::AudioParameterFloat>> (
                    row.def, id, row.name, juce::NormalisableRange<float> (row.min, row.max, 0.0f, skewFor (row)), row.def,
                    juce::AudioParameterFloatAttributes()
                        .withLabel (row.unit)
                        .withStringFromValueFunction ([spec] (float v, int length) { return formatValue (*spec, v, length); })
                        .withValueFromStringFunction ([spec] (const juce::String& t) { return parseValue (*spec, t); })));
                break;
            }
        }
    }

    const float padDefaults[numPadParams] = { 0.5f, 0.5f, 0.0f, 0.0f };

    for (int axis = 0; axis < numPadParams; ++axis)
    {
        const auto letter = juce::String::charToString ("XYZW"[axis]);
        layout.add (std::make_unique<NanAsDefault<juce::AudioParameterFloat>> (
            padDefaults[axis], juce::ParameterID { "pad" + letter, 1 }, "WXYZ " + letter,
            juce::NormalisableRange<float> (0.0f, 1.0f), padDefaults[axis]));
    }

    return layout;
}

juce::String TeskKaldroProcessor::formatValue (const tesk::kaldro::ParamSpec& row, float value, int)
{
    const double v = value;
    const auto& unit = row.unit;

    if (unit == "BPM")
        return fixed (v, 1) + " BPM";

    if (unit == "ms")
        return v >= 1000.0 ? fixed (v / 1000.0, 2) + " s" : nearest (v) + " ms";

    if (unit == "Hz")
        return v >= 1000.0 ? fixed (v / 1000.0, 2) + " kHz" : nearest (v) + " Hz";

    if (unit == "x")
        return "x " + fixed (v, 2);

    if (unit == "dB")
        return (v > 0.0 ? "+" : "") + fixed (v, 1) + " dB";

    if (unit == "pan")
    {
        const auto n = (juce::int64) std::nearbyint (std::abs (v) * 100.0);

        if (n == 0)
            return "CENTRE";

        return juce::String (n) + (v < 0.0 ? " L" : " R");
    }

    return nearest (v * 100.0) + "%";
}

float TeskKaldroProcessor::parseValue (const tesk::kaldro::ParamSpec& row, const juce::String& text)
{
    // Case and spaces never matter: "2.27 S", "2.27s" and " 2.27 s " are one text.
    auto t = text.toLowerCase().removeCharacters (" \t\r\n");
    const auto& unit = row.unit;
    double scale = 1.0;

    if (unit == "BPM")
    {
        cut (t, "bpm");
    }
    else if (unit == "ms")
    {
        if (! cut (t, "ms") && cut (t, "s"))
            scale = 1000.0;
    }
    else if (unit == "Hz")
    {
        if (cut (t, "khz") || cut (t, "k"))
            scale = 1000.0;
        else
            cut (t, "hz");
    }
    else if (unit == "x")
    {
        if (t.startsWithChar ('x'))
            t = t.substring (1);
        else
            cut (t, "x");
    }
    else if (unit == "dB")
    {
        cut (t, "db");
    }
    else if (unit == "pan")
    {
        if (t == "centre" || t == "center" || t == "c")
            return 0.0f;

        scale = 0.01;
        double side = 0.0;

        if (cut (t, "l"))                               side = -1.0;
        else if (cut (t, "r"))                          side = 1.0;
        else if (t.startsWithChar ('l'))                { side = -1.0; t = t.substring (1); }
        else if (t.startsWithChar ('r'))                { side = 1.0;  t = t.substring (1); }

        if (const auto n = readNumber (t))
            return (float) ((side == 0.0 ? *n : side * std::abs (*n)) * scale);

        return row.def;
    }
    else
    {
        cut (t, "%");
        scale = 0.01;
    }

    if (const auto n = readNumber (t))
        return (float) (*n * scale);

    return row.def;
}

int TeskKaldroProcessor::parseChoice (const tesk::kaldro::ParamSpec& row, const juce::String& text)
{
    const int index = row.choices.indexOf (text.trim(), true);
    return index >= 0 ? index : (int) row.def;
}

//==============================================================================
const juce::String TeskKaldroProcessor::getName() const   { return "TESK KALDRO"; }
void TeskKaldroProcessor::releaseResources()              {}
//==============================================================================
tesk::kaldro::View TeskKaldroProcessor::snapshot() const noexcept
{
    return engine.snapshot();
}

void TeskKaldroProcessor::audition (int voice, float level) noexcept
{
    if (juce::isPositiveAndBelow (voice, numDrumOutputs))
        auditions[(size_t) voice].exchange (level);
}

bool TeskKaldroProcessor::ownClockPlaying() const noexcept
{
    return playing.load();
}

bool TeskKaldroProcessor::toggleOwnClock() noexcept
{
    bool was = playing.load();
    while (! playing.compare_exchange_weak (was, ! was))
    {
    }
    return ! was;
}

bool TeskKaldroProcessor::isStandalone() const
{
    return wrapperType == wrapperType_Standalone;
}

bool TeskKaldroProcessor::outputOpen (int voice) const
{
    const auto* bus = getBus (false, voice + 1);
    return bus != nullptr && bus->isEnabled() && bus->getNumberOfChannels() > 0;
}

double TeskKaldroProcessor::getTailLengthSeconds() const  { return 4.0; }
bool TeskKaldroProcessor::acceptsMidi() const             { return true; }
bool TeskKaldroProcessor::producesMidi() const            { return false; }
bool TeskKaldroProcessor::isMidiEffect() const            { return false; }
bool TeskKaldroProcessor::hasEditor() const               { return true; }

int TeskKaldroProcessor::getNumPrograms()
{
    return (int) tesk::kaldro::getFactoryPresets().size();
}

int TeskKaldroProcessor::getCurrentProgram()
{
    // What the host asked for last is the current program, also before the message thread has
    // got to it.
    if (const int requested = requestedProgram.load(); requested >= 0)
        return requested;

    if (const int arriving = arrivingProgram.load(); arriving >= 0)
        return arriving;

    auto* messages = juce::MessageManager::getInstanceWithoutCreating();

    if (messages == nullptr || messages->currentThreadHasLockedMessageManager())
        return current.factory;

    return hostProgram.load();
}

void TeskKaldroProcessor::setCurrentProgram (int index)
{
    if (! juce::isPositiveAndBelow (index, getNumPrograms()))
        return;

    auto gate = stateGate.gate;
    const auto restoresBefore = restoresAsked.load();

    // The load is an edit step, made where the history and the tree live. Hosts change
    // programs from threads of their own; such a change is only queued, so that a state the
    // host restores right after it (as it reopens a session) is taken instead of a preset
    // announced to the host and then overwritten.
    auto load = [this, gate, index, restoresBefore]
    {
        const juce::ScopedLock sl (gate->lock);

        if (! gate->open)
            return;

        if (restoresAsked.load() == restoresBefore)
        {
            // A restore asked for before this change comes first.
            if (auto restore = std::exchange (gate->pending, nullptr))
                applyRestore (*restore);

            if (index != current.factory)
                loadFactoryPreset (index);
        }

        // Given up only once the program is in place: a host asking in between sees the one it
        // asked for, not the one before.
        int asked = index;
        requestedProgram.compare_exchange_strong (asked, -1);
    };

    auto* messages = juce::MessageManager::getInstanceWithoutCreating();

    if (messages == nullptr || messages->currentThreadHasLockedMessageManager())
    {
        load();
        return;
    }

    requestedProgram = index;

    // Announced now, a preset the host then overwrites with the session's state reaches the host
    // as edits, which it plays back into the instrument after the state.
    if (settingUp.load())
    {
        heldProgram = index;
        return;
    }

    if (! juce::MessageManager::callAsync (load))
        requestedProgram.compare_exchange_strong (index, -1);   // the message loop has ended
}

const juce::String TeskKaldroProcessor::getProgramName (int index)
{
    const auto& presets = tesk::kaldro::getFactoryPresets();
    return juce::isPositiveAndBelow (index, (int) presets.size()) ? presets[(size_t) index].name : juce::String();
}

void TeskKaldroProcessor::changeProgramName (int, const juce::String&) {}

bool TeskKaldroProcessor::isBusesLayoutSupported (const BusesLayout& layout) const
{
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();

    if (! layout.inputBuses.isEmpty() && layout.inputBuses.getReference (0).size() != 0)
        return false;

    if (layout.outputBuses.isEmpty())
        return false;

    const auto& main = layout.outputBuses.getReference (0);

    if (main != stereo && main != mono)
        return false;

    for (int i = 1; i < layout.outputBuses.size(); ++i)
    {
        const auto& bus = layout.outputBuses.getReference (i);

        if (bus.size() != 0 && bus != stereo && bus != mono)
            return false;
    }

    return true;
}

//==============================================================================
juce::String TeskKaldroProcessor::getMidiActionName (int n)
{
    using M = tesk::MidiMap;
    struct Named { M::Action action; const char* name; };

    // Each name beside its action, so that a reordered or added action cannot take another's name.
    static constexpr Named names[] = {
        { M::actionRandom, "RANDOM" },       { M::actionNextPreset, "NEXT PRESET" }, { M::actionPreviousPreset, "PREVIOUS PRESET" },
        { M::actionPlayStop, "PLAY / STOP" }, { M::actionPlayA, "PLAY A" },          { M::actionPlayB, "PLAY B" },
        { M::actionPlayC, "PLAY C" },         { M::actionPlayD, "PLAY D" },          { M::actionPlaySong, "PLAY SONG" }
    };
    static_assert (std::size (names) == (size_t) M::numActions, "every action has a name");

    for (const auto& named : names)
        if (named.action == n)
            return named.name;

    return {};
}

// The same joins as the parameter tree's own attachments, without handing the tree out.
// A knob's gestures open no step of their own: the editor opens one per press and one per run of
// wheel notches, which a slider would otherwise split into a step per notch.
std::unique_ptr<juce::SliderParameterAttachment> TeskKaldroProcessor::attach (int index, juce::Slider& slider)
{
    return std::make_unique<juce::SliderParameterAttachment> (*parameter (index), slider, nullptr);
}

std::unique_ptr<juce::ButtonParameterAttachment> TeskKaldroProcessor::attach (int index, juce::Button& button)
{
    return std::make_unique<juce::ButtonParameterAttachment> (*parameter (index), button, &undoManager);
}

std::unique_ptr<juce::ComboBoxParameterAttachment> TeskKaldroProcessor::attach (int index, juce::ComboBox& box)
{
    return std::make_unique<juce::ComboBoxParameterAttachment> (*parameter (index), box, &undoManager);
}

juce::String TeskKaldroProcessor::describeMidiTarget (int target) const
{
    if (target >= tesk::MidiMap::actionBase)
        return getMidiActionName (target - tesk::MidiMap::actionBase);

    if (target >= numTableParams && target < numHostParams)
        return "WXYZ " + tesk::pad::axisLetter (target - numTableParams);

    if (target >= 0 && target < numTableParams)
        return tesk::capitals (tesk::kaldro::getParamSpec (target).name);

    return {};
}

int TeskKaldroProcessor::learning() const noexcept
{
    return links->learnTarget.load();
}

bool TeskKaldroProcessor::learn (int target) noexcept
{
    // Only what a controller can move: a parameter, a pad axis or an action; anything else
    // cancels.
    const bool learnable = juce::isPositiveAndBelow (target, numHostParams)
                        || (target >= tesk::MidiMap::actionBase && target < tesk::MidiMap::actionBase + tesk::MidiMap::numActions);
    return links->learnTarget.exchange (learnable ? target : -1) >= 0;
}

std::vector<tesk::kaldro::MidiLink> TeskKaldroProcessor::midiLinks() const
{
    return links->getLinks();
}

juce::Result TeskKaldroProcessor::forgetMidi (int target)
{
    if (target < 0)
        links->forgetAll();
    else
        links->forget (target);

    return links->saveDefault();
}

//==============================================================================
void TeskKaldroProcessor::prepareToPlay (double sampleRate, int)
{
    settingUp = true;

    for (int k = 0; k < numTableParams; ++k)
        heard[(size_t) k] = raw[(size_t) k]->load();

    tesk::kaldro::prepareForPlayback (engine, sampleRate);
    setLatencySamples (0);
}

bool TeskKaldroProcessor::setFromAudioThread (juce::AudioProcessorParameter& parameter, float normalised) noexcept
{
    // The map's targets are the host parameters in their order.
    const int target = parameter.getParameterIndex();

    if (! juce::isPositiveAndBelow (target, (int) links->params.size()) || links->params[(size_t) target] != &parameter)
        return false;

    links->move (target, normalised);
    valueWatch.moved();
    return true;
}

void TeskKaldroProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    if (settingUp.load (std::memory_order_relaxed))
        settingUp.store (false, std::memory_order_relaxed);

    juce::ScopedNoDenormals noDenormals;

    const int numSamples = buffer.getNumSamples();

    // MIDI filter: the channel and the program-change switch, applied where the events lie.
    const auto settings = unpackMidi (midiWord.load());
    const int wanted = settings.channel;
    const bool programs = settings.programChange;

    links->read (midi, wanted, programs);

    // A learned controller in this block's MIDI moves raw values without telling the watch.
    const auto moves = valueWatch.moves.load (std::memory_order_acquire);

    if (moves != valuesTaken || ! midi.isEmpty())
    {
        valuesTaken = moves;

        for (int k = 0; k < numTableParams; ++k)
            heard[(size_t) k] = raw[(size_t) k]->load();
    }

    const auto transport = readTransport();
    sendClockToPad (transport.bpm > 1.0 ? transport.bpm : 120.0, transport.ppq, transport.hostPosition && transport.playing);

    // Hits from notes, then the editor's auditions.
    int count = 0;
    const int lastOffset = juce::jmax (0, numSamples - 1);

    for (const auto event : midi)
    {
        if (count >= maxHits)
            break;

        if (event.numBytes < 3 || (event.data[0] & 0xf0) != 0x90 || event.data[2] == 0
             || ! tesk::MidiMap::passes (event, wanted, programs))
            continue;

        const int note = event.data[1];

        if (! playsNote (note))
            continue;

        auto& hit = hits[count++];
        hit.offset = juce::jlimit (0, lastOffset, event.samplePosition);
        hit.voice = voiceOfNote[note - firstNote];
        hit.velocity = (float) (event.data[2] & 0x7f) / 127.0f;
        hit.tune = tuneOfNote[note - firstNote];
    }

    for (int v = 0; v < numDrumOutputs; ++v)
    {
        // (Looked at before it is taken: an exchange costs every block, and there is rarely one.)
        auto& asked = auditions[(size_t) v];
        const float a = asked.load (std::memory_order_relaxed) != 0.0f ? asked.exchange (0.0f) : 0.0f;

        if (a > 0.0f && count < maxHits)
        {
            auto& hit = hits[count++];
            hit.offset = 0;
            hit.voice = v;
            hit.velocity = a;
            hit.tune = 0.0f;
        }
    }

    addDrumOutputs (buffer);

    const int mainChannels = juce::jmin (getBus (false, 0) != nullptr ? getBus (false, 0)->getNumberOfChannels() : 0,
                                         buffer.getNumChannels());

    if (mainChannels > 0)
    {
        // Pointed at the block's channels, not made anew: a buffer's end frees its (empty) heap
        // block, a call into the allocator on the audio thread.
        mainOut.setDataToReferTo (buffer.getArrayOfWritePointers(), mainChannels, numSamples);
        engine.process (heard, mainOut, transport, hits, count, &targets);
    }

    midi.clear();
}

// The host's play head in a plug-in, the own clock in the standalone shell.
tesk::kaldro::Transport TeskKaldroProcessor::readTransport() noexcept
{
    tesk::kaldro::Transport transport;
    transport.hostPosition = wrapperType != wrapperType_Standalone;
    transport.playing = false;
    transport.bpm = 120.0;
    transport.ppq = 0.0;
    transport.numerator = 4;
    bool hasPpq = false;

    if (auto* head = getPlayHead())
    {
        if (const auto position = head->getPosition())
        {
            if (const auto bpm = position->getBpm())
                transport.bpm = *bpm;

            if (const auto ppq = position->getPpqPosition())
            {
                transport.ppq = *ppq;
                hasPpq = true;

                // Some hosts round each block's position to a tick: the line through their
                // frames puts the steps where the host's own grid has them.
                if (const auto frame = position->getTimeInSamples(); frame && transport.hostPosition)
                    transport.ppq = hostGrid.follow (*ppq, *frame, transport.bpm, getSampleRate());
            }

            if (const auto signature = position->getTimeSignature())
                transport.numerator = juce::jmax (1, signature->numerator);

            transport.playing = position->getIsPlaying();

            if (position->getIsLooping())
            {
                if (const auto loop = position->getLoopPoints())
                {
                    if (loop->ppqEnd > loop->ppqStart)
                    {
                        transport.looping = true;
                        transport.loopStart = loop->ppqStart;
                        transport.loopEnd = loop->ppqEnd;
                    }
                }
            }
        }
    }

    if (transport.hostPosition)
    {
        // Without a position there is nothing to follow.
        if (! hasPpq)
            transport.playing = false;
    }
    else
    {
        transport.bpm = heard[(size_t) tesk::kaldro::tempoIndex];
        transport.playing = playing.load();
        transport.looping = false;
    }

    return transport;
}

void TeskKaldroProcessor::addDrumOutputs (juce::AudioBuffer<float>& buffer) noexcept
{
    for (auto*& ch : targets.ch)
        ch = nullptr;

    const int routed = own.load();
    const int numBuses = juce::jmin (getBusCount (false), numDrumOutputs + 1);
    const int numSamples = buffer.getNumSamples();
    int first = getBus (false, 0) != nullptr ? getBus (false, 0)->getNumberOfChannels() : 0;

    for (int i = 1; i < numBuses; ++i)
    {
        auto* bus = getBus (false, i);
        const int channels = bus != nullptr ? bus->getNumberOfChannels() : 0;
        const int start = first;
        first += channels;

        if (channels <= 0 || start + channels > buffer.getNumChannels())
            continue;

        for (int c = 0; c < channels; ++c)
            buffer.clear (start + c, 0, numSamples);

        if ((routed & (1 << (i - 1))) != 0)
        {
            targets.ch[i - 1] = buffer.getWritePointer (start);
            targets.ch[i + 7] = channels > 1 ? buffer.getWritePointer (start + 1) : nullptr;
        }
    }
}
