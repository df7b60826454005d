#pragma once

#include "processor/EditorModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tesk::kaldro::ui
{

/** Shows a pop-up menu and hands on its result (0: dismissed). The editor passes its own, which
    tests answer in place of a user. */
using MenuShower = std::function<void (juce::PopupMenu, juce::PopupMenu::Options, std::function<void (int)>)>;

/** Shows the menu through `show`, or as JUCE's own asynchronous menu when `show` is empty. */
void openMenu (const MenuShower& show, juce::PopupMenu menu, const juce::PopupMenu::Options& options,
            std::function<void (int)> done);

/** The MIDI learn menu of one target (a parameter, a pad axis or an action), attached to the
    anchor: learn, forget its links, cancel an armed learn. What it did goes to `status`. */
void showMidiMenu (tesk::kaldro::EditorModel& model, int target, juce::Component* anchor,
                   std::function<void (const juce::String&)> status, const MenuShower& show = {});

/** The MIDI learn menu of several targets under one title (the pad's axes). */
void showMidiMenuFor (tesk::kaldro::EditorModel& model, const std::vector<int>& targets, const juce::String& title,
                      juce::Component* anchor, std::function<void (const juce::String&)> status, const MenuShower& show = {});

/** What the standalone application lends the editor of its audio devices, and nothing more: the
    editor never reaches JUCE's standalone holder, which would hand it the processor. The
    application lends them as it starts and takes them back as it ends; a host lends none. */
struct StandaloneDevices
{
    std::function<void()> openSettings;     // JUCE's audio and MIDI settings dialog
    std::function<bool()> silent;           // no audio device to play through
};

/** The message thread only; an empty one takes them back. */
void lendStandaloneDevices (StandaloneDevices devices);

/** Opens the standalone application's audio and MIDI device settings; false where there are
    none (inside a host). */
bool openStandalonePorts();

/** Whether the standalone application has no audio device to play through; never in a host. */
bool standaloneSilent();
inline const char* const noAudioDevice = "NO AUDIO DEVICE  |  NOTHING IS HEARD  |  CHOOSE ONE IN OPTIONS > AUDIO/MIDI SETTINGS";

} // namespace tesk::kaldro::ui

namespace tesk::multiout
{

/** "OUT 2" for the kick .. "OUT 9" for the metal. */
juce::String outName (int voice);

/** The outputs menu: each voice on MAIN or on its own out, or all at once. A pick that changes
    the mask calls `pick` with the new mask and its message; nothing else does. */
void showMenu (juce::Component& target, const tesk::kaldro::EditorModel& model, const juce::StringArray& names, int mask,
               std::function<void (int, const juce::String&)> pick, const tesk::kaldro::ui::MenuShower& show = {});

} // namespace tesk::multiout
