/*
 * Builds the preset, kit and sequence menus, loads what is picked and saves to the user's folders.
 * A menu encodes each entry in an item number, and its callback decodes that number against the
 * same list of files it was built from. Kits and sequences are the two halves of a preset and
 * share one code path, chosen by a flag. Saves pass through one dialog routine that makes the
 * proposed name legal, forces the extension and asks before replacing a file. Results are reported
 * in the status line.
 */
#include "editor/EditorMenus.h"
#include "editor/PluginEditor.h"

#include "base/Capitals.h"
#include "engine/FactoryPresets.h"

namespace
{
    using tesk::kaldro::getFactoryPresets;

    // The number ranges must not meet: factory presets from 1, basics from 500, the save item at
    // 900, files from 1000. A list of 500 factory presets or 401 basics would run into the next
    // range.
    constexpr int firstFileItem = 1000;
    constexpr int firstBasicItem = 500;
    constexpr int saveHalfItem = 900;

    juce::Array<juce::File> listFiles (const juce::File& folder, const juce::String& pattern)
    {
        // The false keeps the search to the folder itself, without its subfolders.
        return folder.findChildFiles (juce::File::findFiles, false, pattern);
    }

    /** The factory presets as items 1 .. N under a header for each run of one bank. */
    void addFactoryItems (juce::PopupMenu& menu, const std::function<bool (int)>& ticked)
    {
        const auto& presets = getFactoryPresets();
        // A header is added whenever the bank differs from the preset before, so a bank split over
        // the list gets more than one, and an empty bank name at the start gets none.
        juce::String bank;
        for (int i = 0; i < (int) presets.size(); ++i)
        {
            const auto& preset = presets[(size_t) i];
            if (preset.bank != bank)
            {
                bank = preset.bank;
                menu.addSectionHeader (bank);
            }
            // Items start at 1, as 0 is what JUCE returns for a dismissed menu.
            menu.addItem (i + 1, preset.name, true, ticked (i));
        }
    }

    juce::PopupMenu fileItems (const juce::Array<juce::File>& files, int from, int to)
    {
        juce::PopupMenu menu;
        // Numbered by place in the whole list, not in the submenu, so a slice from 2 starts at
        // 1002.
        for (int j = from; j < to; ++j)
            menu.addItem (firstFileItem + j, files[j].getFileNameWithoutExtension());
        return menu;
    }

    /** A name that a host state or a file has set, made into a file name that stays in its
        folder: no separators, no leading dots, no control characters. */
    juce::String legalFileName (const juce::String& name)
    {
        juce::String printable;
        for (auto c : name)
            if (c >= 0x20 && c != 0x7f)
                printable << juce::String::charToString (c);

        // Removing separators can leave dots behind: "../kit" first becomes "..kit", and the trims
        // then make it "kit".
        const auto legal = juce::File::createLegalFileName (printable).trim().trimCharactersAtStart (". ").trimCharactersAtEnd (". ");
        // A name of dots and spaces alone trims to nothing and would leave a file name with just
        // an extension.
        return legal.isEmpty() ? juce::String ("UNTITLED") : legal;
    }

    juce::String notSaved (const juce::String& name, const juce::Result& why)
    {
        return "NOT SAVED  |  " + tesk::capitals (name) + "  |  " + why.getErrorMessage();
    }

    // A pick that changes nothing must not look like one that missed or one that loaded.
    juce::String notLoaded (const juce::File& file, const juce::String& why)
    {
        return "NOT LOADED  |  " + tesk::capitals (file.getFileNameWithoutExtension()) + "  |  "
             + (why.isNotEmpty() ? why : juce::String ("CANNOT BE READ")) + "  |  NOTHING CHANGED";
    }
}

