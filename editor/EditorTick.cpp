#include "editor/PluginEditor.h"

#include "engine/Boxes.h"

#include <bit>
#include <cmath>

namespace
{
    namespace tk = tesk::kaldro;

    bool on (const TeskKaldroProcessor& p, int index) { return p.raw[(size_t) index]->load() > 0.5f; }

    int modelOf (const TeskKaldroProcessor& p, int voice)
    {
        return tk::clampBox ((int) std::nearbyint (p.raw[(size_t) tk::modelIndex (voice)]->load()));
    }

    bool mutedOn (const TeskKaldroProcessor& p, int voice) { return on (p, tk::voiceIndex (voice, tk::slotMute)); }
}

void TeskKaldroEditor::feedScopes (int own, bool anySolo)
{
    bool changed = scopes.count != 8;
    scopes.count = 8;
    for (int v = 0; v < 8; ++v)
    {
        tesk::scope::Channel channel;
        channel.name = tesk::kaldro::voiceNames[(size_t) v];
        channel.label = tesk::kaldro::boxYears[(size_t) modelOf (processor, v)];
        if ((own >> v) & 1)
            channel.label << "  > " << "OUT " << (v + 2);
        const bool solo = on (processor, tk::soloIndex (v));
        if (solo)
            channel.label = "SOLO  " + channel.label;
        channel.muted = anySolo ? ! solo : mutedOn (processor, v);
        channel.trace = view.scopes[v];

        auto& heldChannel = scopes.channels[(size_t) v];
        auto& flash = scopes.flash[(size_t) v];
        if (channel.trace.hits != heldChannel.trace.hits)
        {
            // A new hit: the trace it replaces joins the fading ones behind it.
            if (heldChannel.trace.columns >= 5)
            {
                auto& older = scopes.older[(size_t) v];
                older[2] = older[1];
                older[1] = older[0];
                older[0] = heldChannel.trace;
                auto& n = scopes.olderCount[(size_t) v];
                n = juce::jmin (n, 2) + 1;
            }
            flash = 1.0f;
            changed = true;
        }
        else if (! changed)
        {
            changed = channel.trace.columns != heldChannel.trace.columns || channel.muted != heldChannel.muted
                   || channel.label != heldChannel.label || channel.name != heldChannel.name;
        }
        heldChannel = channel;
        if (flash > 0.0f)
        {
            flash = juce::jmax (flash - 0.08f, 0.0f);
            changed = true;
        }
    }
    if (changed)
        scopes.repaint();
}

void TeskKaldroEditor::timerCallback()
{
    followBox (false);
    tickPanels();
    tickPlayKey();

    const bool wasRunning = view.running;
    const int wasPattern = view.pattern;
    {
        const juce::SpinLock::ScopedLockType hold (processor.engine.lock);
        view = processor.engine.view;
    }

    const int own = processor.own.load();
    bool anySolo = false;
    for (int v = 0; v < tk::numVoices; ++v)
        anySolo = anySolo || on (processor, tk::soloIndex (v));
    feedScopes (own, anySolo);

    header.refresh ({ processor.current.presetName, processor.current.kitName, processor.current.sequenceName,
                      processor.midiMap->learnTarget.load() >= 0, own != 0, view.peak });
    if (clearSolo.isVisible() != anySolo)
        clearSolo.setVisible (anySolo);

    if (view.running)
        content.repaint (scopeZone.getX(), scopeZone.getY(), scopeZone.getWidth(), 28);

    tickPatternViews (wasRunning, wasPattern);
    bellows.refresh (view);
    tickHint();
    tickBoxes();
    tickFlags();
    tickStatus();
}

void TeskKaldroEditor::tickPlayKey()
{
    if (processor.wrapperType != juce::AudioProcessor::wrapperType_Standalone)
        return;
    const bool playing = processor.playing.load();
    if (playKey.getToggleState() != playing)
    {
        playKey.setToggleState (playing, juce::dontSendNotification);
        playKey.setButtonText (playing ? "STOP" : "PLAY");
    }
}

