#include "processor/PluginProcessor.h"

#include "engine/FactoryPresets.h"
#include "base/XmlGuard.h"

#include <cmath>
#include <limits>
#include <map>
#include <utility>
#include <vector>

namespace
{

const juce::Identifier paramType ("PARAM");
const juce::Identifier idKey ("id");
const juce::Identifier valueKey ("value");
const juce::Identifier midiMapType ("MIDI_MAP");
const juce::Identifier midiSettingsType ("MIDI_SETTINGS");
const juce::Identifier outsType ("OUTS");
const juce::Identifier padType ("PAD");         // the pad's settings, kept by its engine

// The parameter tree's type. Read from here rather than from the tree, which a restore on the
// message thread may be replacing while a host thread looks.
const juce::Identifier stateType ("TESK_KALDRO");

constexpr juce::uint32 stateBlockMagic = 0x21324356;    // JUCE's copyXmlToBinary

// A number written as text (or stored as one), brought into the range of a float; nothing for
// text that is not entirely a number and for nan and the infinities.
std::optional<float> readNumber (const juce::var& v)
{
    double d = 0.0;

    if (v.isInt() || v.isInt64() || v.isDouble() || v.isBool())
    {
        d = (double) v;
    }
    else if (v.isString())
    {
        const auto text = v.toString();
        auto p = text.getCharPointer().findEndOfWhitespace();

        if (p.isEmpty())
            return {};

        if (tesk::xml::hasRunawayExponent (text))
            return {};

        const auto start = p;
        d = juce::CharacterFunctions::readDoubleValue (p);

        if (p == start || ! p.findEndOfWhitespace().isEmpty())
            return {};
    }
    else
    {
        return {};
    }

    if (! std::isfinite (d))
        return {};

    return (float) juce::jlimit ((double) std::numeric_limits<float>::lowest(),
                                 (double) std::numeric_limits<float>::max(), d);
}

// Names and the pad's settings are short; text far longer is not ours, and a state must stay
// small enough to read back once saved.
constexpr int maxTextLength = 1024;

// The properties of `from`, each text cut to maxTextLength, on `to`.
void copyShortProperties (const juce::ValueTree& from, juce::ValueTree& to)
{
    for (int i = 0; i < from.getNumProperties(); ++i)
    {
        const auto name = from.getPropertyName (i);
        const auto& value = from[name];
        to.setProperty (name, value.isString() ? juce::var (value.toString().substring (0, maxTextLength)) : value, nullptr);
    }
}

// What a restore keeps of a state: the names, the pad's settings and, in the order given, one
// child for each parameter (the first of its id, as the parameter tree reads it) with a value it
// can hold: a value that is no finite number, or none at all, becomes the parameter's default,
// one out of range is clamped; a parameter without a child gets one with its default. Anything
// else would go out again with every save, and could make a state too big to read back.
juce::ValueTree settledState (const juce::ValueTree& from, const juce::Array<juce::AudioProcessorParameter*>& parameters)
{
    juce::ValueTree tree (stateType);

    for (auto* key : { "presetName", "factory", "version", "kitName", "sequenceName" })
        if (from.hasProperty (key))
            tree.setProperty (key, from[key].toString().substring (0, maxTextLength), nullptr);

    std::map<juce::String, juce::RangedAudioParameter*> byId;

    for (auto* p : parameters)
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            byId.emplace (ranged->getParameterID(), ranged);

    auto defaultOf = [] (const juce::RangedAudioParameter& p)
    {
        return p.getNormalisableRange().snapToLegalValue (p.convertFrom0to1 (p.getDefaultValue()));
    };

    auto add = [&tree] (const juce::String& id, float value)
    {
        juce::ValueTree child (paramType);
        child.setProperty (idKey, id, nullptr);
        child.setProperty (valueKey, value, nullptr);
        tree.appendChild (child, nullptr);
    };

    bool padKept = false;

    for (const auto& child : from)
    {
        if (child.hasType (padType) && ! std::exchange (padKept, true))
        {
            juce::ValueTree kept (padType);
            copyShortProperties (child, kept);
            tree.appendChild (kept, nullptr);
        }

        if (! child.hasType (paramType))
            continue;

        const auto found = byId.find (child.getProperty (idKey).toString());

        if (found == byId.end())
            continue;

        auto& param = *found->second;
        const auto number = readNumber (child.getProperty (valueKey));
        add (found->first, number.has_value() ? param.getNormalisableRange().snapToLegalValue (*number) : defaultOf (param));
        byId.erase (found);
    }

    for (const auto& [id, param] : byId)
        add (id, defaultOf (*param));

    return tree;
}

// One job for the message thread; whichever side claims it first runs it.
struct HandOver
{
    std::function<void()> job;
    std::atomic<bool> claimed { false };
    juce::WaitableEvent done;