//==============================================================================
void TeskKaldroEditor::fitMenuColumns (juce::PopupMenu& menu)
{
    auto& displays = juce::Desktop::getInstance().getDisplays();
    // An editor that is not showing has no useful place on a screen, so the primary display is
    // taken.
    const auto* display = isShowing() ? displays.getDisplayForRect (getScreenBounds()) : displays.getPrimaryDisplay();
    if (display == nullptr)
        return;

    // The menu is drawn at the page's scale, within the display's height less JUCE's margin and
    // the menu's own border; a little is kept back so that JUCE never breaks the columns itself.
    const float scale = juce::jmax (0.1f, (float) getWidth() / (float) designWidth);
    // With a display 1000 high, scale 2 and a border of 2, the room is 500 - 24 - 4 - 8 = 464.
    const int room = (int) ((float) display->userArea.getHeight() / scale) - 24 - 2 * lookAndFeel.getPopupMenuBorderSize() - 8;

    std::vector<juce::PopupMenu::Item*> items;
    std::vector<int> heights;
    // Only the top level is walked, as a submenu takes one row here. The pointers go into the menu
    // itself, so no item may be added until the breaks are set.
    for (juce::PopupMenu::MenuItemIterator it (menu, false); it.next();)
    {
        auto& item = it.getItem();
        int w = 0, h = 0;
        lookAndFeel.getIdealPopupMenuItemSize (item.text, item.isSeparator, item.isSectionHeader ? -1 : 0, w, h);
        // A header is counted at one and a half times its measured height: 20 becomes 30.
        if (item.isSectionHeader)
            h += h / 2;
        item.shouldBreakAfter = false;
        items.push_back (&item);
        heights.push_back (h);
    }

    int column = 0;
    for (size_t i = 0; i < items.size(); ++i)
    {
        const int h = heights[i];
        bool breakBefore = false;
        if (items[i]->isSectionHeader)
        {
            // The heading goes with its whole group when the group fits a column, else at least
            // with its first entry.
            int group = h;
            for (size_t j = i + 1; j < items.size() && ! items[j]->isSectionHeader; ++j)
                group += heights[j];
            const int start = h + (i + 1 < items.size() ? heights[i + 1] : 0);
            // With room 100 and column 20, a group of 90 breaks, since 110 is too much. A group of
            // 150 fits no column, so only the header and its first entry are tested: at 30 and 20
            // they reach 70 and stay.
            breakBefore = column + (group <= room ? group : start) > room;
        }
        else
        {
            // The entry right below a header never starts a column, since the header's own test
            // has already counted it. For the first item the index falls back to itself.
            breakBefore = column + h > room && ! items[i - (i > 0 ? 1 : 0)]->isSectionHeader;
        }

        // Nothing breaks at the top of a column, so an item taller than the room cannot leave an
        // empty column.
        if (breakBefore && i > 0 && column > 0)
        {
            // JUCE breaks after an item, not before it, so the flag goes on the previous one.
            items[i - 1]->shouldBreakAfter = true;
            column = 0;
        }
        column += h;
    }
}

void TeskKaldroEditor::stepPreset (int delta)
{
    const int n = (int) getFactoryPresets().size();
    // Adding n keeps the remainder from being negative: with 10 presets, one step back from 0
    // gives -1, then 9. The list must not be empty, as n divides.
    model.loadFactoryPreset (((model.names().factory + delta) % n + n) % n);
    showStatus ("PRESET  |  " + tesk::capitals (model.names().presetName) + "  |  UNDO BRINGS BACK WHAT YOU HAD");
}

void TeskKaldroEditor::showPresetMenu()
{
    const auto& presets = getFactoryPresets();
    juce::PopupMenu menu;
    addFactoryItems (menu, [this, &presets] (int i)
    {
        // A user preset leaves the factory index at 0: the name has to match as well.
        return i == model.names().factory && model.names().presetName == presets[(size_t) i].name;
    });

    const auto files = listFiles (userFolders.presets, "*.kaldro");
    if (! files.isEmpty())
        menu.addSubMenu ("MY PRESETS", fileItems (files, 0, files.size()));
    // Must come after the last item is added, because the breaks are set from the measured
    // heights.
    fitMenuColumns (menu);

    // The callback keeps its own copy of the file list, so a number still points at the file that
    // was shown even if the folder changes meanwhile.
    tesk::kaldro::ui::openMenu (popUp, std::move (menu), juce::PopupMenu::Options().withTargetComponent (&header.presetKey()),
                                [safe = juce::Component::SafePointer<TeskKaldroEditor> (this), files] (int result)
                                {
                                    if (safe == nullptr || result <= 0)
                                        return;

                                    // Files are tested first, as their numbers also lie above the
                                    // factory count.
                                    if (result >= firstFileItem)
                                    {
                                        if (result - firstFileItem < files.size())
                                            safe->loadUserPreset (files[result - firstFileItem]);
                                        return;
                                    }

                                    if (result > (int) getFactoryPresets().size())
                                        return;

                                    auto& p = safe->model;
                                    p.loadFactoryPreset (result - 1);
                                    safe->showStatus ("PRESET  |  " + tesk::capitals (p.names().presetName) + "  |  UNDO BRINGS BACK WHAT YOU HAD");
                                });
}

