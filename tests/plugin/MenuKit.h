#pragma once

// Reading a menu the editor built, as the user would see it, without showing it.

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace tesk::test
{

/** One row of a menu as the user sees it; `in` is the title of the sub-menu that holds it. */
struct MenuRow
{
    int id = 0;
    juce::String text, in;
    bool enabled = false, ticked = false, header = false, separator = false, subMenu = false;
};

inline void collectRows (const juce::PopupMenu& menu, const juce::String& in, std::vector<MenuRow>& rows)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        rows.push_back ({ item.itemID, item.text, in, item.isEnabled, item.isTicked, item.isSectionHeader,
                          item.isSeparator, item.subMenu != nullptr });
        if (item.subMenu != nullptr)
            collectRows (*item.subMenu, item.text, rows);
    }
}

/** Every row of a menu, sub-menus' rows after the row that opens them. */
inline std::vector<MenuRow> rowsOf (const juce::PopupMenu& menu)
{
    std::vector<MenuRow> rows;
    collectRows (menu, {}, rows);
    return rows;
}

} // namespace tesk::test
