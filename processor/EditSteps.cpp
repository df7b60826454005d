#include "processor/PluginProcessor.h"

#include "engine/FactoryPresets.h"
#include "engine/Randomiser.h"
#include "engine/Roller.h"
#include "processor/Beats.h"
#include "processor/EditSteps.h"
#include "base/UndoNames.h"

#include <cmath>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace tk = tesk::kaldro;

//==============================================================================
tk::ValueSet tk::valueSetOf (int index) noexcept
{
    return getParamSpec (index).set;
}

//==============================================================================
namespace tesk::multiout
{

RouteStep::RouteStep (std::atomic<int32_t>* t, int b, int a, std::function<void()> change)
    : target (t), before (b), after (a), onChange (std::move (change))
{
}

bool RouteStep::perform()  { return store (after); }
bool RouteStep::undo()     { return store (before); }
int RouteStep::getSizeInUnits() { return 1; }

bool RouteStep::store (int mask)
{
    if (target != nullptr)
        target->store (mask & 0xff);

    if (onChange)
        onChange();

    return true;
}

} // namespace tesk::multiout

//==============================================================================
/*  JUCE's parameter tree copies parameter values into its state with the undo manager on a timer
    of its own, 20 to 500 ms after the change. That mixes everything into whichever transaction is
    open at that moment: a named step receives changes made before or after it, and a host
    automating for hours grows one transaction without end. The guard takes over that flush so
    that it happens at known moments (before a step opens, after it is applied, on the processor's
    tick), and it tells edits from automation by the change gesture every edit is made in. */
class TeskKaldroProcessor::UndoGuard : private juce::AudioProcessorParameter::Listener
{
    // The tree's flush timer and its tree listener are private bases, reached by C-style casts
    // that JUCE offers no public way around. Revisit on every JUCE upgrade: the asserts below
    // stop the build if they stop being bases, but not if JUCE changes what the timer does.
    static_assert (std::is_base_of_v<juce::Timer, juce::AudioProcessorValueTreeState>);
    static_assert (std::is_base_of_v<juce::ValueTree::Listener, juce::AudioProcessorValueTreeState>);

public:
    explicit UndoGuard (TeskKaldroProcessor& p)
        : processor (p),
          treeListener ((juce::ValueTree::Listener*) &p.apvts)   // the tree's own listener base
    {
        // The tree's timer would record automation before it could be told apart.
        ((juce::Timer*) &p.apvts)->stopTimer();

        const auto& all = p.getParameters();
        byParameterIndex.assign ((size_t) all.size(), -1);

        for (auto* parameter : all)
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
            auto* rawValue = ranged != nullptr ? p.apvts.getRawParameterValue (ranged->paramID) : nullptr;

            if (rawValue == nullptr)
                continue;

            const int i = (int) entries.size();
            entries.push_back ({ ranged, rawValue });
            byId[ranged->paramID] = i;
            byParameterIndex[(size_t) parameter->getParameterIndex()] = i;
        }

        gestures = std::make_unique<std::atomic<int>[]> (entries.size());
        touched = std::make_unique<std::atomic<bool>[]> (entries.size());

        for (size_t i = 0; i < entries.size(); ++i)
        {
            gestures[i] = 0;
            touched[i] = false;
            entries[i].parameter->addListener (this);
        }
    }

    ~UndoGuard() override
    {
        for (auto& e : entries)
            e.parameter->removeListener (this);
    }

    void settle (juce::UndoManager& undo)
    {
        forEachStored ([&] (juce::ValueTree& child, size_t i, float stored, bool edited)
        {
            const float now = entries[i].raw->load();

            if (stored != now)
            {
                if (edited)
                    child.setProperty (valueKey, now, &undo);
                else
                    child.setPropertyExcludingListener (treeListener, valueKey, now, nullptr);
            }

            if (gestures[i].load() <= 0)
                touched[i] = false;
        });

        if (undo.getNumActionsInCurrentTransaction() > maxActionsPerStep)
            undo.beginNewTransaction();
    }

    /** Each parameter's value as the history has it where an edit of it waits to be settled,
        else as it is now; by host parameter index. */
    template <size_t n>
    void valuesBeforeEdits (std::array<float, n>& out)
    {
        for (const auto& e : entries)
            if (const auto k = (size_t) e.parameter->getParameterIndex(); k < n)
                out[k] = e.raw->load();

        forEachStored ([&] (juce::ValueTree&, size_t i, float stored, bool edited)
        {
            if (const auto k = (size_t) entries[i].parameter->getParameterIndex(); edited && k < n)
                out[k] = stored;
        });
    }

