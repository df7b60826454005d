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
                              [done, safe = Safe (this)] (const juce::FileChooser& fc)
                              {
                                  if (safe != nullptr)
                                      safe->takeKeysBack();
                                  done (fc.getResult());
                              });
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
                                      [answer, safe = Safe (this)] (int button)
                                      {
                                          if (safe != nullptr)
                                              safe->takeKeysBack();
                                          answer (button == 1);
                                      });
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

bool TeskKaldroEditor::nameGesture (bool again)
{
    auto& steps = model.history();

    // What the press changed goes into its transaction now, not on the processor's next tick.
    model.settleUndo();

    // A wheel run's step takes a new name as it grows; a name anything else gave it stays.
    const bool renaming = again && wheelRun.name.isNotEmpty() && steps.undoName() == wheelRun.name;
    if (! steps.openStepHoldsChanges() || (steps.undoName().isNotEmpty() && ! renaming))
        return false;

    const auto now = model.values();
    juce::Array<int> changed;
    for (int k = 0; k < tesk::kaldro::numValues; ++k)
        if (std::abs (gestureStart[(size_t) k] - now[(size_t) k]) > 1.0e-6f)
            changed.add (k);

    // A press whose changes all came undone (the pad's dot springing back) is no step at all.
    if (changed.isEmpty() && model.names() == gestureNames && padAxes() == gesturePad && model.pad().settings().isEquivalentTo (gesturePadSettings))
    {
        steps.dropOpenStep();
        if (again)
            wheelRun = {};
        return false;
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
    return true;
}

//==============================================================================
void TeskKaldroEditor::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails&)
{
    // Heard as the listener of every child, after the control under the pointer has moved. What
    // a child passes up reaches the editor itself as well: that one is not counted twice.
    if (e.eventComponent == this)
        return;

    auto* const control = wheeledControl (e.eventComponent);
    if (control == nullptr)
        return;

    // The run goes on while its step is the latest one: named as the run named it, or, before
    // the first naming (the pad moves its targets on its own tick), still unnamed.
    auto& steps = model.history();
    const auto latest = steps.undoName();
    const bool stillItsStep = wheelRun.name.isNotEmpty() ? latest == wheelRun.name
                                                        : latest.isEmpty() || ! steps.openStepHoldsChanges();
    const auto now = clock();
    const bool sameRun = control == wheelRun.control.getComponent() && gestureCount == wheelRun.count
                         && now - wheelRun.lastMs <= wheelPauseMs && stillItsStep;

    if (! sameRun)
    {
        // The notch has moved the control already: the step starts from before it, as a press's does.
        openPressStep();
        wheelRun = { control, gestureCount, now, {} };
    }

    wheelRun.lastMs = now;
    nameWheelRun();

    juce::Timer::callAfterDelay (renameAfterMs, [safe = Safe (this), n = gestureCount]
    {
        if (safe != nullptr && safe->gestureCount == n)
            safe->nameWheelRun();
    });
}

juce::Component* TeskKaldroEditor::wheeledControl (juce::Component* c) const
{
    for (; c != nullptr && c != this; c = c->getParentComponent())
        if (dynamic_cast<juce::Slider*> (c) != nullptr || c == pad.get())
            return c;

    return nullptr;
}

void TeskKaldroEditor::nameWheelRun()
{
    if (gestureCount == wheelRun.count && nameGesture (true))
        wheelRun.name = model.history().undoName();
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
    wheelRun = {};
    if (undoKeys && letter == 'Z')
        model.history().undo();
    else
        model.history().redo();
    patternPanel.grid().repaint();
    return true;
}

void TeskKaldroEditor::takeKeysBack()
{
    if (isShowing() && ! isCurrentlyBlockedByAnotherModalComponent() && ! hasKeyboardFocus (true))
        grabKeyboardFocus();
}

void TeskKaldroEditor::WindowKeys::follow (juce::Component* top)
{
    if (watched.getComponent() == top)
        return;
    if (watched != nullptr)
        watched->removeKeyListener (this);
    watched = top;
    if (top != nullptr)
        top->addKeyListener (this);
}

bool TeskKaldroEditor::WindowKeys::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    // A key that a component of the editor had was offered to the editor on its way up already.
    auto* const focused = juce::Component::getCurrentlyFocusedComponent();
    if (focused == &editor || editor.isParentOf (focused) || ! editor.isShowing()
        || editor.isCurrentlyBlockedByAnotherModalComponent())
        return false;

    editor.takeKeysBack();
    return editor.keyPressed (key);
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
