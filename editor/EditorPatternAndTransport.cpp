/*
 * Connects the sequencer's keys, drum strips and scopes to the editor's methods, and carries out
 * the pattern actions behind them: copy, clear and roll a beat. These three take a copy of the
 * model's values, change it and hand it to one shared step, which writes it back under an undo
 * name only if something differs. Play is left to the host unless the program runs standalone. The
 * pattern being edited is the target of clear and roll, and the source of a copy.
 */
#include "editor/PluginEditor.h"
#include "editor/EditorMenus.h"

#include "engine/Roller.h"
#include "base/UndoNames.h"

#include <cmath>
#include <utility>

namespace
{
    namespace tk = tesk::kaldro;
    using tesk::kaldro::ui::HistoryPanel;
}

//==============================================================================
tesk::scope::Style TeskKaldroEditor::scopeStyle() const
{
    using LAF = tesk::kaldro::LookAndFeel;
    const auto& p = lookAndFeel.palette();
    tesk::scope::Style s;
    s.fill = p.c3;
    s.outline = p.light ? p.c2 : p.c6;
    // 0x21 is 33 of 255, so the guides are drawn at about 13 per cent opacity.
    s.guides = p.text.withAlpha ((juce::uint8) 0x21);
    s.traceColour = p.light ? p.text : p.c9;
    s.textColour = p.text;
    s.dimColour = tesk::legible::reach (p.dim, p.c3, 5.0f);
    s.labelFont = LAF::font (10.0f);
    s.dataFont = LAF::data (9.0f).withHorizontalScale (0.86f);
    return s;
}

void TeskKaldroEditor::wireSequencer()
{
    clearSolo.onClick = [this] { clearSolos(); };
    boxesPage.onPick = [this] (int box, bool circuitsOnly) { pickBox (box, circuitsOnly); };
    boxesPage.onOneOfEach = [this] { oneOfEach(); };

    // The handlers copy v, so each strip keeps its own voice number after the loop ends.
    for (int v = 0; v < 8; ++v)
    {
        auto& s = strip (v);
        s.nameKey().onClick = [this, v] { audition (v); };
        s.soloKey().onAltClick = [this, v] { soloAlone (v); };
        s.modelChip().onClick = [this, v] { showModelMenu (v); };
    }
    scopes.bank().onClick = [this] (int channel) { audition (channel); };
    // Handed over as a function that reads the palette at each call, not as a fixed set of
    // colours.
    scopes.bank().style = [this] { return scopeStyle(); };

    auto& panel = patternPanel;
    panel.playKey().onClick = [this] { togglePlay(); };
    for (int i = 0; i < tk::numPatterns; ++i)
        panel.patternKey (i).onClick = [this, i] { setEditPattern (i); showSong (false); };
    panel.stepsTab().onClick = [this] { showSong (false); };
    panel.songTab().onClick = [this] { showSong (true); };
    panel.songView().onPickPattern = [this] (int pattern) { pickSongPattern (pattern); };
    panel.copyKey().onClick = [this] { showCopyMenu(); };
    panel.clearKey().onClick = [this] { clearEditPattern(); };
    panel.beatKey().onClick = [this] { rollBeat(); };
}

// The index is clamped before the letter is made, so one outside the patterns still gives a valid
// letter; 2 gives C.
juce::String TeskKaldroEditor::patternLetter (int pattern)
{
    return juce::String::charToString ((juce::juce_wchar) ('A' + tk::clampPattern (pattern)));
}

bool TeskKaldroEditor::applyStep (const tk::Values& values, const juce::String& label)
{
    const auto now = model.values();
    bool differs = false;
    // The scan stops at the first value more than 0.000001 away from the model's, so rounding
    // noise alone does not cause a write.
    for (size_t k = 0; k < values.size() && ! differs; ++k)
        differs = std::abs (values[k] - now[k]) > 1.0e-6f;
    if (differs)
        model.setValues (values, tesk::undo::name (label));
    return differs;
}

//==============================================================================
void TeskKaldroEditor::togglePlay()
{
    if (! model.isStandalone())
    {
        showStatus ("IN A DAW KALDRO PLAYS WITH THE SONG  |  PRESS PLAY THERE");
        return;
    }

    const bool playing = model.toggleOwnClock();
    // The key follows the state the model reports after the toggle.
    patternPanel.playKey().setToggleState (playing, juce::dontSendNotification);
    patternPanel.playKey().setButtonText (playing ? "STOP" : "PLAY");
}

void TeskKaldroEditor::pickSongPattern (int pattern)
{
    setEditPattern (pattern);
    showSong (false);
}

void TeskKaldroEditor::repaintPatternZone()
{
    // Cut to the content's bounds; an empty overlap, as when the content has no size yet, asks for
    // no repaint.
    const auto area = tk::PatternSection::zone.getIntersection (content.getLocalBounds());
    if (! area.isEmpty())
        content.repaint (area);
}

//==============================================================================
void TeskKaldroEditor::showCopyMenu()
{
    constexpr int copyRowHeight = 30, copyMenuWidth = 150;
    // Kept from the moment the menu opens, so changing the edited pattern while it is up does not
    // change what is copied.
    const int source = editPattern;
    juce::PopupMenu menu;
    menu.addSectionHeader ("COPY " + patternLetter (source) + " ONTO");
    // Ids are the pattern index plus one, because 0 means the menu was dismissed.
    for (int p = 0; p < tk::numPatterns; ++p)
        if (p != source)
            menu.addItem (p + 1, patternLetter (p));

    // One letter a row: rows and a width a finger finds, not the letter's own size.
    tesk::kaldro::ui::openMenu (popUp, menu, juce::PopupMenu::Options().withTargetComponent (&patternPanel.copyKey())
                                                 .withStandardItemHeight (copyRowHeight).withMinimumWidth (copyMenuWidth),
                    [safe = juce::Component::SafePointer<TeskKaldroEditor> (this), source] (int result)
                    {
                        if (safe != nullptr)
                            safe->copyPatternOnto (source, result);
                    });
}

void TeskKaldroEditor::copyPatternOnto (int source, int result)
{
    if (result <= 0)
        return;
    const int from = tk::clampPattern (source);
    // Item 3 means index 2, pattern C; anything above 4 ends at index 3.
    const int to = juce::jmin (result - 1, 3);

    auto values = model.values();
    // Every voice is changed in the same local values, so the whole copy reaches the model as a
    // single write.
    for (int v = 0; v < tk::numVoices; ++v)
        tk::copyPattern (values, v, from, to);

    const auto route = patternLetter (from) + " > " + patternLetter (to);
    applyStep (values, "COPY  " + route);
    showStatus ("COPY  |  " + route + "  |  UNDO TAKES IT BACK");
}

void TeskKaldroEditor::clearEditPattern()
{
    const int p = editPattern;
    auto values = model.values();
    for (int v = 0; v < tk::numVoices; ++v)
        tk::clearPattern (values, v, p);

    applyStep (values, "CLEAR  " + patternLetter (p));
    showStatus ("CLEAR  |  " + patternLetter (p) + "  |  UNDO TAKES IT BACK");
}

void TeskKaldroEditor::rollBeat()
{
    const int p = editPattern;
    auto values = model.values();
    model.rollBeat (values, p);

    applyStep (values, "RANDOM  BEAT " + patternLetter (p));
    showStatus ("BEAT  |  A NEW " + patternLetter (p) + "  |  UNDO TAKES IT BACK");
}