void TeskKaldroEditor::tickPatternViews (bool wasRunning, int wasPattern)
{
    const auto& held = grid.view;
    bool gridMoved = held.step != view.step || held.running != view.running || held.length != view.length
                  || held.pattern != view.pattern;
    for (int v = 0; v < tk::numVoices; ++v)
        gridMoved = gridMoved || ! (std::abs (held.flash[v] - view.flash[v]) <= 0.02f);
    grid.view = view;
    if (gridMoved)
        grid.repaint();
    const auto& shown = songView.view;
    const bool songMoved = shown.songSlot != view.songSlot || shown.songBar != view.songBar || shown.running != view.running
                        || shown.songMode != view.songMode || shown.songEnded != view.songEnded || shown.step != view.step;
    songView.view = view;
    if (songMoved)
        songView.repaint();

    if (view.running != wasRunning || view.pattern != wasPattern)
        content.repaint (patternZone.getX(), patternZone.getY(), 200, patternZone.getHeight());
    const int playingPattern = tk::clampPattern ((int) view.pattern);
    for (int i = 0; i < tk::numPatterns; ++i)
        patternKeys[(size_t) i].setPlaying (view.running && i == playingPattern);
}

void TeskKaldroEditor::tickHint()
{
    // The standing hint: the first thing that explains why nothing is heard or moving.
    bool anyHits = false, allMuted = true;
    for (int v = 0; v < tk::numVoices; ++v)
    {
        for (int pattern = 0; pattern < tk::numPatterns; ++pattern)
            anyHits = anyHits || on (processor, tk::hitMaskIndex (v, pattern));
        allMuted = allMuted && mutedOn (processor, v);
    }
    juce::String newHint;
    if (processor.raw[(size_t) tk::outputIndex]->load() <= -23.9f)
        newHint = "OUT IS ALL THE WAY DOWN  |  NOTHING IS HEARD";
    else if (! on (processor, tk::seqOnIndex))
        newHint = "SEQUENCER OFF  |  MIDI NOTES AND CLICKS ON THE NAMES STILL PLAY";
    else if (! anyHits)
        newHint = "THE PATTERN IS EMPTY  |  CLICK THE GRID, OR BEAT";
    else if (allMuted)
        newHint = "EVERY DRUM IS MUTED";
    else if (view.running)
        newHint = {};
    else if (processor.wrapperType == juce::AudioProcessor::wrapperType_Standalone)
        newHint = "PRESS PLAY (OR SPACE)";
    else
        newHint = "THE SONG IS STOPPED  |  PRESS PLAY IN YOUR DAW";
    if (newHint != hint)
    {
        hint = newHint;
        content.repaint (scopeZone.getX(), scopeZone.getY(), scopeZone.getWidth(), 28);
    }
}

void TeskKaldroEditor::tickBoxes()
{
    // The chips and the pill follow the eight models.
    std::array<int, tk::numVoices> models {};
    int boxHash = 0;
    for (int v = 0; v < tk::numVoices; ++v)
    {
        models[(size_t) v] = modelOf (processor, v);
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
    bool flagsChanged = lastSeqOn != on (processor, tk::seqOnIndex);
    lastSeqOn = on (processor, tk::seqOnIndex);
    for (int v = 0; v < tk::numVoices; ++v)
    {
        const bool muted = mutedOn (processor, v);
        flagsChanged = flagsChanged || muted != lastMuted[(size_t) v];
        lastMuted[(size_t) v] = muted;
    }
    if (flagsChanged)
    {
        content.repaint();
        grid.repaint();
    }

    // The steps, LENGTH, the song, the models and the solos: the values' bits, not the values
    // made whole, so no value, however odd, converts badly.
    juce::uint32 h = 0;
    const auto mix = [&h] (juce::uint32 x) { h = 31u * h + x; };
    const auto bitsOf = [this] (int index) { return std::bit_cast<juce::uint32> (processor.raw[(size_t) index]->load()); };
    for (int v = 0; v < tk::numVoices; ++v)
        for (int pattern = 0; pattern < tk::numPatterns; ++pattern)
            mix (7u * bitsOf (tk::hitMaskIndex (v, pattern)) + bitsOf (tk::accentMaskIndex (v, pattern)));
    mix (bitsOf (tk::lengthIndex));
    for (int k = tk::songLengthIndex; k < tk::numValues; ++k)
        mix (bitsOf (k));
    if ((int) h != patternHash)
    {
        patternHash = (int) h;
        grid.repaint();
        songView.repaint();
    }
}

void TeskKaldroEditor::tickStatus()
{
    if (status.isNotEmpty() && processor.midiMap->learnTarget.load() < 0 && clock() - statusTime >= (juce::uint32) statusMs + 1)
    {
        status = {};
        content.repaint (200, 48, 600, 15);
    }
}
