#pragma once

// An editor whose menus and file dialogs are answered by the test: every menu is caught with its
// rows, the save dialog and the replace question answer what the test says, and the user's
// folders are the test's own.

#include "EditorKit.h"
#include "MenuKit.h"
#include "base/UndoNames.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace tesk::test
{

/** A menu the editor has shown and that waits for its answer. */
struct CaughtMenu
{
    juce::PopupMenu menu;
    juce::PopupMenu::Options options;
    std::function<void (int)> answer;

    std::vector<MenuRow> rows() const
    {
        std::vector<MenuRow> all;
        collectRows (menu, {}, all);
        return all;
    }

    /** The first item with this text (headers and separators are no items), optionally only
        inside the named sub-menu. */
    std::optional<MenuRow> row (const juce::String& text, const juce::String& in = {}) const
    {
        for (const auto& r : rows())
            if (r.text == text && ! r.header && ! r.separator && (in.isEmpty() || r.in == in))
                return r;
        return std::nullopt;
    }

    std::vector<MenuRow> rowsIn (const juce::String& subMenu) const
    {
        std::vector<MenuRow> found;
        for (const auto& r : rows())
            if (r.in == subMenu)
                found.push_back (r);
        return found;
    }

    std::vector<int> tickedIds() const
    {
        std::vector<int> ids;
        for (const auto& r : rows())
            if (r.ticked)
                ids.push_back (r.id);
        return ids;
    }

    /** Picks the item with this text, which must be there and enabled. */
    void pick (const juce::String& text, const juce::String& in = {}) const
    {
        const auto r = row (text, in);
        ASSERT_TRUE (r.has_value()) << text;
        ASSERT_TRUE (r->enabled) << text;
        answer (r->id);
    }
};

struct HandsRig : EditorRig
{
    explicit HandsRig (juce::AudioProcessor::WrapperType type = juce::AudioProcessor::wrapperType_Undefined)
        : EditorRig (type)
    {
        ignoreXErrors();
        drainMessages();        // the boxes page of a first start
        editor->showBoxes (false);
        editor->showStatus ({});     // the boxes page's greeting is no answer of a test's
        editor->setUserFolders ({ presets, kits, sequences });
        editor->setPopUp ([this] (juce::PopupMenu m, juce::PopupMenu::Options o, std::function<void (int)> r)
        {
            menus.push_back ({ std::move (m), o, std::move (r) });
        });
        editor->setAskSaveFile ([this] (const juce::String& title, const juce::File& proposed, const juce::String& pattern,
                                        std::function<void (const juce::File&)> done)
        {
            asked.push_back ({ title, proposed, pattern });
            done (saveAs);
        });
        editor->setAskReplace ([this] (const juce::File& file, std::function<void (bool)> answer)
        {
            replaceAsked.push_back (file);
            answer (replace);
        });
        editor->setOpenPorts ([this] { ++portsOpened; return true; });
    }

    CaughtMenu& lastMenu()
    {
        EXPECT_FALSE (menus.empty());
        if (menus.empty())
            menus.push_back ({});
        return menus.back();
    }

    /** The parameters' values in their own units. */
    tesk::kaldro::Values values() const { return processor->values(); }

    juce::String undoLabel() const
    {
        return tesk::undo::labelOf (processor->history().undoName());
    }

    /** Steps that undo can take back (named or not). */
    int undoSteps() const { return processor->history().undoNames().size(); }

    const juce::File presets = folder.dir.getChildFile ("Music/Presets");
    const juce::File kits = folder.dir.getChildFile ("Music/Kits");
    const juce::File sequences = folder.dir.getChildFile ("Music/Sequences");

    struct Asked
    {
        juce::String title;
        juce::File proposed;
        juce::String pattern;
    };

    std::vector<CaughtMenu> menus;
    std::vector<Asked> asked;
    std::vector<juce::File> replaceAsked;
    juce::File saveAs;          // what the save dialog answers; none: cancelled
    bool replace = false;       // what the replace question answers
    int portsOpened = 0;
};

/** Writes a state file as the editor writes one, holding `values`. */
inline void writeStateFile (const juce::File& file, const tesk::kaldro::Values& values)
{
    juce::ValueTree tree ("TESK_KALDRO");
    for (int k = 0; k < tesk::kaldro::numValues; ++k)
    {
        juce::ValueTree param ("PARAM");
        param.setProperty ("id", tesk::kaldro::getParamSpec (k).id, nullptr);
        param.setProperty ("value", values[(size_t) k], nullptr);
        tree.appendChild (param, nullptr);
    }
    file.getParentDirectory().createDirectory();
    tree.createXml()->writeTo (file);
}

} // namespace tesk::test
