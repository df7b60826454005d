#include "editor/PluginEditor.h"
#include "editor/EditorMenus.h"
#include "editor/NativeWindow.h"

#include "engine/Boxes.h"

#include <bit>
#include <cmath>

namespace
{
    namespace tk = tesk::kaldro;

}

void TeskKaldroEditor::tickScopes (int own, bool anySolo)
{
    std::array<tk::ScopesSection::Drum, tk::numVoices> drums;
    for (int v = 0; v < tk::numVoices; ++v)
        drums[(size_t) v] = { model.model (v), model.on (tk::soloIndex (v)), muted (v), ((own >> v) & 1) != 0 };
    scopes.refresh (view, drums, anySolo);
    scopes.showTransport (view, model.sequencerOn(), currentHint());
}

bool TeskKaldroEditor::seenByNobody()
{
    auto* peer = getPeer();
    if (peer == nullptr)
    {
        coverWatch.stop();
        return false;
    }
    // Asked first, so the window is watched from its first showing on.
    const bool covered = coverWatch.covered (*peer);
    return ! isShowing() || ! tesk::kaldro::isViewable (*peer) || covered;
}

void TeskKaldroEditor::setResting (bool rest)
{
    if (rest == resting)
        return;
    resting = rest;

    juce::Timer* const panels[] { pad.get(), historyPanel.get(), &thanksPage };
    for (size_t i = 0; i < restedTimers.size(); ++i)
    {
        auto* timer = panels[i];
        if (timer == nullptr)
            continue;
        if (rest)
        {
            restedTimers[i] = timer->getTimerInterval();
            timer->stopTimer();
        }
        else if (restedTimers[i] > 0 && ! timer->isTimerRunning())
        {
            timer->startTimer (restedTimers[i]);
        }
    }
    startTimer (rest ? restMs : tickMs);
}

void TeskKaldroEditor::timerCallback()
{
    tesk::kaldro::serveQueuedWindowEvents();

    // Nobody sees it: nothing to show, only a MIDI RANDOM to answer. Shown again, this tick
    // catches up at once.
    if (resting || --ticksToLook <= 0)
    {
        ticksToLook = ticksPerLook;
        setResting (seenByNobody());
        if (resting)
        {
            tickPanels();
            return;
        }
    }

    screenFit.watchNewFrame();
    followBox (false);
    tickPanels();

    const auto previous = view;
    view = model.snapshot();

    const int own = model.ownOutputs();
    bool anySolo = false;
    for (int v = 0; v < tk::numVoices; ++v)
        anySolo = anySolo || model.on (tk::soloIndex (v));
    tickScopes (own, anySolo);

    header.refresh ({ model.names().presetName, model.names().kitName, model.names().sequenceName,
                      model.learning() >= 0, own != 0, view.peak });
    if (clearSolo.isVisible() != anySolo)
        clearSolo.setVisible (anySolo);

    patternPanel.refresh (view, previous);
    bellows.refresh (view);
    tickBoxes();
    tickFlags();
    tickStatus();
    offerFocus();
}

void TeskKaldroEditor::offerFocus()
{
    if (focusTicksLeft <= 0 || ! isShowing())
        return;
    // Asked for a few seconds from the first showing only: each question may cost a round trip
    // to the window system.
    --focusTicksLeft;
    // Only a window that has the keys can hand them on: the standalone's window says so itself,
    // a host's window is asked.
    auto* top = getTopLevelComponent();
    const auto* window = dynamic_cast<juce::TopLevelWindow*> (top);
    const bool windowHasKeys = window != nullptr ? window->isActiveWindow() : (getPeer() != nullptr && getPeer()->isFocused());
    if (! windowHasKeys || hasKeyboardFocus (true))
        return;
    // Keys that went to a component of our own were put there on purpose; the bare window (which
    // takes them back for itself as it is shown) passes them on.
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    if (focused == nullptr || focused == top)
        grabKeyboardFocus();
}