    bool claim() noexcept
    {
        bool expected = false;
        return claimed.compare_exchange_strong (expected, true);
    }
};

juce::File productFolder()
{
    return juce::File::getSpecialLocation (juce::File::userMusicDirectory)
        .getChildFile ("Pavikor")
        .getChildFile ("TESK KALDRO");
}

} // namespace

//==============================================================================
TeskKaldroProcessor::StateGateCloser::~StateGateCloser()
{
    const juce::ScopedLock sl (gate->lock);
    gate->open = false;
}

juce::File tesk::kaldro::userPresetFolder()      { return productFolder().getChildFile ("Presets"); }
juce::File tesk::kaldro::userKitFolder()         { return productFolder().getChildFile ("Kits"); }
juce::File tesk::kaldro::userSequenceFolder()    { return productFolder().getChildFile ("Sequences"); }

//==============================================================================
// The state as of the message thread's last tick. It notes every change of the tree, so that a
// tick copies the state only when something has changed.
struct TeskKaldroProcessor::Snapshot : private juce::ValueTree::Listener
{
    explicit Snapshot (juce::ValueTree& watchedTree) : watched (watchedTree) { watched.addListener (this); }
    ~Snapshot() override { watched.removeListener (this); }

    juce::ValueTree& watched;   // the tree's own handle, which a restore redirects
    std::atomic<bool> stale { true };
    juce::CriticalSection lock;
    juce::ValueTree tree;       // a copy of its own, never changed once taken

private:
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override  { stale = true; }
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override               { stale = true; }
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override        { stale = true; }
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override                { stale = true; }
    void valueTreeRedirected (juce::ValueTree&) override                                 { stale = true; }
};

void TeskKaldroProcessor::SnapshotDeleter::operator() (Snapshot* s) const noexcept
{
    delete s;
}

void TeskKaldroProcessor::keepSnapshot()
{
    if (lastTick == nullptr)
        lastTick.reset (new Snapshot (apvts.state));

    {
        const juce::ScopedLock sl (lastTick->lock);
        const auto& t = lastTick->tree;

        if (! lastTick->stale.exchange (false) && t.isValid()
             && t["presetName"].toString() == current.presetName && (int) t["factory"] == current.factory
             && t["kitName"].toString() == current.kitName && t["sequenceName"].toString() == current.sequenceName)
            return;
    }

    auto tree = makeStateTree();
    const juce::ScopedLock sl (lastTick->lock);
    lastTick->tree = tree;
}

//==============================================================================
void TeskKaldroProcessor::onMessageThread (std::function<void()> job, std::function<void()> instead)
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();

    // Without a message manager no timer or editor can be at work; a thread holding the message
    // manager's lock has the message thread stopped for it.
    if (mm == nullptr || mm->currentThreadHasLockedMessageManager())
    {
        job();
        return;
    }

    auto handOver = std::make_shared<HandOver>();
    handOver->job = std::move (job);

    const bool posted = juce::MessageManager::callAsync ([handOver]
    {
        if (handOver->claim())
            handOver->job();

        handOver->done.signal();
    });

    if (! posted)
    {
        // The message loop has ended: nothing else runs there any more.
        if (handOver->claim())
            handOver->job();

        return;
    }

    if (handOver->done.wait (stateHandOverMs))
        return;

    // The message thread is held up (perhaps waiting for this very thread). Without a stand-in
    // the job stays queued and is done as soon as it gets there.
    if (! instead)
        return;

    if (handOver->claim())
        instead();
    else
        handOver->done.wait (-1);   // the message thread has just started it
}