private:
    struct Entry
    {
        juce::RangedAudioParameter* parameter;
        std::atomic<float>* raw;
    };

    static inline const juce::Identifier paramType { "PARAM" }, idKey { "id" }, valueKey { "value" };

    template <typename Fn>
    void forEachStored (Fn&& fn)
    {
        for (auto child : processor.apvts.state)
        {
            if (! child.hasType (paramType))
                continue;

            const auto found = byId.find (child.getProperty (idKey).toString());
            const auto* stored = child.getPropertyPointer (valueKey);

            if (found == byId.end() || stored == nullptr)
                continue;

            const auto i = (size_t) found->second;
            fn (child, i, (float) *stored, touched[i].load() || gestures[i].load() > 0);
        }
    }

    void parameterValueChanged (int, float) override {}

    // Gestures may begin on any thread (a host, the pad); only atomics are touched here.
    void parameterGestureChanged (int parameterIndex, bool starting) override
    {
        if (parameterIndex < 0 || parameterIndex >= (int) byParameterIndex.size())
            return;

        // The pad's gestures while it follows a host's automation tell the host what moves;
        // they are no edit of the user's.
        if (processor.padEngine != nullptr && juce::MessageManager::existsAndIsCurrentThread()
             && processor.padEngine->gesturesFollowOutside())
            return;

        const int i = byParameterIndex[(size_t) parameterIndex];

        if (i < 0)
            return;

        if (starting)
        {
            touched[(size_t) i] = true;
            ++gestures[(size_t) i];
            return;
        }

        auto& open = gestures[(size_t) i];
        int n = open.load();

        while (n > 0 && ! open.compare_exchange_weak (n, n - 1))
        {
        }
    }

    TeskKaldroProcessor& processor;
    juce::ValueTree::Listener* const treeListener;
    std::vector<Entry> entries;
    std::unordered_map<juce::String, int> byId;
    std::vector<int> byParameterIndex;
    std::unique_ptr<std::atomic<int>[]> gestures;
    std::unique_ptr<std::atomic<bool>[]> touched;
};

void TeskKaldroProcessor::UndoGuardDeleter::operator() (UndoGuard* guard) const noexcept
{
    delete guard;
}

TeskKaldroProcessor::UndoGuard* TeskKaldroProcessor::guard()
{
    // The tree and the history belong to the message thread (or a thread that holds it still).
    auto* messages = juce::MessageManager::getInstanceWithoutCreating();

    if (messages == nullptr || ! messages->currentThreadHasLockedMessageManager())
        return nullptr;

    if (undoGuard == nullptr)
        undoGuard.reset (new UndoGuard (*this));

    return undoGuard.get();
}

void TeskKaldroProcessor::settleUndo()
{
    if (auto* g = guard())
        g->settle (undoManager);
}

TeskKaldroProcessor::HostValues TeskKaldroProcessor::beginPress()
{
    HostValues before {};

    if (auto* g = guard())
        g->valuesBeforeEdits (before);

    undoManager.beginNewTransaction();
    settleUndo();
    return before;
}

void TeskKaldroProcessor::beginEdit (const juce::String& name)
{
    settleUndo();
    undoManager.beginNewTransaction (name);
}

//==============================================================================
juce::String TeskKaldroProcessor::describeValue (int index, float v) const
{
    const auto* param = params[(size_t) tk::clampValueIndex (index)];
    return param->getText (param->convertTo0to1 (v), 24).trim();
}

