/*
 * Builds the menu that sends each of eight drums to the main mix or to an out of its own, and
 * turns the pick into a new routing mask. Bit v of the mask stands for drum v, and a set bit means
 * its own out. The menu and its decoding share one numbering, so the two must change together. A
 * pick goes back through a callback, which in the editor writes the mask to the model and then
 * shows the same message as status.
 */
#include "editor/EditorMenus.h"
#include "editor/PluginEditor.h"

#include "engine/Boxes.h"

namespace tesk::multiout
{

// Voice 0 gives OUT 2 and voice 7 gives OUT 9, because the main mix counts as the first out.
juce::String outName (int voice)
{
    return "OUT " + juce::String (voice + 2);
}

void showMenu (juce::Component& target, const tesk::kaldro::EditorModel& model, const juce::StringArray& names, int mask,
               std::function<void (int, const juce::String&)> pick, const tesk::kaldro::ui::MenuShower& show)
{
    constexpr int allOnMain = 1, eachItsOwn = 2, firstVoiceItem = 100;

    juce::PopupMenu menu;
    menu.addSectionHeader ("OUTS: each drum on MAIN or on its own out");

    for (int v = 0; v < 8; ++v)
    {
        const bool ownOut = (mask >> v & 1) != 0;
        juce::PopupMenu choices;
        // Each voice takes two ids, even for main and odd for its own out: voice 3 gets 106 and
        // 107, the latter labelled as channels 9-10.
        choices.addItem (firstVoiceItem + 2 * v, "MAIN  (1-2)", true, ! ownOut);
        choices.addItem (firstVoiceItem + 2 * v + 1, outName (v) + "  (" + juce::String (2 * v + 3) + "-"
                                                         + juce::String (2 * v + 4) + ")  - leaves the main mix",
                         true, ownOut);

        auto title = names[v] + "   >   " + (ownOut ? outName (v) : juce::String ("MAIN"));
        if (ownOut && ! model.outputOpen (v))
            title << "   (not open in the host: on MAIN)";

        menu.addSubMenu (title, choices);
    }

    menu.addSeparator();
    menu.addItem (allOnMain, "ALL ON MAIN", (mask & 0xff) != 0);
    menu.addItem (eachItsOwn, "EACH ITS OWN OUT", (mask & 0xff) != 0xff);
    menu.addSeparator();
    menu.addItem (-1, "The host opens the outs: Logic, the MULTI OUTPUT version + the mixer's +;", false);
    menu.addItem (-1, "Ableton, another track's AUDIO FROM; Bitwig / Reaper, the plug-in's outputs", false);
    menu.addItem (-1, "An out the host has not opened plays on MAIN. Saved with the project, never with a preset", false);

    tesk::kaldro::ui::openMenu (show, std::move (menu), juce::PopupMenu::Options().withTargetComponent (&target),
                                [names, mask, pick] (int result)
                                {
                                    if (result <= 0 || ! pick)
                                        return;

                                    if (result == eachItsOwn)
                                        return pick (0xff, "OUTS  EACH ITS OWN");

                                    if (result == allOnMain)
                                        return pick (0, "OUTS  ALL ON MAIN");

                                    const int v = (result - firstVoiceItem) / 2;
                                    // The first test is needed beside the second, since integer
                                    // division would turn item 99 into voice 0.
                                    if (result < firstVoiceItem || v > 7)
                                        return;

                                    const bool ownOut = (result & 1) != 0;
                                    // Only bit v changes: mask 5 with voice 1 sent to its own out
                                    // becomes 7.
                                    const int after = ownOut ? (mask | 1 << v) : (mask & ~(1 << v));
                                    // Picking the choice already ticked leaves the mask equal, and
                                    // the callback is not called.
                                    if (after != mask)
                                        pick (after, "OUTS  " + names[v] + " > " + (ownOut ? outName (v) : juce::String ("MAIN")));
                                });
}

} // namespace tesk::multiout

//==============================================================================
void TeskKaldroEditor::showOutsMenu()
{
    juce::StringArray names;
    for (const auto* name : tesk::kaldro::voiceNames)
        names.add (name);

    tesk::multiout::showMenu (header.outsKey(), model, names, model.ownOutputs(),
                              [safe = juce::Component::SafePointer<TeskKaldroEditor> (this)] (int mask, const juce::String& message)
                              {
                                  // The menu's answer can arrive after the editor is gone; the
                                  // pointer is null then.
                                  if (safe == nullptr)
                                      return;

                                  safe->model.setOwnOutputs (mask, message);
                                  safe->showStatus (message);
                              },
                              popUp);
}
