#include "pad/PadEngine.h"

#include "base/UndoNames.h"
#include "base/XmlGuard.h"

#include "engine/Boxes.h"
#include "engine/ParamTable.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace tesk::pad
{

namespace
{
    const juce::Identifier padType ("PAD");

    int clampIndex (int i) noexcept { return juce::jlimit (0, 5, i); }

    float clamp01 (float v) noexcept { return juce::jlimit (0.0f, 1.0f, v); }

    juce::String key (const char* prefix, int i) { return prefix + juce::String (i); }

    // Keys that decide which parameters the pad moves.
    bool choosesTargets (const juce::Identifier& property)
    {
        const auto name = property.toString();

        if (name == "on" || name == "corners")
            return true;

        return name.length() == 2 && (name[0] == 't' || name[0] == 'c')
               && name[1] >= '0' && name[1] <= '3';
    }

    /** Rides in the step that switches DRIVE. The drive's motion is no step of its own, so the
        step that starts it puts the dot and its targets back where they stood when it is undone,
        and the step that stops it puts them back where the drive left them when it is redone:
        where they stand when that step is undone, everything after it undone already. */
    class DriveSpan : public juce::UndoableAction
    {
    public:
        DriveSpan (juce::AudioProcessorValueTreeState& tree, std::vector<juce::RangedAudioParameter*> moved, bool starts)
            : apvts (tree), restoresOnUndo (starts)
        {
            for (auto* p : moved)
                if (p != nullptr)
                    kept.emplace_back (p, p->getValue());
        }

        bool perform() override
        {
            // The first perform is the switch itself: everything stands where it is.
            if (! std::exchange (first, false) && ! restoresOnUndo)
                restore();

            return true;
        }

        bool undo() override
        {
            if (restoresOnUndo)
                restore();
            else
                for (auto& [p, v] : kept)
                    v = p->getValue();

            return true;
        }

        int getSizeInUnits() override { return (int) kept.size(); }

    private:
        void restore()
        {
            // Through the tree, as the rest of the step: its values are what the history keeps.
            for (const auto& [p, v] : kept)
            {
                auto param = apvts.state.getChildWithProperty ("id", p->paramID);

                if (param.isValid())
                    param.setProperty ("value", p->convertFrom0to1 (v), nullptr);
                else
                    p->setValueNotifyingHost (v);
            }
        }

        juce::AudioProcessorValueTreeState& apvts;
        std::vector<std::pair<juce::RangedAudioParameter*, float>> kept;
        const bool restoresOnUndo;
        bool first = true;
    };

    struct SystemClock final : Clock
    {
        juce::uint32 millisecondCounter() const override  { return juce::Time::getMillisecondCounter(); }
        double millisecondCounterHiRes() const override   { return juce::Time::getMillisecondCounterHiRes(); }
    };
}

//==============================================================================
juce::String driveRateName (int rate)
{
    static const char* const names[6] = { "1/4", "1/2", "1 BAR", "2 BARS", "4 BARS", "8 BARS" };
    return names[clampIndex (rate)];
}

juce::String driveShapeName (int shape)
{
    static const char* const names[6] = { "CIRCLE", "FIGURE 8", "SWEEP", "BOUNCE", "SQUARE", "DRIFT" };
    return names[clampIndex (shape)];
}

double driveBeats (int rate)
{
    static const double beats[6] = { 1.0, 2.0, 4.0, 8.0, 16.0, 32.0 };
    return beats[clampIndex (rate)];
}

juce::String axisLetter (int axis)
{
    static const char* const letters[4] = { "X", "Y", "Z", "W" };
    return letters[juce::jlimit (0, 3, axis)];
}

juce::String cornerLetter (int corner)
{
    static const char* const letters[4] = { "W", "X", "Y", "Z" };
    return letters[juce::jlimit (0, 3, corner)];
}

Point drivePoint (int shape, double p, float cx, float cy, float size)
{
    // SQUARE corners in visiting order: top-left, top-right, bottom-right, bottom-left (Y up).
    static const double xs[4] = { -1.0, 1.0, 1.0, -1.0 };
    static const double ys[4] = { 1.0, 1.0, -1.0, -1.0 };

    const auto tri = [] (double u)
    {
        const double g = u - std::floor (u);
        return g < 0.5 ? 4.0 * g - 1.0 : 3.0 - 4.0 * g;
    };

    const double a = juce::MathConstants<double>::twoPi * p;
    double vx, vy;

    switch (shape)
    {
        case 1:
            vx = std::sin (a);
            vy = 0.5 * std::sin (2.0 * a);
            break;

        case 2:
            vx = std::sin (a);
            vy = 0.0;
            break;

        case 3:
            vx = tri (p);
            vy = tri (1.5 * p + 0.25);
            break;

        case 4:
        {
            const double q = 4.0 * p;
            const double n = std::floor (q);
            const double f = q - n;
            // Negative positions (pre-roll) still land on a corner index 0..3.
            const int u = ((int) std::fmod (n, 4.0) + 4) % 4;
            const int w = (u + 3) % 4;
            const double e = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * std::min (1.0, f / 0.2));
            vx = xs[w] + e * (xs[u] - xs[w]);
            vy = ys[w] + e * (ys[u] - ys[w]);
            break;
        }

        default:
            vx = std::cos (a);
            vy = std::sin (a);
            break;
    }

    const double h = 0.5 * (double) size;
    return { (float) juce::jlimit (0.0, 1.0, (double) cx + h * vx),
             (float) juce::jlimit (0.0, 1.0, (double) cy + h * vy) };
}

