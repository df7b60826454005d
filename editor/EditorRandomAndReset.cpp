/*
 * Opens, wires and answers the two docks in which parts of the instrument are ticked, one to
 * randomise them and one to put them back to their defaults. Both docks share one type and differ
 * in words, quick picks and callbacks; toggleDock closes one before it opens the other. A roll is
 * passed on to the model, while a reset is worked out here by mapping each value's index to a
 * part. What a dock holds is saved as a setting when it closes and handed back when it opens.
 */
#include "editor/PluginEditor.h"

#include "engine/Boxes.h"
#include "engine/ParamTable.h"
#include "base/UndoNames.h"

namespace
{
    using Dock = tesk::kaldro::ui::RandomDock;
    using tesk::kaldro::ui::HistoryPanel;
    namespace tk = tesk::kaldro;

    // These names are keys as well as labels: applyReset looks for resetSection's answer among the
    // ticked names, so a renamed part has to change there and in partTip too.
    const juce::StringArray parts { "KICK", "SNARE", "CLAP", "RIM", "TOM", "HATS", "METAL", "GROOVE", "BELLOWS", "PATTERN" };
    const juce::StringArray kit { "KICK", "SNARE", "CLAP", "RIM", "TOM", "HATS", "METAL" };

    juce::String partTip (const juce::String& name)
    {
        if (name == "HATS")
            return "HATS: the closed and the open hat: TUNE, DECAY, TONE, METAL, RING, DRIVE (RESET also LEVEL, PAN, MUTE)";
        if (name == "GROOVE")
            return "GROOVE: RATE, SWING, LENGTH, PLAY, ACCENT";
        if (name == "BELLOWS")
            return "BELLOWS: HEAT, PRESS, TONE (RESET also puts back OUT)";
        if (name == "PATTERN")
            return "PATTERN: the steps of A, B, C, D and THE SONG. RANDOM writes a beat (B a fill, C grown, D a break) and a song; RESET brings back INIT's";
        // Every name not caught above is described as a drum, so a new part that is not one needs
        // its own branch.
        return name + ": TUNE, DECAY, its three, DRIVE (RESET also LEVEL, PAN, MUTE)";
    }

    std::vector<Dock::Chip> chips()
    {
        std::vector<Dock::Chip> list;
        for (const auto& name : parts)
            list.push_back ({ name, partTip (name) });
        return list;
    }

    std::unique_ptr<Dock> makeRandomDock()
    {
        juce::StringArray groove { "GROOVE", "PATTERN" };
        return std::make_unique<Dock> (chips(),
                                       std::vector<Dock::Quick> { { "THE BEAT", { "PATTERN" } }, { "THE KIT", kit },
                                                                  { "THE GROOVE", groove }, { "ALL", parts } },
                                       juce::StringArray { "KICK", "SNARE", "HATS" }, Dock::Words());
    }

    std::unique_ptr<Dock> makeResetPanel()
    {
        // Copies are changed here because the random dock's quick picks use the same shared lists.
        auto sound = kit;
        sound.add ("BELLOWS");
        auto allButPattern = parts;
        allButPattern.removeString ("PATTERN");

        Dock::Words words;
        words.title = "RESET";
        words.rollText = "RESET";
        words.closeText = "CANCEL";
        words.rollTip = "RESET (RETURN): what is ticked goes back to the start, as one undo step";
        words.closeTip = "CANCEL (ESC): nothing changes. The RESET key opens it again";
        words.hint = "EVERYTHING ELSE STAYS. UNDO TAKES IT BACK.";
        // applyReset ignores the amount, so there is none to offer.
        words.showAmount = false;
        return std::make_unique<Dock> (chips(),
                                       std::vector<Dock::Quick> { { "SOUND ONLY", sound }, { "ALL BUT THE PATTERN", allButPattern },
                                                                  { "EVERYTHING", parts } },
                                       juce::StringArray { "KICK" }, std::move (words));
    }

    /** The part a value is reset under; empty for the values RESET never touches (the sequencer
        switch, the pattern lock, the tempo and the solos). */
    juce::String resetSection (int index)
    {
        // Both ends count here, unlike the blocks below that stop before the next block's first
        // index. A value outside all the ranges falls through to the empty name and is left alone
        // by RESET.
        if (index >= tk::rateIndex && index <= tk::accentIndex)
            return "GROOVE";
        if (index >= tk::voiceBase && index < tk::heatIndex)
        {
            // The voices lie one after another, voiceStride values each: the quotient is the
            // voice, the remainder its slot. An offset of voiceStride + 2 is slot 2 of voice 1.
            // Slots after slotMute count as PATTERN.
            const int voice = (index - tk::voiceBase) / tk::voiceStride;
            return (index - tk::voiceBase) % tk::voiceStride <= tk::slotMute ? tk::voicePart (voice) : "PATTERN";
        }
        if (index >= tk::heatIndex && index <= tk::outputIndex)
            return "BELLOWS";
        if (index >= tk::cdMaskBase && index < tk::modelBase)
            return "PATTERN";
        // One model per voice, so the offset is the voice itself and resetting a drum also resets
        // its model.
        if (index >= tk::modelBase && index < tk::soloBase)
            return tk::voicePart (index - tk::modelBase);
        return {};
    }
}

//==============================================================================
void TeskKaldroEditor::toggleRandomDock() { toggleDock (true); }
void TeskKaldroEditor::toggleResetPanel() { toggleDock (false); }