void TeskKaldroEditor::loadUserPreset (const juce::File& file)
{
    // The processor's reader: the size, nesting, document-type and number checks are all there.
    juce::String why;
    if (model.loadPresetFile (file, &why))
        showStatus ("PRESET  |  " + tesk::capitals (file.getFileNameWithoutExtension()));
    else
        showStatus (notLoaded (file, why));
}

void TeskKaldroEditor::savePreset()
{
    // The callback holds a bare this; askToSave runs it only after checking that the editor still
    // exists.
    askToSave (userFolders.presets, model.names().presetName, "Save this kit and its beat", "kaldro",
               [this] (const juce::File& file)
               {
                   // The name changes only once the file holds it.
                   const auto name = file.getFileNameWithoutExtension();
                   const auto written = model.writeStateFile (file, name);
                   if (written.failed())
                       return showStatus (notSaved (name, written));

                   model.nameSavedPreset (name);
                   showStatus ("SAVED  |  " + tesk::capitals (name) + "  |  MY PRESETS");
               });
}

//==============================================================================
void TeskKaldroEditor::showKitMenu (bool sequences)
{
    const auto& presets = getFactoryPresets();
    const auto basics = tesk::kaldro::basicBeatNames();
    // Ticks go by name alone here, so every factory or basic entry that shares the held name is
    // ticked.
    const auto held = sequences ? model.names().sequenceName : model.names().kitName;

    juce::PopupMenu menu;
    menu.addSectionHeader (sequences ? "SEQUENCES  (THE BEAT: STEPS, GROOVE, PLAY, SONG; THE KIT STAYS)"
                                     : "KITS  (THE SOUND: EVERY DRUM, ITS BOX, THE MASTER; THE BEAT STAYS)");
    if (sequences)
    {
        juce::PopupMenu beats;
        for (int i = 0; i < basics.size(); ++i)
            beats.addItem (firstBasicItem + i, basics[i], true, held == basics[i]);
        menu.addSubMenu ("BASICS  (A: THE BEAT, B: ITS FILL; PLAYS A A A B)", beats);
    }

    addFactoryItems (menu, [&held, &presets] (int i) { return held == presets[(size_t) i].name; });

    // Own files first, then the presets', all under one numbering.
    auto files = listFiles (sequences ? userFolders.sequences : userFolders.kits, sequences ? "*.kaldroseq" : "*.kaldrokit");
    // Marks where the own files end: with 2 own files and 3 presets, items 1000 and 1001 are own,
    // 1002 to 1004 presets.
    const int own = files.size();
    files.addArray (listFiles (userFolders.presets, "*.kaldro"));

    if (own > 0)
        menu.addSubMenu (sequences ? "MY SEQUENCES" : "MY KITS", fileItems (files, 0, own));
    if (files.size() > own)
        menu.addSubMenu (sequences ? "FROM MY PRESETS (THEIR BEAT)" : "FROM MY PRESETS (THEIR KIT)", fileItems (files, own, files.size()));

    menu.addSeparator();
    menu.addItem (saveHalfItem, sequences ? "SAVE THIS SEQUENCE ..." : "SAVE THIS KIT ...");
    fitMenuColumns (menu);

    tesk::kaldro::ui::openMenu (popUp, std::move (menu),
                                juce::PopupMenu::Options().withTargetComponent (sequences ? &header.seqKey() : &header.kitKey()),
                                [safe = juce::Component::SafePointer<TeskKaldroEditor> (this), sequences, files] (int result)
                                {
                                    if (safe == nullptr || result <= 0)
                                        return;

                                    auto& p = safe->model;
                                    // Tested before the ranges, because 900 also lies above the
                                    // first basic number.
                                    if (result == saveHalfItem)
                                        return safe->saveHalf (sequences);

                                    const auto apply = [&p, sequences] (const tesk::kaldro::Values& values, const juce::String& name)
                                    {
                                        if (sequences)
                                            p.applySequence (values, name);
                                        else
                                            p.applyKit (values, name);
                                    };

                                    if (result >= firstFileItem)
                                    {
                                        if (result - firstFileItem >= files.size())
                                            return;
                                        const auto file = files[result - firstFileItem];
                                        tesk::kaldro::Values values {};
                                        juce::String why;
                                        // Read into local values first, so a file that fails to
                                        // load ends here before either half is applied.
                                        if (! p.readPresetFile (file, values, &why))
                                            return safe->showStatus (notLoaded (file, why));
                                        apply (values, file.getFileNameWithoutExtension());
                                    }
                                    else if (sequences && result >= firstBasicItem)
                                    {
                                        if (result - firstBasicItem >= tesk::kaldro::basicBeatNames().size())
                                            return;
                                        // The model loads a basic by index, so item 502 asks for
                                        // number 2 and apply is not used.
                                        p.loadBasic (result - firstBasicItem);
                                    }
                                    else if (result <= (int) getFactoryPresets().size())
                                    {
                                        const auto& preset = getFactoryPresets()[(size_t) (result - 1)];
                                        apply (preset.values, preset.name);
                                    }
                                    else
                                    {
                                        return;
                                    }

                                    // Shared by all three ways of loading; the paths that load
                                    // nothing have returned earlier.
                                    safe->showStatus (sequences ? "SEQUENCE  |  " + tesk::capitals (p.names().sequenceName) + "  |  THE KIT STAYS  |  UNDO BRINGS BACK WHAT YOU HAD"
                                                                : "KIT  |  " + tesk::capitals (p.names().kitName) + "  |  THE BEAT STAYS  |  UNDO BRINGS BACK WHAT YOU HAD");
                                });
}