const Clock& Clock::system()
{
    static const SystemClock clock;
    return clock;
}

//==============================================================================
Engine::Engine (juce::AudioProcessorValueTreeState& tree, Setup setupToUse, const Clock& clockToUse)
    : apvts (tree), setup (std::move (setupToUse)), clock (&clockToUse)
{
    random.setSeedRandomly();

    for (int k = 0; k < 4; ++k)
    {
        // Kept whole so the audio thread compares ids without building strings.
        axisIds[k] = setup.prefix + axisLetter (k);
        padParams[k] = apvts.getParameter (axisIds[k]);
        apvts.addParameterListener (axisIds[k], this);
        cached[k] = padParams[k] != nullptr ? padParams[k]->getValue() : 0.0f;
    }

    ensureSetup();
    apvts.state.addListener (this);
    startTimer (16);
}

Engine::~Engine()
{
    stopTimer();

    // A host must never be left with a gesture that nobody will end.
    endTouch();

    apvts.state.removeListener (this);

    for (int k = 0; k < 4; ++k)
        apvts.removeParameterListener (axisIds[k], this);
}

//==============================================================================
juce::ValueTree Engine::pad() const
{
    return apvts.state.getOrCreateChildWithName (padType, nullptr);
}

juce::ValueTree Engine::settings() const
{
    return apvts.state.getChildWithName (padType).createCopy();
}

bool Engine::isOn() const             { return (bool) pad().getProperty ("on", true); }
bool Engine::isHold() const           { return (bool) pad().getProperty ("hold", false); }
bool Engine::isCorners() const        { return (bool) pad().getProperty ("corners", false); }
bool Engine::isDriveOn() const        { return (bool) pad().getProperty ("drive", false); }
int Engine::driveRate() const         { return (int) pad().getProperty ("rate", 2); }
int Engine::driveShape() const        { return (int) pad().getProperty ("shape", 0); }
float Engine::driveSize() const       { return (float) xml::toDouble (pad().getProperty ("size", 0.7), 0.7); }
juce::String Engine::templateName() const { return pad().getProperty ("template").toString(); }
bool Engine::cornerDown (int corner) const { return (bool) pad().getProperty (key ("d", corner), false); }

int Engine::positionOf (const juce::String& id) const
{
    if (id.isEmpty())
        return -1;

    for (size_t p = 0; p < setup.targets.size(); ++p)
        if (setup.targets[p] != nullptr && setup.targets[p]->paramID == id)
            return (int) p;

    return -1;
}

int Engine::axisTarget (int axis) const     { return positionOf (pad().getProperty (key ("t", axis)).toString()); }
int Engine::cornerTarget (int corner) const { return positionOf (pad().getProperty (key ("c", corner)).toString()); }
int Engine::target (int i) const            { return isCorners() ? cornerTarget (i) : axisTarget (i); }

juce::RangedAudioParameter* Engine::padParameter (int axis) const noexcept
{
    return axis >= 0 && axis < 4 ? padParams[axis] : nullptr;
}

