/*
 * Carries out what is picked on the boxes page, in a drum's model menu and with the solo controls.
 * Each edit takes a copy of the model's values, changes the entries of the voices concerned and
 * hands the whole copy to applyStep with a label, so that one pick is one step however many drums
 * it touches. The model menu is asynchronous: showModelMenu packs the choice into an item id, and
 * pickModel unpacks it later.
 */
#include "editor/PluginEditor.h"
#include "editor/EditorMenus.h"

#include "engine/Boxes.h"

#include <cmath>

namespace
{
    namespace tk = tesk::kaldro;

    juce::String voiceName (int voice)
    {
        return voice >= 0 && voice < tk::numVoices ? juce::String (tk::voiceNames[(size_t) voice]) : juce::String();
    }

    juce::String boxName (int box)
    {
        return box >= 0 && box < tk::numBoxes ? juce::String (tk::boxNames[(size_t) box]) : juce::String();
    }

    /** The panels the boxes page covers close first. */
    void closePanelsUnderBoxes (TeskKaldroEditor& e)
    {
        // A toggle would open a panel that is not there, so each one is called only while its
        // panel exists.
        if (e.randomView() != nullptr)
            e.toggleRandomDock();
        if (e.resetView() != nullptr)
            e.toggleResetPanel();
        if (e.padPanel() != nullptr)
            e.toggleTeskPad();
    }
}

//==============================================================================
void TeskKaldroEditor::openBoxesPage()
{
    closePanelsUnderBoxes (*this);

    std::array<int, tk::numVoices> models {};
    for (int v = 0; v < tk::numVoices; ++v)
        models[(size_t) v] = model.model (v);
    // The page gets the present look and models before it shows, so a reopened page does not start
    // from those of its last visit.
    boxesPage.setView (view, models);

    boxesPage.setVisible (true);
    // False leaves the keyboard focus alone here; the next line takes it.
    boxesPage.toFront (false);
    boxesPage.grabKeyboardFocus();
    showStatus ("THE BOXES  |  PICK ONE TO PLAY IT  |  ESC: BACK");
}

void TeskKaldroEditor::closeBoxesPage()
{
    boxesPage.setVisible (false);
    grabKeyboardFocus();
    // Written on the first close only; later closes find it set and leave the settings alone.
    if (! settings->getBoolValue ("boxesSeen", false))
        setSetting ("boxesSeen", true);
}

void TeskKaldroEditor::pickBox (int box, bool circuitsOnly)
{
    const int b = tk::clampBox (box);
    auto values = model.values();
    for (int v = 0; v < tk::numVoices; ++v)
    {
        // Circuits only writes one entry per voice, the box number as a float, and so leaves the
        // knobs as they are.
        if (circuitsOnly)
            values[(size_t) tk::modelIndex (v)] = (float) b;
        else
            tk::applyBoxVoicing (values, b, v);
    }

    const auto label = boxName (b) + (circuitsOnly ? "  CIRCUITS ONLY" : "  AS IT CAME");
    applyStep (values, label);
    showBoxes (false);
    showStatus (label + "  |  EACH DRUM'S MODEL MIXES BOXES  |  UNDO TAKES IT BACK");
}

void TeskKaldroEditor::oneOfEach()
{
    auto values = model.values();
    for (int v = 0; v < tk::numVoices; ++v)
        tk::applyBoxVoicing (values, tk::oneOfEachBoxes[(size_t) v], v);

    applyStep (values, "ONE OF EACH BOX");
    showBoxes (false);
    showStatus ("ONE OF EACH  |  EIGHT DRUMS FROM EIGHT BOXES  |  UNDO TAKES IT BACK");
}

//==============================================================================
void TeskKaldroEditor::showModelMenu (int voice)
{
    const auto name = voiceName (voice);
    const int v = tk::clampVoice (voice);
    const int current = model.model (v);

    juce::PopupMenu menu, asItCame;
    menu.addSectionHeader ("THE " + name + " FROM ... (ONLY THE CIRCUIT, ITS KNOBS STAY)");
    for (int b = 0; b < tk::numBoxes; ++b)
    {
        // Box b is item b + 1, since 0 means dismissed, and b + 101 in the submenu: box 2 is 3 or
        // 103. The ids stay apart from each other and from 200 only while there are fewer than 100
        // boxes.
        menu.addItem (b + 1, boxName (b), true, b == current);
        asItCame.addItem (b + 101, boxName (b));
    }
    menu.addSeparator();
    menu.addSubMenu ("THE " + name + " AS IT CAME (ITS KNOBS TOO)", asItCame);
    menu.addItem (200, "OPEN THE BOXES ...");

    tesk::kaldro::ui::openMenu (popUp, menu, juce::PopupMenu::Options().withTargetComponent (&strip (v).modelChip()),
                    [safe = juce::Component::SafePointer<TeskKaldroEditor> (this), voice] (int result)
                    {
                        if (safe != nullptr)
                            safe->pickModel (voice, result);
                    });
}

void TeskKaldroEditor::pickModel (int voice, int result)
{
    if (result <= 0)
        return;
    // Tested before the ranges below, which would read 200 as box 99 as it came.
    if (result == 200)
    {
        showBoxes (true);
        return;
    }

    const int v = tk::clampVoice (voice);
    // Undoes the ids of showModelMenu: 103 gives box 2 with its knobs, 3 gives box 2 with its
    // circuit alone.
    const bool asItCame = result >= 101;
    const int box = tk::clampBox (asItCame ? result - 101 : result - 1);
    auto values = model.values();
    if (asItCame)
        tk::applyBoxVoicing (values, box, v);
    else
        values[(size_t) tk::modelIndex (v)] = (float) box;

    const auto label = voiceName (voice) + " MODEL  " + boxName (box) + (asItCame ? "  AS IT CAME" : "");
    applyStep (values, label);
    showStatus (label + "  |  UNDO TAKES IT BACK");
}

//==============================================================================
void TeskKaldroEditor::soloAlone (int voice)
{
    const int v = tk::clampVoice (voice);
    // Stays true only if this voice is soloed and no other is. With voices 0 and 2 soloed, a call
    // for 2 leaves 2 alone; the next call finds it alone and turns all solos off.
    bool onlyThis = true;
    for (int s = 0; s < tk::numVoices; ++s)
        onlyThis = onlyThis && (model.soloed (s) == (s == v));

    auto values = model.values();
    for (int s = 0; s < tk::numVoices; ++s)
        values[(size_t) tk::soloIndex (s)] = ! onlyThis && s == v ? 1.0f : 0.0f;
    applyStep (values, onlyThis ? juce::String ("SOLO  ALL OFF") : "SOLO  " + voiceName (voice) + " ALONE");
}

void TeskKaldroEditor::clearSolos()
{
    auto values = model.values();
    for (int s = 0; s < tk::numVoices; ++s)
        values[(size_t) tk::soloIndex (s)] = 0.0f;
    applyStep (values, "SOLO  ALL OFF");
}

void TeskKaldroEditor::audition (int voice)
{
    // The cast turns a negative voice into a huge number, so one comparison refuses both ends of
    // the range.
    if ((unsigned) voice > 7u)
        return;
    model.audition (voice, juce::ModifierKeys::currentModifiers.isShiftDown() ? 1.0f : 0.8f);
}
