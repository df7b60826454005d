/*
 * Answers a pop-up click on the page. popupMenuAt looks first for a MIDI target at or above the
 * clicked component, and only a click on the bare page or the grid goes on to the zones. A zone's
 * menu is built from the controls whose centres lie in it; moduleChosen then changes a copy of the
 * model's values and hands it to applyStep, so a whole reset is one step.
 */
#include "editor/PluginEditor.h"
#include "editor/EditorMenus.h"

#include "engine/Boxes.h"
#include "engine/ParamTable.h"

#include <algorithm>

namespace
{
    namespace tk = tesk::kaldro;

    /** A control's own target, else the first one among its children, depth first. */
    int targetOf (const juce::Component& c)
    {
        // A control's own property settles it, even when negative; its children are searched only
        // if it has none.
        const auto& properties = c.getProperties();
        if (properties.contains ("midiTarget"))
            return (int) properties["midiTarget"];
        for (auto* child : c.getChildren())
            if (const int t = targetOf (*child); t >= 0)
                return t;
        return -1;
    }
}

//==============================================================================
std::vector<TeskKaldroEditor::ModuleZone> TeskKaldroEditor::moduleZones() const
{
    // Leaves the top 26 units of the voices' zone out of the drums' zones, so a click there opens
    // no drum's menu.
    constexpr int head = 26;
    std::vector<ModuleZone> zones;
    const auto& z = tk::DrumStrip::zone;
    const int w = z.getWidth() / tk::numVoices;
    for (int v = 0; v < tk::numVoices; ++v)
        zones.push_back ({ tk::voiceNames[(size_t) v], { z.getX() + v * w, z.getY() + head, w, z.getHeight() - head } });
    zones.push_back ({ "THE PATTERN", tk::PatternSection::zone });
    zones.push_back ({ "THE BELLOWS", tk::BellowsSection::zone });
    return zones;
}

void TeskKaldroEditor::collectModule (const ModuleZone& zone, std::vector<int>& targets) const
{
    forEachOnPage ([&] (juce::Component& child)
    {
        if (! child.isVisible())
            return;
        const auto b = child.getBounds();
        // Going by the centre gives a control that overlaps a border to one drum only; a centre
        // exactly on the border counts for the right-hand one.
        if (! zone.area.contains (b.getX() + b.getWidth() / 2, b.getY() + b.getHeight() / 2))
            return;

        // TEMPO sits in the bellows row but belongs to the clock, not to the sound.
        const int t = targetOf (child);
        // Targets past numValues have no entry in the value table that a reset writes to. Several
        // controls can share a target, so each is taken once.
        if (t >= 0 && t < tk::numValues && t != tk::tempoIndex
            && std::find (targets.begin(), targets.end(), t) == targets.end())
            targets.push_back (t);
    });
}

void TeskKaldroEditor::forEachOnPage (const std::function<void (juce::Component&)>& visit) const
{
    // A section lies over the whole page: its controls are on the page, in the page's units.
    std::function<void (const juce::Component&)> walk = [&] (const juce::Component& parent)
    {
        for (auto* child : parent.getChildren())
        {
            // Sections are walked through, not visited, and a hidden one is skipped with all it
            // holds. Other children are visited even when hidden, so the visitor must check that
            // itself.
            if (dynamic_cast<const tk::Section*> (child) == nullptr)
                visit (*child);
            else if (child->isVisible())
                walk (*child);
        }
    };
    walk (content);
}

void TeskKaldroEditor::showModuleMenu (const ModuleZone& zone)
{
    std::vector<int> targets;
    collectModule (zone, targets);
    if (targets.empty())
        return;

    // Found by comparing names, so the zone names must stay equal to voiceNames. It stays -1 for
    // the pattern and the bellows, which then get only the reset.
    int drum = -1;
    for (int v = 0; v < tk::numVoices && drum < 0; ++v)
        if (zone.name == tk::voiceNames[(size_t) v])
            drum = v;

    juce::PopupMenu menu;
    menu.addSectionHeader (zone.name);
    menu.addItem (1, "RESET " + zone.name + "  (back to the start; UNDO takes it back)");
    if (drum >= 0)
    {
        menu.addItem (2, "CLEAR ITS STEPS IN " + patternLetter (editPattern));
        menu.addItem (3, "HEAR IT");
    }

    // Without a target component JUCE opens the menu at the mouse. The name and targets are
    // copied, because the zone belongs to a list that ends with popupMenuAt.
    tesk::kaldro::ui::openMenu (popUp, menu, juce::PopupMenu::Options(),
                    [safe = juce::Component::SafePointer<TeskKaldroEditor> (this), name = zone.name, targets, drum] (int result)
                    {
                        if (safe != nullptr)
                            safe->moduleChosen (name, targets, drum, result);
                    });
}

void TeskKaldroEditor::moduleChosen (const juce::String& name, const std::vector<int>& targets, int drum, int result)
{
    const bool isDrum = drum >= 0 && drum < tk::numVoices;
    if (result <= 0)
        return;

    // Hearing a drum changes no values, so it returns before a step is made.
    if (result == 3)
    {
        if (isDrum)
            model.audition (drum, 0.9f);
        return;
    }

    auto values = model.values();
    if (result == 2)
    {
        // Only a drum has its own steps; anything else would clear the kick's.
        if (! isDrum)
            return;
        const int p = tk::clampPattern (editPattern);
        tk::clearPattern (values, drum, p);
        applyStep (values, "CLEAR  " + name + " " + patternLetter (p));
        showStatus ("CLEAR  |  " + name + "  |  UNDO TAKES IT BACK");
        return;
    }

    // Reached by the reset item. Only the collected targets go back to their defaults; every other
    // value passes through unchanged.
    for (const int t : targets)
        values[(size_t) tk::clampValueIndex (t)] = tk::getParamSpec (t).def;
    applyStep (values, "RESET  " + name);
    showStatus ("RESET  " + name + "   (UNDO TAKES IT BACK)");
}

//==============================================================================
bool TeskKaldroEditor::popupMenuAt (const juce::MouseEvent& e)
{
    if (! tesk::kaldro::ui::isPopupClick (e) || e.eventComponent == nullptr)
        return false;

    // The nearest component that carries the property decides. A negative target there ends the
    // climb and leaves the click to the zones.
    for (auto* c = e.eventComponent; c != nullptr; c = c->getParentComponent())
    {
        if (! c->getProperties().contains ("midiTarget"))
            continue;
        if (const int t = (int) c->getProperties()["midiTarget"]; t >= 0)
        {
            if (learnMenu)
                learnMenu (t, *e.eventComponent);
            // The click counts as handled even if no learn menu is wired.
            return true;
        }
        break;
    }

    // Any other component without a target gets no zone menu; false lets mouseDown treat the click
    // as an ordinary press.
    if (e.eventComponent != &content && e.eventComponent != &patternPanel.grid())
        return false;

    // The click may have come from the grid, so its position is converted to the page's units
    // before it is compared with the zones.
    const auto at = e.getEventRelativeTo (&content).position;
    const juce::Point<int> point { juce::roundToInt (at.x), juce::roundToInt (at.y) };
    for (const auto& zone : moduleZones())
    {
        if (zone.area.contains (point))
        {
            showModuleMenu (zone);
            return true;
        }
    }
    return false;
}