float Engine::axisValue (int axis) const
{
    return padParams[axis] != nullptr ? padParams[axis]->getValue() : 0.0f;
}

void Engine::writeAxis (int axis, float value)
{
    if (padParams[axis] != nullptr)
        padParams[axis]->setValueNotifyingHost (value);
}

//==============================================================================
void Engine::set (const juce::String& name, const juce::var& value)
{
    pad().setProperty (name, value, apvts.undoManager);
    ++revision;
}

void Engine::nameStep (const juce::String& label)
{
    auto* undo = apvts.undoManager;

    if (undo == nullptr || undo->getNumActionsInCurrentTransaction() == 0 || undo->getUndoDescription().isNotEmpty())
        return;

    undo->setCurrentTransactionName (undo::name ("PAD  " + label));
}

void Engine::setDrive (bool on)
{
    if (on == isDriveOn())
        return;

    if (on)
        recentreDrive();
    else
        endTouch();

    set ("drive", on);

    if (auto* undo = apvts.undoManager)
    {
        std::vector<juce::RangedAudioParameter*> moved (std::begin (padParams), std::end (padParams));

        for (int i = 0; i < 4; ++i)
            if (const int p = target (i); p >= 0)
                moved.push_back (setup.targets[(size_t) p]);

        undo->perform (new DriveSpan (apvts, std::move (moved), on));
    }
}

void Engine::applyTemplate (const Template& tpl, bool undoable)
{
    endTouch();

    auto* undo = undoable ? apvts.undoManager : nullptr;
    auto p = pad();
    p.setProperty ("corners", tpl.corners, undo);

    for (int i = 0; i < 4; ++i)
    {
        p.setProperty (key ("t", i), tpl.t[(size_t) i], undo);
        p.setProperty (key ("c", i), tpl.c[(size_t) i], undo);
        p.setProperty (key ("d", i), tpl.d[(size_t) i], undo);
    }

    p.setProperty ("template", tpl.name, undo);
    ++revision;
}

void Engine::ensureSetup()
{
    const auto p = pad();

    if (! p.hasProperty ("t0") && ! p.hasProperty ("c0") && ! setup.factory.empty())
        applyTemplate (setup.factory.front(), false);
}

juce::String Engine::valueText (int position, float value) const
{
    if (position < 0 || position >= (int) setup.targets.size() || setup.targets[(size_t) position] == nullptr)
        return {};

    const auto* param = setup.targets[(size_t) position];
    const auto text = param->getText (value, 12).trim();
    const auto label = param->getLabel().trim();

    // A text that names its own unit ("1.76 s", "30 L", "x 1.20", "CENTRE") keeps it: only a bare
    // number gets the parameter's label.
    if (label.isEmpty() || text.isEmpty() || ! text.containsOnly ("0123456789.,+- "))
        return text;

    return text + " " + label;
}

//==============================================================================
void Engine::beginTouch()
{
    if (touching && touchFollowsOutside)
        endTouch();

    openTouch (false);
}

void Engine::openTouch (bool followsOutside)
{
    if (touching)
        return;

    // Read before the touch opens: a first read may create the PAD child, which ends touches.
    int positions[4];

    for (int i = 0; i < 4; ++i)
        positions[i] = target (i);

    touching = true;
    touchFollowsOutside = followsOutside;
    wake();     // the touch ends on a tick
    for (int k = 0; k < 4; ++k)
        touchStart[k] = axisValue (k);
    touched.clear();

    const juce::ScopedValueSetter<bool> tell (sendingOutsideGestures, followsOutside);

    for (const int p : positions)
    {
        if (p < 0)
            continue;

        const bool seen = std::any_of (touched.begin(), touched.end(),
                                       [p] (const auto& e) { return e.first == p; });
        if (seen)
            continue;

        auto* param = setup.targets[(size_t) p];
        touched.emplace_back (p, param->getValue());
        param->beginChangeGesture();
    }
}

