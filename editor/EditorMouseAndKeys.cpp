#include "editor/EditorMenus.h"
#include "editor/PluginEditor.h"

#include "engine/Boxes.h"
#include "engine/ParamTable.h"
#include "base/Capitals.h"
#include "base/UndoNames.h"

#include <cmath>

namespace
{
    using Safe = juce::Component::SafePointer<TeskKaldroEditor>;

    constexpr int renameAfterMs = 300;
}

//==============================================================================
void TeskKaldroEditor::wireHands()
{
    askSaveFile = [this] (const juce::String& title, const juce::File& proposed, const juce::String& pattern,
                          std::function<void (const juce::File&)> done)
    {
        // The one chooser: a new save replaces the one before. No overwrite warning here, since
        // the extension is forced afterwards; the question comes once the real file is known.
        chooser = std::make_unique<juce::FileChooser> (title, proposed, pattern, true);
        chooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles,
                              [done] (const juce::FileChooser& fc) { done (fc.getResult()); });
    };

    askReplace = [this] (const juce::File& file, std::function<void (bool)> answer)
    {
        juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                          .withIconType (juce::MessageBoxIconType::WarningIcon)
                                          .withTitle ("REPLACE " + tesk::capitals (file.getFileName()) + "?")
                                          .withMessage ("It is already in " + file.getParentDirectory().getFullPathName()
                                                        + ". Replacing it writes over what it holds.")
                                          .withButton ("REPLACE")
                                          .withButton ("CANCEL")
                                          .withAssociatedComponent (this),
                                      [answer] (int button) { answer (button == 1); });
    };

    openPorts = [] { return tesk::kaldro::ui::openStandalonePorts(); };

    userFolders = { tesk::kaldro::userPresetFolder(), tesk::kaldro::userKitFolder(),
                    tesk::kaldro::userSequenceFolder() };

    header.previousKey().onClick = [this] { stepPreset (-1); };
    header.nextKey().onClick = [this] { stepPreset (1); };
    header.presetKey().onClick = [this] { showPresetMenu(); };
    learnMenu = [this] (int target, juce::Component& anchor)
    {
        tesk::kaldro::ui::showMidiMenu (model, target, &anchor, statusSink(), popUp);
    };
    header.saveKey().onClick = [this] { savePreset(); };
    header.kitKey().onClick = [this] { showKitMenu (false); };
    header.seqKey().onClick = [this] { showKitMenu (true); };
    header.midiKey().onClick = [this] { showMidiLinks(); };
    header.outsKey().onClick = [this] { showOutsMenu(); };
}

//==============================================================================
void TeskKaldroEditor::mouseDown (const juce::MouseEvent& e)
{
    auto* const pressed = e.eventComponent;

    if (popupMenuAt (e))
        return;

    // The grid and the song view name their own steps.
    if (pressed == &patternPanel.grid() || pressed == &patternPanel.songView())
        return;

    if (! std::exchange (pressOpened, false))
        openPressStep();

    gesturePressed = pressed;
}

void TeskKaldroEditor::openPressStep()
{
    // The pressed control may have handled the press already: the step holds what it moved.
    const auto before = model.beginPress();
    std::copy (before.begin(), before.begin() + tesk::kaldro::numValues, gestureStart.begin());
    std::copy (before.begin() + tesk::kaldro::numValues, before.end(), gesturePad.begin());
    gesturePadSettings = model.pad().settings();
    gestureNames = model.names();
    ++gestureCount;
}

void TeskKaldroEditor::mouseUp (const juce::MouseEvent& e)
{
    pressOpened = false;

    if (e.eventComponent == &patternPanel.grid() || e.eventComponent == &patternPanel.songView())
        return;

    nameGesture();

    // Changes that reach the history late (a host's own timing) are named once they are there;
    // a newer press has its own step and leaves this one alone.
    juce::Timer::callAfterDelay (renameAfterMs, [safe = Safe (this), n = gestureCount]
    {
        if (safe != nullptr && safe->gestureCount == n)
            safe->nameGesture();
    });
}

std::array<float, 4> TeskKaldroEditor::padAxes()
{
    std::array<float, 4> axes {};

    for (int i = 0; i < 4; ++i)
        if (auto* p = model.pad().padParameter (i))
            axes[(size_t) i] = p->getValue();

    return axes;
}

void TeskKaldroEditor::nameGesture()
{
    auto& steps = model.history();

    // What the press changed goes into its transaction now, not on the processor's next tick.
    model.settleUndo();

    if (! steps.openStepHoldsChanges() || steps.undoName().isNotEmpty())
        return;

    const auto now = model.values();
    juce::Array<int> changed;
    for (int k = 0; k < tesk::kaldro::numValues; ++k)
        if (std::abs (gestureStart[(size_t) k] - now[(size_t) k]) > 1.0e-6f)
            changed.add (k);

    // A press whose changes all came undone (the pad's dot springing back) is no step at all.
    if (changed.isEmpty() && model.names() == gestureNames && padAxes() == gesturePad && model.pad().settings().isEquivalentTo (gesturePadSettings))
    {
        steps.dropOpenStep();
        return;
    }

    juce::String label = "CHANGE";
    if (changed.size() == 1)
    {
        const int k = changed[0];
        label = tesk::capitals (tesk::kaldro::getParamSpec (k).name) + "  " + model.describeValue (k, gestureStart[(size_t) k])
              + " > " + model.describeValue (k, now[(size_t) k]);
    }
    else if (changed.size() > 1)
    {
        label = tesk::capitals (tesk::kaldro::getParamSpec (changed[0]).name) + " + " + juce::String (changed.size() - 1) + " MORE";
    }

    steps.nameOpenStep (tesk::undo::name (label));
}

//==============================================================================
bool TeskKaldroEditor::keyPressed (const juce::KeyPress& key)
{
    using Keys = juce::ModifierKeys;
    // The command modifier is ctrl here and cmd on the Mac: the undo keys follow the platform.
    const int mods = key.getModifiers().getRawFlags()
                   & (Keys::shiftModifier | Keys::ctrlModifier | Keys::altModifier | Keys::commandModifier);
    const auto letter = juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) key.getKeyCode());

    if (key.getKeyCode() == juce::KeyPress::spaceKey && mods == 0
        && model.isStandalone())
    {
        togglePlay();
        return true;
    }

    if (key.getKeyCode() == juce::KeyPress::escapeKey && mods == 0)
    {
        cancelOrClose();
        return true;
    }

    const bool undoKeys = mods == Keys::commandModifier && (letter == 'Z' || letter == 'Y');
    const bool redoKeys = mods == (Keys::commandModifier | Keys::shiftModifier) && letter == 'Z';
    if (! undoKeys && ! redoKeys)
        return false;

    model.settleUndo();
    if (undoKeys && letter == 'Z')
        model.history().undo();
    else
        model.history().redo();
    patternPanel.grid().repaint();
    return true;
}

void TeskKaldroEditor::cancelOrClose()
{
    if (model.learn (-1))
    {
        showStatus ("MIDI LEARN CANCELLED");
        return;
    }

    // The topmost first, one per press. The docks close through their keys' toggles.
    if (boxesPage.isVisible())
        showBoxes (false);
    else if (randomDock != nullptr)
        toggleRandomDock();
    else if (resetPanel != nullptr)
        toggleResetPanel();
    else if (pad != nullptr)
        toggleTeskPad();
    else if (historyPanel != nullptr)
        toggleHistory();
    else if (thanksPage.isVisible())
        thanksPage.setVisible (false);
}