void TeskKaldroProcessor::setParameterInGesture (int index, float value)
{
    auto* p = params[(size_t) tk::clampValueIndex (index)];
    p->beginChangeGesture();
    p->setValueNotifyingHost (p->convertTo0to1 (value));
    p->endChangeGesture();
}

void TeskKaldroProcessor::setValues (const tk::Values& target, const juce::String& name)
{
    beginEdit (name);

    const auto now = this->values();

    for (int k = 0; k < numTableParams; ++k)
        if (std::abs (target[(size_t) k] - now[(size_t) k]) > 1.0e-6f)
            setParameterInGesture (k, target[(size_t) k]);

    // The changes go into this step now, not whenever the tree would have flushed them.
    settleUndo();
}

void TeskKaldroProcessor::addHeldStep (const Held& before)
{
    // Swaps the names back and forth; the caller has already set them, so the first perform
    // (the one the undo manager makes on receiving it) leaves them alone.
    class HeldSwap : public juce::UndoableAction
    {
    public:
        HeldSwap (TeskKaldroProcessor* p, const Held& b, const Held& a)
            : processor (p), before (b), after (a)
        {
        }

        bool perform() override
        {
            if (! skipFirst)
                show (after);

            skipFirst = false;
            return true;
        }

        bool undo() override
        {
            show (before);
            return true;
        }

        void show (const Held& names)
        {
            processor->current = names;
            processor->hostProgram = names.factory;
        }

    private:
        TeskKaldroProcessor* processor;
        Held before;
        Held after;
        bool skipFirst = true;
    };

    undoManager.perform (new HeldSwap (this, before, current));
}

void TeskKaldroProcessor::keepPerformer (tk::Values& v) const
{
    auto keep = [this, &v] (int k) { v[(size_t) k] = raw[(size_t) k]->load(); };

    keep (tk::tempoIndex);
    keep (tk::seqOnIndex);

    for (int s = 0; s < tk::numVoices; ++s)
        keep (tk::soloIndex (s));

    keep (tk::patternLockIndex);

    if (tk::toggledOn (raw[(size_t) tk::patternLockIndex]->load()))
        for (int k = 0; k < numTableParams; ++k)
            if (tk::valueSetOf (k) == tk::ValueSet::sequence)
                keep (k);
}

void TeskKaldroProcessor::loadFactoryPreset (int index)
{
    const auto& presets = tk::getFactoryPresets();

    if (index < 0 || index >= (int) presets.size())
        return;

    const auto& preset = presets[(size_t) index];
    const Held before = current;

    auto v = preset.values;
    keepPerformer (v);
    setValues (v, tesk::undo::name ("PRESET  " + preset.name));

    current.presetName = preset.name;
    current.factory = index;
    hostProgram = index;
    current.kitName = {};
    current.sequenceName = {};
    addHeldStep (before);

    original.reset();
    showingOriginal = false;
}

void TeskKaldroProcessor::applyKit (const tk::Values& from, const juce::String& name)
{
    takeValueSet (from, true, name);
}

void TeskKaldroProcessor::applySequence (const tk::Values& from, const juce::String& name)
{
    takeValueSet (from, false, name);
}

void TeskKaldroProcessor::takeValueSet (const tk::Values& from, bool kit, const juce::String& name)
{
    const Held before = current;
    const auto set = kit ? tk::ValueSet::kit : tk::ValueSet::sequence;
    auto v = this->values();

    for (int k = 0; k < numTableParams; ++k)
        if (tk::valueSetOf (k) == set)
            v[(size_t) k] = from[(size_t) k];

    setValues (v, tesk::undo::name ((kit ? "KIT  " : "SEQUENCE  ") + name));
    (kit ? current.kitName : current.sequenceName) = name;
    addHeldStep (before);

    original.reset();
    showingOriginal = false;
}

juce::StringArray tesk::kaldro::basicBeatNames()
{
    juce::StringArray names;
    for (const auto& basic : tesk::beats::basics())
        names.add (basic.name);
    return names;
}