void Engine::releaseTouch (bool keep)
{
    if (! touching)
        return;

    touching = false;

    // Taken out first: a host callback inside a gesture end may come back into the engine.
    auto ending = std::move (touched);
    touched.clear();

    const juce::ScopedValueSetter<bool> tell (sendingOutsideGestures, touchFollowsOutside);

    for (const auto& [p, start] : ending)
    {
        auto* param = setup.targets[(size_t) p];

        if (! keep)
            param->setValueNotifyingHost (start);

        param->endChangeGesture();
    }

    if (! keep)
    {
        // Every axis the hand moved goes back, Z and W of an Alt or Shift drag as X and Y.
        for (int k = 0; k < 4; ++k)
        {
            if (padParams[k] == nullptr)
                continue;

            // Back to where the touch began without that counting as a move.
            mute = true;
            padParams[k]->setValueNotifyingHost (touchStart[k]);
            mute = false;
            changed[k] = false;
            cached[k] = padParams[k]->getValue();
        }
    }

    ++revision;
}

void Engine::endTouch()
{
    // Kept values, gestures ended: exactly a release that holds.
    releaseTouch (true);
}

void Engine::historyStepped()
{
    if (std::exchange (reopenAfterStep, false) && held && isOn())
        openTouch (false);
}

void Engine::recentreDrive()
{
    centre = { axisValue (0), axisValue (1) };
    phase = 0.0;
    driftLeg = false;
}

void Engine::restartDrift()
{
    driftLeg = false;
}

void Engine::setClock (double newBpm, double newPpq, bool sync) noexcept
{
    // Every block sets them: ordered stores (a plain write each on x86) rather than fenced ones.
    // The timer reads each on its own and takes the next block's values on its next tick.
    bpm.store (newBpm, std::memory_order_release);
    ppq.store (newPpq, std::memory_order_release);
    hostSync.store (sync, std::memory_order_release);
}

bool Engine::pending() const noexcept
{
    return changed[0].load() || changed[1].load() || changed[2].load() || changed[3].load() || resync.load()
           || staleTouch.load();
}

void Engine::wake()
{
    if (! juce::MessageManager::existsAndIsCurrentThread() || isTimerRunning())
        return;

    // The first tick measures DRIVE's time from here, as if the timer had been running.
    lastTickMs = clock->millisecondCounterHiRes();
    startTimer (16);
}

void Engine::wakeIfPending()
{
    if (pending())
        wake();
}

//==============================================================================
void Engine::timerCallback()
{
    if (resync.exchange (false))
    {
        endTouch();

        for (int k = 0; k < 4; ++k)
        {
            changed[k] = false;
            cached[k] = axisValue (k);
        }

        centre = { cached[0], cached[1] };
    }

    // Targets changed behind the touch's back (off the message thread): close its gestures.
    if (staleTouch.exchange (false))
        endTouch();

    ensureSetup();

    // Moves from outside alone (a host's automation on its threads) and DRIVE's open a touch
    // that is no edit of the user's, so the history holds none of it; the user's own moves
    // (the panel) take the touch over.
    const bool own = std::exchange (ownMoves, false);

    bool moved[4] = { false, false, false, false };
    bool any = false;

    for (int k = 0; k < 4; ++k)
    {
        if (! changed[k].exchange (false))
            continue;

        const float v = axisValue (k);

        if (std::abs (v - cached[k]) > 1.0e-6f)
        {
            cached[k] = v;
            moved[k] = true;
            any = true;
        }
    }

    if (any)
    {
        ++revision;

        if (isOn())
        {
            lastMoveMs = clock->millisecondCounter();

            if (touching && touchFollowsOutside && own)
                endTouch();

            openTouch (! own);
            moveTargets (moved);
        }
    }

    const double now = clock->millisecondCounterHiRes();
    const double dt = lastTickMs == 0.0 ? 0.0 : juce::jlimit (0.0, 0.25, (now - lastTickMs) / 1000.0);
    lastTickMs = now;

    const bool driving = isDriveOn() && ! held && isOn();

    if (driving)
        runDrive (dt);
    else if (touching && ! held && (juce::uint32) (clock->millisecondCounter() - lastMoveMs) > 400)
        endTouch();

    // Settled: nothing moves by itself and no touch waits to end.
    if (! driving && ! touching && ! pending())
        stopTimer();
}