//==============================================================================
juce::ValueTree TeskKaldroProcessor::makeStateTree()
{
    // copyState flushes pending changes with the history; settle first so automation stays out.
    settleUndo();
    auto tree = apvts.copyState();
    tree.setProperty ("presetName", current.presetName, nullptr);
    tree.setProperty ("factory", current.factory, nullptr);
    tree.setProperty ("version", "0.3.7", nullptr);
    tree.setProperty ("kitName", current.kitName, nullptr);
    tree.setProperty ("sequenceName", current.sequenceName, nullptr);
    return tree;
}

TeskKaldroProcessor::StateMidi TeskKaldroProcessor::midiSettingsFromTrees (const juce::ValueTree& settings,
                                                                             const juce::ValueTree& outs)
{
    StateMidi held;
    auto& m = held.settings;

    if (settings.isValid())
    {
        m.channel = juce::jlimit (0, 16, (int) settings.getProperty ("channel", 0));
        m.programChange = (bool) settings.getProperty ("programChange", true);
        m.thru = (bool) settings.getProperty ("thru", false);
        m.outChannel = juce::jlimit (1, 16, (int) settings.getProperty ("outChannel", 1));
    }

    held.own = outs.isValid() ? ((int) outs.getProperty ("own", 0)) & 0xff : 0;
    return held;
}

void TeskKaldroProcessor::appendMidiSettings (const StateMidi& held, juce::ValueTree& tree)
{
    const auto& m = held.settings;
    juce::ValueTree settings (midiSettingsType);
    settings.setProperty ("channel", m.channel, nullptr);
    settings.setProperty ("programChange", m.programChange, nullptr);
    settings.setProperty ("thru", m.thru, nullptr);
    settings.setProperty ("outChannel", m.outChannel, nullptr);
    tree.appendChild (settings, nullptr);

    juce::ValueTree outsTree (outsType);
    outsTree.setProperty ("own", held.own, nullptr);
    tree.appendChild (outsTree, nullptr);
}

TeskKaldroProcessor::MidiSettings TeskKaldroProcessor::midiSettings() const noexcept
{
    return unpackMidi (midiWord.load());
}

void TeskKaldroProcessor::setMidiSettings (const MidiSettings& m) noexcept
{
    midiWord.store (packMidi (m));
}

void TeskKaldroProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto gate = stateGate.gate;

    // A restore still on its way is the state: a save in between gets all of it, not the
    // sound before it with the settings after. Copied under the gate: applying it hands its
    // tree to the parameters, which change it from then on.
    std::optional<PendingRestore> pending;
    {
        const juce::ScopedLock sl (gate->lock);

        if (gate->pending != nullptr)
            pending = PendingRestore { gate->pending->tree.createCopy(), gate->pending->map.createCopy(),
                                       gate->pending->midi, gate->pending->ours };
    }

    juce::ValueTree tree;

    if (pending.has_value() && pending->ours)
    {
        tree = pending->tree;
    }
    else
    {
        // A save cannot wait for a held-up message thread: it takes the state of the last tick,
        // which nobody changes, instead of reading the tree here.
        onMessageThread ([this, gate, &tree]
        {
            const juce::ScopedLock sl (gate->lock);

            if (gate->open)
                tree = makeStateTree();
        },
        [this, &tree]
        {
            if (lastTick == nullptr)
                return;

            const juce::ScopedLock sl (lastTick->lock);
            tree = lastTick->tree.createCopy();
        });
    }

    if (! tree.isValid())
        return;

    // The map's own links alone: what it carries of the user's file (a later version's links,
    // comments, other elements) stays in that file, and could take a state past what reads back.
    auto map = pending.has_value() && pending->map.isValid() ? pending->map : links->toTree();
    tree.appendChild (map, nullptr);
    appendMidiSettings (pending.has_value() ? pending->midi : StateMidi { midiSettings(), ownOutputs() }, tree);

    // What goes to the host is what the restore will read: checked against every limit of its
    // reader (depth, names, elements, attributes, size). A state that would not read back goes
    // without its map rather than not restore at all.
    const auto readsBack = [&destData]
    {
        return destData.getSize() > 8
            && tesk::xml::parse (static_cast<const char*> (destData.getData()) + 8, destData.getSize() - 9).outcome == tesk::xml::Outcome::read;
    };

    for (const bool withMap : { true, false })
    {
        if (! withMap)
            tree.removeChild (tree.getChildWithName (midiMapType), nullptr);

        destData.reset();

        if (auto xml = tree.createXml())
            copyXmlToBinary (*xml, destData);

        if (readsBack())
            return;
    }
}

void TeskKaldroProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // JUCE's block: magic number, text length, the text (getXmlFromBinary's reading, with the
    // hostile-input checks in front of the parser).
    if (data == nullptr || sizeInBytes <= 8
         || juce::ByteOrder::littleEndianInt (data) != stateBlockMagic)
        return;

    const auto textLength = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

    if (textLength <= 0)
        return;

    const auto doc = tesk::xml::parse (static_cast<const char*> (data) + 8,
                                       (size_t) juce::jmin (sizeInBytes - 8, textLength));

    // The host keeps the project as it was, and the user must know that what plays is not it.
    if (doc.root == nullptr)
    {
        if (const auto problem = doc.problem(); problem.isNotEmpty())
            onMessageThread ([this, gate = stateGate.gate, problem]
            {
                const juce::ScopedLock sl (gate->lock);

                if (gate->open)
                    tell ("THE PROJECT'S STATE " + problem + "  |  THE RESTORE DID NOT TAKE");
            });

        return;
    }

    auto tree = juce::ValueTree::fromXml (*doc.root);

    if (! tree.isValid())
        return;

    auto restore = std::make_shared<PendingRestore>();
    // Its links alone, as the map will play them and a save while the restore waits gives them.
    restore->map = links->linksOnly (tree.getChildWithName (midiMapType));
    restore->midi = midiSettingsFromTrees (tree.getChildWithName (midiSettingsType), tree.getChildWithName (outsType));
    restore->ours = tree.hasType (stateType);

    if (restore->ours)
    {
        restore->tree = settledState (tree, getParameters());
        restore->program = juce::jlimit (0, juce::jmax (0, getNumPrograms() - 1), (int) tree.getProperty ("factory", 0));
    }

    // The names, the parameter tree, the undo history and the map file belong to the message
    // thread, and the MIDI settings go with them: a restore applies whole, when it gets there.
    // Only the newest of several queued restores is applied.
    auto gate = stateGate.gate;
    {
        const juce::ScopedLock sl (gate->lock);
        gate->pending = restore;

        // A state the host restores names its own program: a program change asked for before
        // it and not yet made gives way to it.
        if (restore->ours)
        {
            ++restoresAsked;
            requestedProgram = -1;
            heldProgram = -1;
            arrivingProgram = restore->program;
        }
    }

    onMessageThread ([this, gate, restore]
    {
        const juce::ScopedLock sl (gate->lock);

        if (! gate->open || gate->pending != restore)
            return;

        applyRestore (*restore);
        gate->pending.reset();
    });
}

// On the message thread, once the host has played a block: a program it asked for while setting
// up, and that no restore replaced, loads now.
void TeskKaldroProcessor::releaseHeldProgram()
{
    if (settingUp.load() || heldProgram.load() < 0)
        return;

    if (const int held = heldProgram.exchange (-1); held >= 0)
        setCurrentProgram (held);
}

