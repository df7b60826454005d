/*
 * Builds the MIDI learn menus and the MIDI settings menu, and carries out what is picked in them.
 * They all open through openMenu, so a given shower and JUCE's own menu lead to the same
 * callbacks. A callback may run long after the function that built its menu has returned; it
 * therefore holds copies of its names and targets, and only the model by reference. The item id is
 * all that comes back, so the numbering in each builder and the decoding in its callback must
 * change together.
 */
#include "editor/EditorMenus.h"
#include "editor/PluginEditor.h"

#include <optional>

namespace tesk::kaldro::ui
{

void openMenu (const MenuShower& show, juce::PopupMenu menu, const juce::PopupMenu::Options& options,
            std::function<void (int)> done)
{
    if (show)
        show (std::move (menu), options, std::move (done));
    else
        menu.showMenuAsync (options, std::move (done));
}

namespace
{
    enum class LinkAction { learn, forget, cancel };

    /** The first of `links` (in the order of channel and controller) to `target`. */
    std::optional<tesk::kaldro::MidiLink> firstLinkOf (const std::vector<tesk::kaldro::MidiLink>& links, int target)
    {
        // Returns a copy, so the result does not depend on how long the caller's list lives.
        for (const auto& link : links)
            if (link.target == target)
                return link;
        return std::nullopt;
    }

    juce::String linkText (const tesk::kaldro::MidiLink& link)
    {
        return "  (CC " + juce::String (link.cc) + ", channel " + juce::String (link.channel) + ")";
    }

    /** What a MIDI learn menu's answer does to the map, said through `status`. */
    void actOnLink (tesk::kaldro::EditorModel& model, LinkAction action, int target, const juce::String& name,
                    const std::function<void (const juce::String&)>& status)
    {
        juce::String text;
        if (action == LinkAction::learn)
        {
            // This only arms the learning; the link itself comes when a controller moves.
            model.learn (target);
            text = "MIDI LEARN  |  " + name + "  |  MOVE A KNOB OR FADER ON YOUR CONTROLLER";
        }
        else if (action == LinkAction::forget)
        {
            const auto saved = model.forgetMidi (target);
            // A failed result still means the links are gone for now, so the text says so and adds
            // the reason.
            text = "MIDI  |  " + name + (saved.wasOk() ? "  |  FORGOTTEN" : "  |  CLEARED FOR NOW  |  " + saved.getErrorMessage());
        }
        else
        {
            // A target of -1 disarms the learning.
            model.learn (-1);
            text = "MIDI LEARN  |  CANCELLED";
        }
        if (status)
            status (text);
    }
}

void showMidiMenu (tesk::kaldro::EditorModel& model, int target, juce::Component* anchor,
                   std::function<void (const juce::String&)> status, const MenuShower& show)
{
    const auto name = model.describeMidiTarget (target);

    juce::PopupMenu menu;
    menu.addSectionHeader (name + "  |  MIDI");
    menu.addItem (1, "MIDI LEARN  -  then move a knob or fader on your controller");
    // Only the first link is named in the item, but forgetting goes by target, not by that one
    // link.
    if (const auto link = firstLinkOf (model.midiLinks(), target))
        menu.addItem (2, "FORGET MIDI" + linkText (*link));
    if (model.learning() >= 0)
        menu.addItem (3, "CANCEL MIDI LEARN");

    // The processor outlives every editor; a menu still open when its anchor goes is dismissed.
    openMenu (show, std::move (menu), juce::PopupMenu::Options().withTargetComponent (anchor),
              [&model, target, name, status] (int result)
              {
                  // The range check matters for 0, a dismissed menu: the last branch takes
                  // everything but 1 and 2 as a cancel.
                  if (result >= 1 && result <= 3)
                      actOnLink (model, result == 1 ? LinkAction::learn : result == 2 ? LinkAction::forget : LinkAction::cancel,
                                 target, name, status);
              });
}

void showMidiMenuFor (tesk::kaldro::EditorModel& model, const std::vector<int>& targets, const juce::String& title,
                      juce::Component* anchor, std::function<void (const juce::String&)> status, const MenuShower& show)
{
    // Read once and searched for each target below.
    const auto links = model.midiLinks();
    juce::PopupMenu menu;
    menu.addSectionHeader (title + "  |  MIDI");
    for (size_t i = 0; i < targets.size(); ++i)
    {
        const auto name = model.describeMidiTarget (targets[i]);
        // Target i gets 100 + 2i to learn and 101 + 2i to forget, so even ids learn and odd ones
        // forget. Target 3 has 106 and 107.
        menu.addItem (100 + 2 * (int) i, "MIDI LEARN " + name + "  -  then move a knob or fader on your controller");
        if (const auto link = firstLinkOf (links, targets[i]))
            menu.addItem (101 + 2 * (int) i, "FORGET MIDI " + name + linkText (*link));
    }
    if (model.learning() >= 0)
        menu.addItem (3, "CANCEL MIDI LEARN");

    // The targets are captured as a copy, since the caller's vector may be gone when the answer
    // comes.
    openMenu (show, std::move (menu), juce::PopupMenu::Options().withTargetComponent (anchor),
              [&model, targets, status] (int result)
              {
                  if (result == 3)
                      return actOnLink (model, LinkAction::cancel, -1, {}, status);
                  // Undoes the numbering: 107 gives (107 - 100) / 2 = 3 and is odd, so target 3 is
                  // forgotten. For a result under 100 the index is meaningless, and the test below
                  // returns before it is used.
                  const int i = (result - 100) / 2;
                  if (result < 100 || i >= (int) targets.size())
                      return;
                  actOnLink (model, result % 2 == 0 ? LinkAction::learn : LinkAction::forget, targets[(size_t) i],
                             model.describeMidiTarget (targets[(size_t) i]), status);
              });
}

} // namespace tesk::kaldro::ui