void Engine::moveTargets (const bool moved[4])
{
    if (isCorners())
    {
        // Z and W have no part in the blend.
        if (! moved[0] && ! moved[1])
            return;

        const float x = cached[0], y = cached[1];
        const float w[4] = { (1.0f - x) * y, x * y, (1.0f - x) * (1.0f - y), x * (1.0f - y) };

        int targets[4];
        float pull[4];

        for (int c = 0; c < 4; ++c)
        {
            targets[c] = cornerTarget (c);
            pull[c] = cornerDown (c) ? 0.0f : 1.0f;
        }

        for (int i = 0; i < 4; ++i)
        {
            const int u = targets[i];

            if (u < 0 || std::find (targets, targets + i, u) != targets + i)
                continue;

            auto* param = setup.targets[(size_t) u];

            // The blend starts from the target's value when the touch began.
            float base = param->getValue();

            for (const auto& [p, start] : touched)
            {
                if (p == u)
                {
                    base = start;
                    break;
                }
            }

            float v = base;

            for (int c = 0; c < 4; ++c)
                if (targets[c] == u)
                    v = v + w[c] * (pull[c] - base);

            param->setValueNotifyingHost (clamp01 (v));
        }

        return;
    }

    for (int k = 0; k < 4; ++k)
    {
        if (! moved[k])
            continue;

        const int p = axisTarget (k);

        if (p >= 0)
            setup.targets[(size_t) p]->setValueNotifyingHost (cached[k]);
    }
}

void Engine::runDrive (double dt)
{
    const double beats = driveBeats (driveRate());
    double p;

    if (hostSync.load())
    {
        p = ppq.load() / beats;
    }
    else
    {
        phase = phase + dt * bpm.load() / 60.0 / beats;
        p = phase;
    }

    if (! std::isfinite (p))
        return;

    const int shape = driveShape();
    Point point;

    if (shape == 5)
    {
        const double q = 4.0 * p;
        const double whole = std::floor (q);
        const auto s = (juce::int64) juce::jlimit (-1.0e15, 1.0e15, whole);
        const float f = (float) (q - whole);

        // "No leg yet" is a flag of its own: in pre-roll the quarter index is negative too.
        if (! driftLeg || s != driftStep)
        {
            driftFrom = driftLeg ? driftTo : centre;
            const float h = 0.5f * driveSize();
            const float r1 = random.nextFloat();
            const float r2 = random.nextFloat();
            driftTo = { clamp01 (centre.x + h * (2.0f * r1 - 1.0f)),
                        clamp01 (centre.y + h * (2.0f * r2 - 1.0f)) };
            driftStep = s;
            driftLeg = true;
        }

        const float e = 0.5f - 0.5f * std::cos (juce::MathConstants<float>::pi * f);
        point = { driftFrom.x + e * (driftTo.x - driftFrom.x),
                  driftFrom.y + e * (driftTo.y - driftFrom.y) };
    }
    else
    {
        point = drivePoint (shape, p, centre.x, centre.y, driveSize());
    }

    // These come back through parameterChanged: the targets follow the dot on the next tick.
    const juce::ScopedValueSetter<bool> own (driveWriting, true);
    writeAxis (0, clamp01 (point.x));
    writeAxis (1, clamp01 (point.y));
}

//==============================================================================
void Engine::parameterChanged (const juce::String& parameterID, float)
{
    if (mute.load())
        return;

    // An undo or redo puts the dot back where that step left it, and its targets with it: the
    // pad takes the place as it stands and moves nothing, or the move would be a new step that
    // wipes the redo list. A touch open from before no longer starts where the sound does: a hand
    // still on the dot gets a new one once the step is through (historyStepped). DRIVE, if it
    // runs, goes on around the dot's new place.
    if (const auto* undo = apvts.undoManager; undo != nullptr && undo->isPerformingUndoRedo()
                                               && juce::MessageManager::existsAndIsCurrentThread())
    {
        reopenAfterStep = reopenAfterStep || (touching && held);
        endTouch();

        for (int k = 0; k < 4; ++k)
        {
            if (parameterID == axisIds[k])
            {
                changed[k] = false;
                cached[k] = axisValue (k);
            }
        }

        centre = { cached[0], cached[1] };
        ++revision;
        return;
    }

    // Only the message thread's own moves are the user's; the tick runs there too, and what
    // DRIVE writes there is the pad's own motion, no edit of the user's.
    const bool own = juce::MessageManager::existsAndIsCurrentThread() && ! driveWriting;

    for (int k = 0; k < 4; ++k)
    {
        if (parameterID == axisIds[k])
        {
            if (own)
                ownMoves = true;

            changed[k] = true;
        }
    }

    wake();
}