void TeskKaldroProcessor::loadBasic (int index)
{
    const auto& list = tesk::beats::basics();

    if (index < 0 || index >= (int) list.size())
        return;

    static constexpr int voiceOfRole[tk::numVoices] = { 0, 1, 2, 3, 4, 5, 6, 7 };

    auto v = this->values();
    const auto& beat = list[(size_t) index];

    // Every step of the row is written: a null or short string rests on the steps it does not reach.
    auto write = [&v] (int voice, int pattern, const char* steps)
    {
        tk::masks (steps, v[(size_t) tk::hitMaskIndex (voice, pattern)], v[(size_t) tk::accentMaskIndex (voice, pattern)]);
    };

    for (int r = 0; r < tk::numVoices; ++r)
    {
        const int voice = std::min (voiceOfRole[r], tk::numVoices - 1);
        const char* a = beat.a[r];
        const char* b = beat.b[r] != nullptr ? beat.b[r] : a;

        write (voice, tk::patternA, a);
        write (voice, tk::patternB, b);
        write (voice, tk::patternC, a);
        write (voice, tk::patternD, a);
    }

    v[tk::rateIndex] = (float) tk::rate16;
    v[tk::swingIndex] = beat.swing;
    v[tk::lengthIndex] = 16.0f;
    v[tk::playIndex] = (float) tk::playAAAB;
    v[tk::accentIndex] = beat.accent;

    applySequence (v, beat.name);
}

void TeskKaldroProcessor::paintStep (int voice, int pattern, int step, int state)
{
    auto v = this->values();
    const int h = tk::hitMaskIndex (voice, pattern);

    tk::setStep (v, voice, pattern, step, state);

    for (const int k : { h, h + 1 })
        if (std::abs (v[(size_t) k] - raw[(size_t) k]->load()) > 0.5f)
            setParameterInGesture (k, v[(size_t) k]);

    settleUndo();
}

void TeskKaldroProcessor::setSongLength (int n)
{
    // One length for the label and the song: the parameter cannot hold less than one slot.
    const int m = juce::jlimit (1, tk::numSongSlots, n);

    beginEdit (tesk::undo::name ("SONG  " + juce::String (m) + (m == 1 ? " SLOT" : " SLOTS")));
    setParameterInGesture (tk::songLengthIndex, (float) m);
    settleUndo();
}

void TeskKaldroProcessor::roll (const juce::StringArray& parts, float amount)
{
    auto v = this->values();

    if (! original.has_value() || showingOriginal)
    {
        original = v;
        originalHeld = current;
    }

    tk::rollRandom (v, parts, amount, rng);

    for (int s = 0; s < tk::numVoices; ++s)
        v[(size_t) tk::soloIndex (s)] = raw[(size_t) tk::soloIndex (s)]->load();

    setValues (v, tesk::undo::name ("RANDOM  " + parts.joinIntoString (" ")));

    rolled = v;
    rolledHeld = current;
    showingOriginal = false;
}

void TeskKaldroProcessor::rollBeat (tk::Values& v, int pattern)
{
    tk::rollPattern (v, pattern, 0.5f, rng);
}

void TeskKaldroProcessor::swapOriginal()
{
    if (! original.has_value())
        return;

    const auto before = current;
    Held restore;

    if (showingOriginal)
    {
        setValues (rolled, tesk::undo::name ("BACK TO RANDOM"));
        restore = rolledHeld;
    }
    else
    {
        // What is playing now, edits after the roll included, is what BACK TO RANDOM returns to.
        rolled = this->values();
        rolledHeld = current;
        setValues (*original, tesk::undo::name ("ORIGINAL"));
        restore = originalHeld.value_or (current);
    }

    current = restore;
    addHeldStep (before);
    showingOriginal = ! showingOriginal;
}

void TeskKaldroProcessor::setOwnOutputs (int mask, const juce::String& name)
{
    const int before = own.load() & 0xff;

    if ((mask & 0xff) == before)
        return;

    // The name is the step's whole name, with no time in it.
    beginEdit (name);
    undoManager.perform (new tesk::multiout::RouteStep (&own, before, mask));
}

void TeskKaldroProcessor::nameSavedPreset (const juce::String& name)
{
    current.presetName = name;
}