void TeskKaldroEditor::saveHalf (bool sequences)
{
    // A kit or sequence without a name of its own is offered under the preset's name.
    const auto held = sequences ? model.names().sequenceName : model.names().kitName;
    askToSave (sequences ? userFolders.sequences : userFolders.kits, held.isNotEmpty() ? held : model.names().presetName,
               sequences ? "Save this sequence" : "Save this kit", sequences ? "kaldroseq" : "kaldrokit",
               [this, sequences] (const juce::File& file)
               {
                   // The file carries its own name; the names on screen stay as they are.
                   const auto name = file.getFileNameWithoutExtension();
                   const auto written = model.writeStateFile (file, name, sequences ? "SEQUENCE" : "KIT");
                   showStatus (written.failed() ? notSaved (name, written)
                                                : "SAVED  |  " + tesk::capitals (name) + (sequences ? "  |  MY SEQUENCES" : "  |  MY KITS"));
               });
}

//==============================================================================
void TeskKaldroEditor::askToSave (const juce::File& folder, const juce::String& name, const juce::String& title,
                                  const juce::String& extension, std::function<void (const juce::File&)> write)
{
    // Made if absent, so that the proposed file lies in a folder that exists.
    folder.createDirectory();
    const auto proposed = folder.getChildFile (legalFileName (name) + "." + extension);

    askSaveFile (title, proposed, "*." + extension,
                 [safe = juce::Component::SafePointer<TeskKaldroEditor> (this), extension, write] (const juce::File& chosen)
                 {
                     // An empty file means nothing was chosen. The write callback runs only past
                     // this check, since it may hold a bare editor pointer.
                     if (safe == nullptr || chosen == juce::File())
                         return;

                     // The extension is forced after the dialog, so only here is it known what would be replaced.
                     const auto file = chosen.withFileExtension (extension);
                     // Choosing "kick.wav" for a preset gives "kick.kaldro", which may exist
                     // although it is not the name that was chosen; if it does not, there is
                     // nothing to ask.
                     if (! file.existsAsFile())
                         return write (file);

                     safe->askReplace (file, [safe, file, write] (bool replace)
                     {
                         // This answer can also come late, so the editor is checked once more
                         // before writing.
                         if (safe != nullptr && replace)
                             write (file);
                     });
                 });
}