void Engine::targetsChanged()
{
    // An open touch holds gestures on the old targets: close them now, and the next move opens
    // a touch on the new ones. Off the message thread the tick does it.
    if (juce::MessageManager::existsAndIsCurrentThread())
        endTouch();
    else
        staleTouch = true;

    wake();
}

void Engine::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (tree.getType() != padType)
        return;

    ++revision;

    if (choosesTargets (property))
        targetsChanged();

    wake();     // DRIVE or the pad itself may have come on
}

void Engine::valueTreeChildAdded (juce::ValueTree&, juce::ValueTree& child)
{
    if (child.getType() == padType)
    {
        ++revision;
        targetsChanged();
    }
}

void Engine::valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree& child, int)
{
    if (child.getType() == padType)
    {
        ++revision;
        targetsChanged();
    }
}

void Engine::valueTreeRedirected (juce::ValueTree&)
{
    resync = true;
    ++revision;
    wake();
}

//==============================================================================
std::vector<Template> Engine::userTemplates() const
{
    return readUserTemplates().list;
}

UserTemplates Engine::readUserTemplates() const
{
    if (setup.userFile.isEmpty())
        return {};

    return readTemplateFile (juce::File (setup.userFile));
}

juce::Result Engine::writeUserTemplates (const std::vector<Template>& list) const
{
    if (setup.userFile.isEmpty())
        return juce::Result::fail ("NO PLACE FOR THE TEMPLATES FILE");

    return writeTemplateFile (juce::File (setup.userFile), list);
}

juce::Result Engine::saveCurrentAsTemplate (const juce::String& typedName)
{
    if (setup.userFile.isEmpty())
        return juce::Result::fail ("NO PLACE FOR THE TEMPLATES FILE");

    const auto p = pad();
    Template tpl;
    tpl.name = templateNameFor (typedName);
    tpl.corners = isCorners();

    for (int i = 0; i < 4; ++i)
    {
        tpl.t[(size_t) i] = p.getProperty (key ("t", i)).toString();
        tpl.c[(size_t) i] = p.getProperty (key ("c", i)).toString();
        tpl.d[(size_t) i] = cornerDown (i);
    }

    const auto name = tpl.name;
    const auto result = saveTemplate (juce::File (setup.userFile), std::move (tpl));

    // A step of its own: the name comes from a dialog, long after the press that opened it.
    if (result.wasOk() && name != templateName())
    {
        if (auto* undo = apvts.undoManager)
            undo->beginNewTransaction();

        set ("template", name);
        nameStep ("TEMPLATE  " + name);
    }

    return result;
}

juce::Result Engine::deleteUserTemplate (const juce::String& name) const
{
    if (setup.userFile.isEmpty())
        return juce::Result::fail ("NO PLACE FOR THE TEMPLATES FILE");

    return deleteTemplate (juce::File (setup.userFile), name);
}

//==============================================================================
Engine::Setup makeSetup (juce::AudioProcessorValueTreeState& tree, const juce::File& userFile)
{
    Engine::Setup s;
    std::vector<int> rows;

    for (int r = 0; r < kaldro::numValues; ++r)
    {
        const auto& spec = kaldro::getParamSpec (r);

        if (spec.kind != kaldro::ParamSpec::kindFloat || r == kaldro::tempoIndex)
            continue;

        if (auto* param = tree.getParameter (spec.id))
        {
            rows.push_back (r);
            s.targets.push_back (param);
        }
    }

    s.groupOf = [rows] (int position) -> juce::String
    {
        if (position < 0 || position >= (int) rows.size())
            return {};

        const int i = rows[(size_t) position];

        if (i >= kaldro::voiceBase && i < kaldro::heatIndex)
            return kaldro::voiceNames[(size_t) ((i - kaldro::voiceBase) / kaldro::voiceStride)];

        if (i >= kaldro::modelBase && i < kaldro::modelBase + kaldro::numVoices)
            return kaldro::voiceNames[(size_t) (i - kaldro::modelBase)];

        if (i >= 0 && i <= 5)
            return "THE PATTERN";

        if (i >= kaldro::heatIndex && i <= kaldro::outputIndex)
            return "THE BELLOWS";

        return {};
    };

    s.factory = padTemplates();
    s.userFile = userFile.getFullPathName();
    s.offerRandom = true;
    s.prefix = "pad";
    return s;
}

} // namespace tesk::pad