juce::String TeskKaldroEditor::currentHint() const
{
    // The first thing that explains why nothing is heard or moving.
    if (model.isStandalone() && tesk::kaldro::ui::standaloneSilent())
        return tesk::kaldro::ui::noAudioDevice;
    bool anyHits = false, allMuted = true;
    for (int v = 0; v < tk::numVoices; ++v)
    {
        for (int pattern = 0; pattern < tk::numPatterns; ++pattern)
            anyHits = anyHits || model.on (tk::hitMaskIndex (v, pattern));
        allMuted = allMuted && muted (v);
    }
    if (model.value (tk::outputIndex) <= -23.9f)
        return "OUT IS ALL THE WAY DOWN  |  NOTHING IS HEARD";
    if (! model.on (tk::seqOnIndex))
        return "SEQUENCER OFF  |  MIDI NOTES AND CLICKS ON THE NAMES STILL PLAY";
    if (! anyHits)
        return "THE PATTERN IS EMPTY  |  CLICK THE GRID, OR BEAT";
    if (allMuted)
        return "EVERY DRUM IS MUTED";
    if (view.running)
        return {};
    if (model.isStandalone())
        return "PRESS PLAY (OR SPACE)";
    return "THE SONG IS STOPPED  |  PRESS PLAY IN YOUR DAW";
}

void TeskKaldroEditor::tickBoxes()
{
    // The chips and the pill follow the eight models.
    std::array<int, tk::numVoices> models {};
    int boxHash = 0;
    for (int v = 0; v < tk::numVoices; ++v)
    {
        models[(size_t) v] = model.model (v);
        boxHash = boxHash * 11 + models[(size_t) v];
    }
    if (boxesPage.isVisible())
        boxesPage.setView (view, models);
    if (boxHash == lastBoxHash)
        return;

    lastBoxHash = boxHash;
    bool same = true;
    int distinct = 0;
    std::array<bool, tk::numBoxes> seen {};
    for (int v = 0; v < tk::numVoices; ++v)
    {
        strip (v).refresh (models[(size_t) v]);
        same = same && models[(size_t) v] == models[0];
        if (! std::exchange (seen[(size_t) models[(size_t) v]], true))
            ++distinct;
    }
    boxesPill.setButtonText (same ? "THE BOXES:  " + juce::String (tk::boxNames[(size_t) models[0]])
                                  : "THE BOXES:  A MIX OF " + juce::String (distinct));
}

void TeskKaldroEditor::tickFlags()
{
    // SEQUENCER and the mutes dim whole panels.
    bool flagsChanged = lastSeqOn != model.on (tk::seqOnIndex);
    lastSeqOn = model.on (tk::seqOnIndex);
    for (int v = 0; v < tk::numVoices; ++v)
    {
        const bool isMuted = muted (v);
        flagsChanged = flagsChanged || isMuted != lastMuted[(size_t) v];
        lastMuted[(size_t) v] = isMuted;
    }
    if (flagsChanged)
    {
        content.repaint();
        patternPanel.grid().repaint();
    }

    // The steps, LENGTH, the song, the models and the solos: the values' bits, not the values
    // made whole, so no value, however odd, converts badly.
    juce::uint32 h = 0;
    const auto mix = [&h] (juce::uint32 x) { h = 31u * h + x; };
    const auto bitsOf = [this] (int index) { return std::bit_cast<juce::uint32> (model.value (index)); };
    for (int v = 0; v < tk::numVoices; ++v)
        for (int pattern = 0; pattern < tk::numPatterns; ++pattern)
            mix (7u * bitsOf (tk::hitMaskIndex (v, pattern)) + bitsOf (tk::accentMaskIndex (v, pattern)));
    mix (bitsOf (tk::lengthIndex));
    for (int k = tk::songLengthIndex; k < tk::numValues; ++k)
        mix (bitsOf (k));
    if ((int) h != patternHash)
    {
        patternHash = (int) h;
        patternPanel.grid().repaint();
        patternPanel.songView().repaint();
    }
}

void TeskKaldroEditor::tickStatus()
{
    if (status.isNotEmpty() && model.learning() < 0 && clock() - statusTime >= (juce::uint32) statusMs + 1)
    {
        status = statusShown = {};
        content.repaint (200, 48, 600, 15);
    }

    showNextNote();
}