void TeskKaldroProcessor::applyRestore (const PendingRestore& restore)
{
    // The own outputs come back as the state has them: a restore is no edit of the user's.
    setMidiSettings (restore.midi.settings);
    own.store (restore.midi.own & 0xff);

    if (restore.ours)
    {
        restoreTree (restore.tree);
        arrivingProgram = -1;
    }

    if (restore.map.isValid())
    {
        if (const auto saved = links->fromTree (restore.map, true); saved.failed())
            tell (saved.getErrorMessage());
    }
}

void TeskKaldroProcessor::applyPendingRestore()
{
    auto gate = stateGate.gate;
    const juce::ScopedLock sl (gate->lock);

    if (auto restore = std::exchange (gate->pending, nullptr))
        applyRestore (*restore);
}

void TeskKaldroProcessor::restoreTree (const juce::ValueTree& tree)
{
    const int numPresets = (int) tesk::kaldro::getFactoryPresets().size();

    current.presetName = tree.getProperty ("presetName", "INIT").toString();
    current.factory = juce::jlimit (0, juce::jmax (0, numPresets - 1), (int) tree.getProperty ("factory", 0));
    current.kitName = tree.getProperty ("kitName").toString();
    current.sequenceName = tree.getProperty ("sequenceName").toString();
    hostProgram = current.factory;

    // A parameter takes a value through its 0..1 position, and on a skewed range that round
    // trip can move a float by an ulp or two, which the tree's flush then writes back. The
    // values of the state, all legal by now, are what the sound and the next save get.
    std::vector<std::pair<juce::ValueTree, float>> stated;

    // Only the parameters' own children: the others were never settled and may hold any text.
    for (const auto& child : tree)
        if (child.hasType (paramType) && apvts.getRawParameterValue (child[idKey].toString()) != nullptr)
            stated.emplace_back (child, (float) child[valueKey]);

    apvts.replaceState (tree);

    for (auto& [child, value] : stated)
    {
        if (auto* held = apvts.getRawParameterValue (child[idKey].toString()))
        {
            held->store (value);
            child.setProperty (valueKey, value, nullptr);   // the parameter already holds it
        }
    }

    valueWatch.moved();     // the stores above tell no listener

    // Flush at once, so that no late write of the tree's flush lands in the fresh history.
    apvts.copyState();
    undoManager.clearUndoHistory();

    original.reset();
    showingOriginal = false;
}

//==============================================================================
bool TeskKaldroProcessor::readPresetFile (const juce::File& file, tesk::kaldro::Values& result, juce::String* why) const
{
    const auto doc = tesk::xml::read (file);
    const auto refuse = [why] (const juce::String& reason)
    {
        if (why != nullptr)
            *why = reason;
        return false;
    };

    if (doc.root == nullptr)
    {
        if (doc.outcome == tesk::xml::Outcome::missing)
            return refuse ("IS GONE");
        if (doc.outcome == tesk::xml::Outcome::empty)
            return refuse ("IS EMPTY");
        return refuse (doc.problem());
    }

    const auto tree = juce::ValueTree::fromXml (*doc.root);

    if (! tree.isValid() || ! tree.hasType (stateType))
        return refuse ("IS NOT A KALDRO FILE");

    auto read = tesk::kaldro::getDefaultValues();

    static const auto indexById = []
    {
        std::map<juce::String, int> m;
        for (int i = 0; i < tesk::kaldro::numValues; ++i)
            m.emplace (tesk::kaldro::getParamSpec (i).id, i);
        return m;
    }();

    for (const auto& child : tree)
    {
        if (! child.hasProperty (idKey) || ! child.hasProperty (valueKey))
            continue;

        const auto found = indexById.find (child.getProperty (idKey).toString());

        if (found == indexById.end())
            continue;

        // A value that is no finite number is never applied: the parameter keeps its default.
        // Finite values out of range are left to the parameter to clamp.
        const int i = found->second;
        read[(size_t) i] = readNumber (child.getProperty (valueKey)).value_or (tesk::kaldro::getParamSpec (i).def);
    }

    result = read;
    return true;
}