void TeskKaldroEditor::toggleDock (bool random)
{
    // References to the editor's own pointer and key, so the assignment further down fills
    // randomDock or resetPanel itself.
    auto& dock = random ? randomDock : resetPanel;
    auto& key = random ? header.randomKey() : header.resetKey();
    const juce::String settingsKey = random ? "random" : "reset";

    if (dock != nullptr)
    {
        setSetting (settingsKey, dock->getState());
        // The member is emptied before the dock is destroyed, so code that runs during the
        // destruction already finds it closed.
        auto closing = std::move (dock);
        closing.reset();
        key.setToggleState (false, juce::dontSendNotification);
        return;
    }

    // The other dock is known to be open, so this nested call takes the closing branch and
    // returns; the two cannot keep calling each other.
    if (random && resetPanel != nullptr)
        toggleResetPanel();
    if (! random && randomDock != nullptr)
        toggleRandomDock();
    if (pad != nullptr)
        toggleTeskPad();

    dock = random ? makeRandomDock() : makeResetPanel();
    // Restored before the callbacks are set, so bringing back the ticks cannot set off a roll or a
    // reset.
    dock->setState (settings->getValue (settingsKey));
    if (random)
    {
        dock->onRoll = [this] (const juce::StringArray& ticked, float amount) { rollDock (ticked, amount); };
        dock->onOriginal = [this] { swapOriginal(); };
        const auto original = model.originalState();
        dock->setOriginal (original.kept, original.showing);
        dock->onClose = closeLater (randomDock, &TeskKaldroEditor::toggleRandomDock);
    }
    else
    {
        dock->onRoll = [this] (const juce::StringArray& ticked, float amount) { applyReset (ticked, amount); };
        dock->onClose = closeLater (resetPanel, &TeskKaldroEditor::toggleResetPanel);
    }

    content.addAndMakeVisible (*dock);
    key.setToggleState (true, juce::dontSendNotification);
    layoutContent();
    // JUCE gives the keyboard only to a component that is showing, so this waits until the dock
    // has been added and laid out.
    dock->grabKeyboardFocus();
}

juce::Rectangle<int> TeskKaldroEditor::dockBounds (const tesk::kaldro::ui::RandomDock& dock)
{
    int n = 0;
    for (auto* child : dock.getChildren())
        if (dynamic_cast<const Dock::ChipButton*> (child) != nullptr)
            ++n;
    // A dock without chips has no row, not a row count from a division by nothing.
    const int perRow = juce::jmin (n, 7);
    // Rounds up: 10 chips at 7 a row give (10 + 6) / 7 = 2 rows. The top is then 664 and the
    // height 176; the bottom edge stays at 840 for any number of rows.
    const int rows = perRow > 0 ? (n + perRow - 1) / perRow : 0;
    return { 24, 724 - 30 * rows, 600, 116 + 30 * rows };
}

//==============================================================================
void TeskKaldroEditor::rollDock (const juce::StringArray& ticked, float amount)
{
    model.roll (ticked, amount);
    // The roll has already happened; without a dock only the note has nowhere to go.
    if (randomDock == nullptr)
        return;
    randomDock->note = "RANDOM  " + ticked.joinIntoString (" ") + "   (LEVELS, PANS, MUTES, OUT, TEMPO AND LOCK NEVER CHANGE)";
    randomDock->repaint();
    randomDock->setOriginal (true, false);
}

void TeskKaldroEditor::swapOriginal()
{
    model.swapOriginal();

    if (randomDock == nullptr)
        return;
    // Read after the swap, so the note names the side that is now in force.
    const auto original = model.originalState();
    randomDock->setOriginal (original.kept, original.showing);
    randomDock->note = original.showing ? "ORIGINAL: WHAT YOU HAD BEFORE YOU ROLLED" : "BACK TO THE ROLL";
    randomDock->repaint();
}

void TeskKaldroEditor::applyReset (const juce::StringArray& ticked, float)
{
    if (ticked.isEmpty())
    {
        if (resetPanel != nullptr)
        {
            resetPanel->note = "NOTHING TICKED";
            resetPanel->repaint();
        }
        return;
    }

    // A copy takes all the changes and goes back in one call under one undo name, which makes the
    // whole reset a single step.
    auto working = model.values();
    for (int j = 0; j < tk::numValues; ++j)
    {
        const auto section = resetSection (j);
        if (section.isNotEmpty() && ticked.contains (section))
            working[(size_t) j] = tk::getParamSpec (j).def;
    }
    const auto label = "RESET  " + ticked.joinIntoString (" ");
    model.setValues (working, tesk::undo::name (label));

    if (resetPanel != nullptr)
    {
        resetPanel->note = label + "  (UNDO takes it back)";
        resetPanel->repaint();
    }
}

//==============================================================================
void TeskKaldroEditor::tickPanels()
{
    if (randomDock != nullptr)
    {
        const auto original = model.originalState();
        randomDock->setOriginal (original.kept, original.showing);
    }

    // Opening the dock first lets the request roll with the ticks and amount kept from last time,
    // just as its own key would. This also runs while the editor rests, so a request does not wait
    // for the window to be seen.
    if (model.takeRandomRequest())
    {
        if (randomDock == nullptr)
            toggleRandomDock();
        if (randomDock != nullptr)
            randomDock->roll();
    }
}