//==============================================================================
void TeskKaldroEditor::showMidiLinks()
{
    enum Ids
    {
        forgetAll = 1,
        cancelLearn = 2,
        // The channel items run from omni to omni + 16, that is 1000 to 1016; any other id must
        // stay outside that range.
        omni = 1000,
        programChangeItem = 1020,
        ports = 1041
    };
    constexpr int maxRows = 48;

    const auto links = model.midiLinks();

    juce::PopupMenu menu;
    menu.addSectionHeader ("Right-click any knob or switch > MIDI LEARN");

    // These rows only inform. They are disabled, so they can share the id -1 without being picked.
    // With 50 links, 48 are listed and the line below says 2 more.
    for (size_t i = 0; i < links.size() && i < (size_t) maxRows; ++i)
        menu.addItem (-1, "CC " + juce::String (links[i].cc) + "  ch " + juce::String (links[i].channel) + "   >   "
                              + model.describeMidiTarget (links[i].target), false);

    if (links.size() > (size_t) maxRows)
        menu.addItem (-1, "... and " + juce::String ((int) links.size() - maxRows) + " more", false);
    else if (links.empty())
        menu.addItem (-1, "Nothing learned yet", false);

    menu.addSeparator();
    menu.addItem (-1, "PROGRAM CHANGE picks a factory preset", false);
    menu.addItem (-1, "NOTES: 36 KICK  37 RIM  38 SNARE  39 CLAP  41-50 TOM  42 CH  46 OH  49 / 56 METAL", false);

    if (model.learning() >= 0)
        menu.addItem (cancelLearn, "CANCEL MIDI LEARN");

    // Greyed out rather than left out when there is nothing to forget.
    menu.addItem (forgetAll, "Forget all MIDI learn", ! links.empty());
    menu.addSeparator();
    menu.addSectionHeader ("MIDI SETTINGS  (kept with the project)");

    const auto midiNow = model.midiSettings();
    // 0 stands for every channel, 1 to 16 for a single one, so omni + channel is the item's id:
    // channel 10 is 1010.
    const int channel = midiNow.channel;
    juce::PopupMenu channels;
    channels.addItem (omni, "OMNI  (every channel)", true, channel == 0);
    for (int n = 1; n <= 16; ++n)
        channels.addItem (omni + n, "CHANNEL " + juce::String (n), true, channel == n);
    menu.addSubMenu ("LISTENS ON:  " + (channel == 0 ? juce::String ("OMNI") : juce::String (channel)), channels);

    menu.addItem (programChangeItem, "PROGRAM CHANGE PICKS PRESETS", true, midiNow.programChange);

    if (model.isStandalone())
        menu.addItem (ports, "PORTS ...  (the standalone's audio and MIDI devices)");
    else
        menu.addItem (-1, "PORTS: the host's (in a DAW or BRONDEL, the host routes MIDI)", false);

    tesk::kaldro::ui::openMenu (popUp, std::move (menu), juce::PopupMenu::Options().withTargetComponent (&header.midiKey()),
           [safe = juce::Component::SafePointer<TeskKaldroEditor> (this)] (int result)
           {
               // The editor may have closed while the menu was open; nothing below may touch it
               // then.
               if (safe == nullptr)
                   return;

               auto& e = *safe;
               auto& p = e.model;
               const auto settingsStatus = [&p]
               {
                   // Read back from the model after the change, so the message tells what it now
                   // holds, not what was asked for.
                   const auto now = p.midiSettings();
                   return "MIDI  |  CHANNEL " + (now.channel == 0 ? juce::String ("OMNI") : juce::String (now.channel))
                        + "  |  PROGRAM CHANGE " + (now.programChange ? "ON" : "OFF");
               };

               if (result == forgetAll)
               {
                   // Here -1 means every target.
                   const auto saved = p.forgetMidi (-1);
                   e.showStatus (saved.wasOk() ? juce::String ("MIDI LEARN  |  ALL LINKS FORGOTTEN")
                                               : "MIDI LEARN  |  ALL LINKS CLEARED FOR NOW  |  " + saved.getErrorMessage());
               }
               else if (result == cancelLearn)
               {
                   p.learn (-1);
                   e.showStatus ("MIDI LEARN  |  CANCELLED");
               }
               else if (result >= omni && result <= omni + 16)
               {
                   // Read anew at the pick, not taken from when the menu was built, and changed in
                   // one field, so the program change setting is kept as it is now.
                   auto midi = p.midiSettings();
                   midi.channel = result - omni;
                   p.setMidiSettings (midi);
                   e.showStatus (settingsStatus());
               }
               else if (result == programChangeItem)
               {
                   auto midi = p.midiSettings();
                   midi.programChange = ! midi.programChange;
                   p.setMidiSettings (midi);
                   e.showStatus (settingsStatus());
               }
               else if (result == ports)
               {
                   // The hook may be empty; the status line is shown either way.
                   if (e.openPorts)
                       e.openPorts();
                   e.showStatus ("MIDI  |  PORTS");
               }
           });
}
