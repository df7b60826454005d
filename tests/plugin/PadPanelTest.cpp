// The pad panel: keys, menus, templates, the pad surface under a real mouse, and closing.

#include "PadTestFixture.h"
#include "ScreenMouse.h"

#include "ui/PadPanel.h"

using namespace tesk::test;
using tesk::pad::Panel;
using tesk::test::ScreenMouse;

namespace
{
    using tesk::test::findButton;

    juce::Slider* sizeSliderOf (juce::Component& panel) { return tesk::test::findChild<juce::Slider> (panel); }

    // One menu row copied out by value, so a list of rows stays usable after the menu it came from
    // has gone. Comparing plain values also spares each test from walking a PopupMenu iterator.
    struct MenuItem
    {
        // 0 on rows that can't be picked, such as headers, separators and submenu titles. The
        // tests filter on this, and a pick of 0 means the menu was dismissed.
        int id;
        juce::String text;
        bool ticked, header, separator;
        juce::String parent;    // the submenu it lies in, empty at the top
    };

    // Walks the menu depth first: a submenu's own row comes out first, then its contents, then the
    // rows after it. So indices like items[3] count rows in the order they are read on screen. The
    // parent is the title of the nearest submenu only, not a whole path.
    void flatten (const juce::PopupMenu& menu, std::vector<MenuItem>& out, const juce::String& parent = {})
    {
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            out.push_back ({ item.itemID, item.text, item.isTicked, item.isSectionHeader, item.isSeparator, parent });

            if (item.subMenu != nullptr)
                flatten (*item.subMenu, out, item.text);
        }
    }

    std::vector<MenuItem> itemsOf (const juce::PopupMenu& menu)
    {
        std::vector<MenuItem> out;
        flatten (menu, out);
        return out;
    }

    // Finds the first row that matches both text and parent; the parent matters because a user
    // template's name appears once to apply it and again under the delete submenu. The result
    // points into `items`, so a temporary list may be passed only when the pointer is used within
    // the same expression, as in itemNamed (itemsOf (menu.items), "NOTHING")->id. With no match it
    // returns nullptr.
    const MenuItem* itemNamed (const std::vector<MenuItem>& items, const juce::String& text, const juce::String& parent = {})
    {
        for (const auto& i : items)
            if (i.text == text && i.parent == parent && ! i.header)
                return &i;

        return nullptr;
    }

    // A file that doesn't exist reads as an empty string here, the same as an empty one.
    juce::String fileText (const juce::File& f) { return f.loadFileAsString(); }
}

//==============================================================================
/** A panel on the stand-in processor's pad engine, at the editor's size, recording its calls. */
class PadPanelTest : public PadFixture
{
protected:
    // The engine has to exist first, because makePanel() dereferences it.
    PadPanelTest()
    {
        tesk::test::ignoreXErrors();    // the save dialog opens a window of its own
        makeEngine();
        makePanel();
    }

    // The mouse was built on the panel, so it goes first. Both go before the base fixture's
    // members, which include the engine the panel works on.
    ~PadPanelTest() override
    {
        mouse.reset();
        panel.reset();
    }

    // Can be called again in the middle of a test: it drops the mouse tied to the old panel, and
    // onScreen() then builds one for the new panel. The callbacks write only to fixture members,
    // which outlive the panel. `learnAxes`, `statuses` and `closes` are not cleared here, so
    // earlier records carry over to the new panel.
    void makePanel (tesk::pad::Style style = {})
    {
        mouse.reset();
        panel = std::make_unique<Panel> (*engine, std::move (style),
            [this] (std::vector<int> axes, const juce::String& title, juce::Component* at)
            {
                learnAxes = axes;
                learnTitle = title;
                learnAt = at;
            },
            [this] (const juce::String& text) { statuses.add (text); });
        panel->setBounds (0, 0, 700, 300);
        panel->onClose = [this] { ++closes; };
    }

    /** Engine and panel again, on the instrument's setup changed by `change`. */
    void remakeWith (const std::function<void (tesk::pad::Engine::Setup&)>& change)
    {
        auto setup = tesk::pad::makeSetup (proc.apvts, templatesFile());
        change (setup);
        // The old panel has to go before the engine under it is replaced below.
        mouse.reset();
        panel.reset();
        // The new engine is fully built before the assignment destroys the old one, so for a
        // moment both are attached to proc.apvts.
        engine = std::make_unique<tesk::pad::Engine> (proc.apvts, std::move (setup), clock);
        makePanel();
    }

    // Built on first use, so tests that only call the panel's methods never create a mouse. Keep
    // the reference no longer than the current panel: makePanel() and remakeWith() destroy the
    // mouse behind it.
    ScreenMouse& onScreen()
    {
        if (mouse == nullptr)
            mouse = std::make_unique<ScreenMouse> (*panel);

        return *mouse;
    }

    // With `prefix` set, only the start of the label has to match. The target keys need this,
    // since their label is a letter, three spaces and then the name of whatever parameter is
    // chosen.
    juce::Button& key (const juce::String& text, bool prefix = false)
    {
        return tesk::test::buttonNamed (*panel, text, prefix);
    }

    void clickKey (const juce::String& text) { onScreen().click (key (text)); }

    /** A point of the pad in panel pixels, (u, v) in 0..1 of the inner area, v upwards. */
    juce::Point<float> padPoint (float u, float v)
    {
        // The 8 pixel margin matches the rim where the pad pins its values. At the default size
        // the inner area is x 226 to 542 and y 50 to 280, so padPoint (0.25, 0.25) is 226 + 79 =
        // 305 across and 280 - 57.5 = 222.5 down.
        const auto p = panel->getPadArea().toFloat().reduced (8.0f);
        return { p.getX() + u * p.getWidth(), p.getBottom() - v * p.getHeight() };
    }

    // Reads the stored setting itself, not the engine's view of it. A property that is missing and
    // one that is empty both come back as "".
    juce::String prop (const char* name) { return padTree().getProperty (name).toString(); }

    std::unique_ptr<Panel> panel;
    std::unique_ptr<ScreenMouse> mouse;
    juce::StringArray statuses;
    std::vector<int> learnAxes;
    juce::String learnTitle;
    juce::Component* learnAt = nullptr;
    int closes = 0;
};

//==============================================================================
TEST_F (PadPanelTest, LaysOutTheEditorsPanel)
{
    // The labels are those of the default state, so this also relies on the pad being on, in AXES,
    // with a rate of one bar. Keys in the lower left rows are 2 pixels apart: 13 + 47 + 2 = 62,
    // and the two wide keys end at 111 + 96 = 207, level with RESET at 160 + 47.
    const std::pair<const char*, juce::Rectangle<int>> keys[] = {
        { "CLOSE", { 624, 13, 64, 22 } },
        { "ON", { 13, 164, 47, 22 } }, { "AXES", { 62, 164, 47, 22 } },
        { "HOLD", { 111, 164, 47, 22 } }, { "RESET", { 160, 164, 47, 22 } },
        { "TEMPLATES", { 13, 190, 96, 22 } }, { "RANDOM", { 111, 190, 96, 22 } },
        { "DRIVE", { 560, 42, 128, 30 } }, { "CIRCLE", { 560, 78, 128, 24 } }, { "1 BAR", { 560, 106, 128, 24 } },
    };

    for (const auto& [text, bounds] : keys)
        EXPECT_EQ (key (text).getBounds(), bounds) << text;

    // Slot order in AXES. In CORNERS the same four slots are lettered W, X, Y, Z, which is why the
    // W key is looked for in the top row further down.
    const char* const letters[4] = { "X   ", "Y   ", "Z   ", "W   " };

    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (key (letters[i], true).getBounds(), juce::Rectangle<int> (12, 44 + 28 * i, 196, 24));

    EXPECT_EQ (sizeSliderOf (*panel)->getBounds(), juce::Rectangle<int> (560, 152, 128, 22));
    EXPECT_EQ (panel->getPadArea(), juce::Rectangle<int> (218, 42, 332, 246));

    // CORNERS: the direction keys take the right of each target row.
    clickKey ("AXES");
    // The target key shrinks from 196 to 168 pixels. It now ends at 180, and the direction key
    // from 183 to 208 ends where the wide key did.
    EXPECT_EQ (key ("W   ", true).getBounds(), juce::Rectangle<int> (12, 44, 168, 24));
    int plus = 0;

    for (auto* c : panel->getChildren())
    {
        // The visibility check keeps out direction keys that exist but aren't shown. Counting
        // `plus` up only on a match makes the expected row follow the order of the children: 44,
        // 72, 100, 128.
        if (auto* b = dynamic_cast<juce::Button*> (c); b != nullptr && b->getButtonText() == "+" && b->isVisible())
        {
            EXPECT_EQ (b->getBounds(), juce::Rectangle<int> (183, 44 + 28 * plus, 25, 24));
            ++plus;
        }
    }

    EXPECT_EQ (plus, 4);
}

TEST_F (PadPanelTest, WithoutRandomTheTemplatesKeyTakesTheRow)
{
    remakeWith ([] (auto& setup) { setup.offerRandom = false; });

    // 194 is the width of both keys and the gap between them: 96 + 2 + 96.
    EXPECT_EQ (key ("TEMPLATES").getBounds(), juce::Rectangle<int> (13, 190, 194, 22));
    EXPECT_FALSE (key ("RANDOM").isVisible());
}

TEST_F (PadPanelTest, KeysShowTheEnginesSettings)
{
    // Names come from the parameters, in capitals; a slot without a target shows "-".
    engine->set ("t1", "noSuchParameter");
    // Setting a value on the engine doesn't relabel the keys by itself; they are read again in
    // refresh() or on the panel's timer tick.
    panel->refresh();

    EXPECT_EQ (key ("X   ", true).getButtonText(), "X   " + param ("kickDecay").getName (40).toUpperCase());
    EXPECT_EQ (key ("Y   ", true).getButtonText(), "Y   -");
    EXPECT_EQ (key ("X   ", true).getTooltip(), "What X moves (click to choose; MIDI LEARN is in the same menu)");
    EXPECT_TRUE (key ("ON").getToggleState());
    EXPECT_FALSE (key ("HOLD").getToggleState());
    // The comparison is exact on purpose: 0.7f widened to double differs slightly from 0.7, so
    // this holds only if the slider keeps the engine's float without rounding it to a step.
    EXPECT_EQ (sizeSliderOf (*panel)->getValue(), 0.7f);

    // Out-of-range drive settings show their clamped names.
    engine->set ("shape", 9);
    // Both choices have indices 0 to 5, so shape 9 shows the last name and rate -3 the first,
    // "1/4".
    engine->set ("rate", -3);
    engine->set ("hold", true);
    engine->set ("size", 0.25);
    panel->refresh();
    EXPECT_NE (findButton (*panel, "DRIFT"), nullptr);
    EXPECT_NE (findButton (*panel, "1/4"), nullptr);
    EXPECT_TRUE (key ("HOLD").getToggleState());
    EXPECT_DOUBLE_EQ (sizeSliderOf (*panel)->getValue(), 0.25);
    EXPECT_EQ (prop ("size"), "0.25");  // refreshing the slider wrote nothing back
}

TEST_F (PadPanelTest, ModeAndOnKeysWriteThroughTheEngineAndUndoShowsWithinATick)
{
    // Both clicks below fall into this one transaction, so the single undo() takes back the mode
    // and the ON state together.
    proc.undo.beginNewTransaction();
    clickKey ("AXES");
    EXPECT_EQ (key ("W   ", true).getButtonText().substring (0, 4), "W   ");
    EXPECT_TRUE (engine->isCorners());
    EXPECT_EQ (prop ("template"), "THE HAMMER");    // the mode keeps the template name

    clickKey ("ON");
    EXPECT_FALSE (engine->isOn());
    EXPECT_TRUE (key ("OFF").isVisible());
    EXPECT_FALSE (key ("OFF").getToggleState());

    proc.undo.undo();
    // The undo changes the settings behind the panel's back. Calling the timer by hand stands for
    // the next tick, with no waiting in the test.
    panel->timerCallback();
    EXPECT_NE (findButton (*panel, "AXES"), nullptr);
    EXPECT_NE (findButton (*panel, "ON"), nullptr);
    EXPECT_NE (findButton (*panel, "X   ", true), nullptr);
}

// The template is one for CORNERS, so applying it also brings up the direction keys that the test
// clicks.
TEST_F (PadPanelTest, CornerKeyFlipsOnlyItsCornerAndForgetsTheTemplate)
{
    engine->applyTemplate (tesk::pad::padTemplates()[11], false);  // DARK FORGE: down, down, down, up
    panel->refresh();

    std::vector<juce::Button*> corners;

    // Only labels that are exactly "+" or "-" count; a target key without a target reads "Y   -"
    // and is passed over. The order of the children gives the corner index, so corners[3] is the
    // one that starts as up.
    for (auto* c : panel->getChildren())
        if (auto* b = dynamic_cast<juce::Button*> (c); b != nullptr && (b->getButtonText() == "+" || b->getButtonText() == "-"))
            corners.push_back (b);

    ASSERT_EQ (corners.size(), 4u);
    onScreen().click (*corners[3]);
    EXPECT_TRUE (engine->cornerDown (3));
    // A corner that was already down must stay so: the click flips one direction and leaves the
    // others.
    EXPECT_TRUE (engine->cornerDown (0));
    EXPECT_EQ (corners[3]->getButtonText(), "-");
    EXPECT_EQ (prop ("template"), "");
}

TEST_F (PadPanelTest, ResetStopsDriveAndCentresTheDot)
{
    // Every value RESET has to bring back starts away from its resting place, apart from Y. X goes
    // from 0.9 to 0.5, while Z and W go to 0, because their rest is the bottom of the range and
    // not the middle.
    engine->setDrive (true);
    setAxis (0, 0.9f);
    setAxis (2, 0.7f);
    setAxis (3, 0.4f);
    panel->refresh();

    clickKey ("RESET");
    EXPECT_FALSE (engine->isDriveOn());
    EXPECT_FLOAT_EQ (axis (0), 0.5f);
    EXPECT_FLOAT_EQ (axis (1), 0.5f);
    EXPECT_FLOAT_EQ (axis (2), 0.0f);
    EXPECT_FLOAT_EQ (axis (3), 0.0f);
    EXPECT_EQ (statuses.strings.getLast(), "PAD  |  RESET  |  THE DOT IN THE MIDDLE, Z / W AT 0, DRIVE OFF");
    EXPECT_EQ (key ("DRIVE").getToggleState(), false);
    EXPECT_EQ (prop ("t0"), "kickDecay");   // targets stay
}

// The picks are random, so the test checks rules that hold for any outcome: four valid and
// distinct targets, the other mode's slots untouched, the template name cleared, and a message
// that lists the names in slot order.
TEST_F (PadPanelTest, RandomPicksFourDifferentTargetsOfTheMode)
{
    for (const bool corners : { false, true })
    {
        engine->set ("corners", corners);
        // Set away from the default, so that a RANDOM press in AXES that touched the directions
        // would show.
        engine->set ("d0", true);
        panel->refresh();
        statuses.clear();
        // A ValueTree is a shared reference. Without createCopy(), `before` would change along
        // with the settings and the comparison below would always hold.
        const auto before = padTree().createCopy();

        clickKey ("RANDOM");

        const char* slot = corners ? "c" : "t";
        const char* other = corners ? "t" : "c";
        juce::StringArray ids, names;

        for (int i = 0; i < 4; ++i)
        {
            const auto id = prop ((slot + juce::String (i)).toRawUTF8());
            EXPECT_NE (engine->target (i), -1) << id;
            // Duplicates are dropped here, so a size of 4 after the loop proves that the four
            // targets differ.
            ids.addIfNotAlreadyThere (id);
            names.add (param (id).getName (40).toUpperCase());
            EXPECT_EQ (padTree().getProperty (other + juce::String (i)), before.getProperty (other + juce::String (i)));
        }

        EXPECT_EQ (ids.size(), 4);
        EXPECT_EQ (prop ("template"), "");
        EXPECT_EQ (statuses.strings.getLast(), "PAD  |  RANDOM  |  " + names.joinIntoString (" / "));

        if (! corners)
        {
            EXPECT_TRUE (engine->cornerDown (0));  // AXES leaves the directions alone
        }
    }
}

TEST_F (PadPanelTest, SizeSliderWritesWithinItsRange)
{
    auto* slider = sizeSliderOf (*panel);
    // A synchronous notification makes the slider's callback run inside setValue(), so the engine
    // can be read on the next line.
    slider->setValue (0.42, juce::sendNotificationSync);
    EXPECT_NEAR (engine->driveSize(), 0.42f, 1e-6);

    // Even a value forced past the range lands inside it.
    slider->setRange (0.0, 2.0, 0.0);
    // The slider's own range was widened just above, so it no longer limits the value and the
    // engine's limits are what is tested: 1.7 lands on 1.0 and 0.01 on 0.1.
    slider->setValue (1.7, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (engine->driveSize(), 1.0f);
    slider->setValue (0.01, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (engine->driveSize(), 0.1f);
}

//==============================================================================
TEST_F (PadPanelTest, ChoicePopUpTicksTheCurrentAndStoresThePick)
{
    engine->set ("rate", 3);
    // The menu is returned as data with a pick() function, so a test can choose a row without
    // opening a pop-up window.
    auto menu = panel->choiceMenu ("ONE TURN TAKES", engine->driveRate(), 6, tesk::pad::driveRateName,
                                   [this] (int pick) { engine->set ("rate", pick); });
    const auto items = itemsOf (menu.items);

    ASSERT_EQ (items.size(), 7u);
    EXPECT_TRUE (items[0].header);
    EXPECT_EQ (items[0].text, "ONE TURN TAKES");

    for (int i = 0; i < 6; ++i)
    {
        // Row ids are the choice index plus one, which leaves 0 free for a dismissed menu. So pick
        // (2) further down stores index 1, the rate shown as "1/2".
        EXPECT_EQ (items[(size_t) i + 1].id, i + 1);
        EXPECT_EQ (items[(size_t) i + 1].text, tesk::pad::driveRateName (i));
        EXPECT_EQ (items[(size_t) i + 1].ticked, i == 3);
    }

    menu.pick (0);  // dismissed
    EXPECT_EQ (engine->driveRate(), 3);
    menu.pick (2);
    EXPECT_EQ (engine->driveRate(), 1);
    EXPECT_NE (findButton (*panel, "1/2"), nullptr);   // refreshed after the pick
}

TEST_F (PadPanelTest, TargetMenuListsSectionsAndStoresThePick)
{
    // Slot 2 is Z in AXES. The fixed rows come first, in the order header, learn, NOTHING,
    // separator, and the target sections follow.
    auto items = itemsOf (panel->targetMenu (2).items);

    EXPECT_TRUE (items[0].header);
    EXPECT_EQ (items[0].text, "Z (scroll, Alt-drag)");
    EXPECT_EQ (items[1].text, "MIDI LEARN Z  -  right-click the pad for all four");
    EXPECT_EQ (items[2].text, "NOTHING");
    EXPECT_FALSE (items[2].ticked);
    EXPECT_TRUE (items[3].separator);

    juce::StringArray sections;

    // A section is a submenu title: at the top level, with id 0, and neither a header nor a
    // separator. Both extra conditions are needed, since those rows have id 0 too.
    for (const auto& i : items)
        if (i.parent.isEmpty() && i.id == 0 && ! i.header && ! i.separator)
            sections.add (i.text);

    EXPECT_EQ (sections.joinIntoString (","),
               "THE PATTERN,KICK,SNARE,CLAP,RIM,TOM,CLOSED HAT,OPEN HAT,METAL,THE BELLOWS");

    const auto* drive = itemNamed (items, param ("kickDrive").getName (40).toUpperCase(), "KICK");
    ASSERT_NE (drive, nullptr);
    EXPECT_TRUE (drive->ticked);    // THE HAMMER's Z

    // Pick HEAT for Z.
    const auto* heat = itemNamed (items, param ("heat").getName (40).toUpperCase(), "THE BELLOWS");
    ASSERT_NE (heat, nullptr);
    // A fresh menu is built for the pick, though the id came from an earlier one. This works
    // because the same slot in the same mode gives its rows the same ids.
    panel->targetMenu (2).pick (heat->id);
    EXPECT_EQ (prop ("t2"), "heat");
    EXPECT_EQ (prop ("template"), "");

    // NOTHING empties the slot.
    auto menu = panel->targetMenu (2);
    menu.pick (itemNamed (itemsOf (menu.items), "NOTHING")->id);
    EXPECT_EQ (prop ("t2"), "");
    EXPECT_EQ (key ("Z   ", true).getButtonText(), "Z   -");
    EXPECT_TRUE (itemNamed (itemsOf (panel->targetMenu (2).items), "NOTHING")->ticked);
}

TEST_F (PadPanelTest, TargetMenuLearnsInAxesAndNamesCornersInCorners)
{
    auto menu = panel->targetMenu (3);
    // Row 1 is the learn row, which exists only in AXES. In CORNERS, NOTHING moves up into its
    // place, as checked below.
    menu.pick (itemsOf (menu.items)[1].id);
    EXPECT_EQ (learnAxes, std::vector<int> { 3 });
    EXPECT_EQ (learnTitle, "PAD W");
    EXPECT_EQ (learnAt, &key ("W   ", true));

    engine->set ("corners", true);
    const auto items = itemsOf (panel->targetMenu (2).items);
    EXPECT_EQ (items[0].text, "CORNER Y");
    EXPECT_EQ (items[1].text, "NOTHING");

    // A pick made after the mode changed goes to the slot of the new mode.
    auto picked = panel->targetMenu (0);
    engine->set ("corners", false);
    // The menu was opened for CORNERS but the pick clears t0, the AXES slot: the mode is looked up
    // at the time of the pick and not when the menu is built.
    picked.pick (itemNamed (itemsOf (picked.items), "NOTHING")->id);
    EXPECT_EQ (prop ("t0"), "");
}

TEST_F (PadPanelTest, TargetMenuWithoutGroupsIsOneFlatList)
{
    remakeWith ([] (auto& setup) { setup.groupOf = nullptr; });

    const auto items = itemsOf (panel->targetMenu (0).items);
    int targets = 0;

    for (const auto& i : items)
    {
        EXPECT_TRUE (i.parent.isEmpty());
        // Targets use ids 1 to 70. If ids in that range were skipped or repeated, or another row
        // strayed into it, the total would move away from 70.
        targets += i.id >= 1 && i.id <= 70 ? 1 : 0;
    }

    EXPECT_EQ (targets, 70);
}

// A real pop-up can still be open when the panel closes, so its answer may arrive late. Each pick
// here would change a setting if it went through; choice.pick (6), for one, would store shape 5.
// The three checks at the end show that none did.
TEST_F (PadPanelTest, MenuPicksDoNothingOnceThePanelIsGone)
{
    auto target = panel->targetMenu (0);
    auto choice = panel->choiceMenu ("DRIVE SHAPE", 0, 6, tesk::pad::driveShapeName,
                                     [this] (int p) { engine->set ("shape", p); });
    auto templates = panel->templatesMenu();
    panel.reset();

    target.pick (itemNamed (itemsOf (target.items), "NOTHING")->id);
    choice.pick (6);
    templates.pick (12);

    EXPECT_EQ (prop ("t0"), "kickDecay");
    EXPECT_EQ (engine->driveShape(), 0);
    EXPECT_EQ (prop ("template"), "THE HAMMER");
}

//==============================================================================
TEST_F (PadPanelTest, TemplatesMenuWithoutUserFile)
{
    const auto items = itemsOf (panel->templatesMenu().items);
    // One header, twelve built-in templates, a separator and the save row make 15. With no user
    // templates there is no delete submenu.
    ASSERT_EQ (items.size(), 15u);
    EXPECT_TRUE (items[0].header);
    EXPECT_EQ (items[0].text, "PAD TEMPLATES");
    EXPECT_EQ (items[1].text, "THE HAMMER");
    EXPECT_TRUE (items[1].ticked);
    EXPECT_EQ (items[10].text, "SHORT AND LONG   (CORNERS)");
    EXPECT_TRUE (items[13].separator);
    EXPECT_EQ (items[14].text, "SAVE THIS PAD AS A TEMPLATE...");
}

TEST_F (PadPanelTest, ApplyingATemplateIsOneUndoStep)
{
    // Applying another template before the new transaction gives the undo a known state to return
    // to. If the pick were split into several steps, one undo() would leave the name and the
    // targets from different templates.
    engine->applyTemplate (tesk::pad::padTemplates()[6], false);
    proc.undo.beginNewTransaction();

    auto menu = panel->templatesMenu();
    menu.pick (itemNamed (itemsOf (menu.items), "THE ANVIL")->id);

    EXPECT_EQ (statuses.strings.getLast(), "PAD  |  THE ANVIL");
    EXPECT_EQ (prop ("t0"), "snareTune");
    EXPECT_TRUE (itemNamed (itemsOf (panel->templatesMenu().items), "THE ANVIL")->ticked);

    proc.undo.undo();
    EXPECT_EQ (prop ("template"), "THE FIRE");
    EXPECT_EQ (prop ("t0"), "heat");
}

TEST_F (PadPanelTest, SavingReplacesByNameAndDeletingKeepsTheShownName)
{
    // The first argument is the dialog's result: 1 for save and 0 for cancel. Calling the handler
    // directly skips the window, which has a test of its own.
    panel->templateNameChosen (1, "MY PAD");
    EXPECT_EQ (statuses.strings.getLast(), "PAD  |  SAVED AS MY PAD");
    EXPECT_EQ (prop ("template"), "MY PAD");

    engine->set ("corners", true);
    panel->templateNameChosen (1, "  other ");
    // Names are trimmed and put in capitals before they are compared, so this matches the first
    // save. The mode was changed in between, so `corners` being true in the stored entry proves
    // that the new contents were kept.
    panel->templateNameChosen (1, "  my pad ");     // the same name: replaced, now last

    auto list = engine->userTemplates();
    ASSERT_EQ (list.size(), 2u);
    EXPECT_EQ (list[0].name, "OTHER");
    EXPECT_EQ (list[1].name, "MY PAD");
    EXPECT_TRUE (list[1].corners);

    // A blank name, CANCEL or Escape: no file access, no message.
    const auto before = fileText (templatesFile());
    const int said = statuses.size();
    panel->templateNameChosen (1, "   ");
    panel->templateNameChosen (0, "NEW ONE");
    EXPECT_EQ (fileText (templatesFile()), before);
    EXPECT_EQ (statuses.size(), said);

    const auto items = itemsOf (panel->templatesMenu().items);
    const auto* mine = itemNamed (items, "MY PAD");
    ASSERT_NE (mine, nullptr);
    EXPECT_TRUE (mine->ticked);

    auto menu = panel->templatesMenu();
    // The parent picks out the delete row; without it the lookup would find the row that applies
    // the template. Deleting removes the entry from the file but leaves the pad's settings and
    // shown name alone.
    menu.pick (itemNamed (itemsOf (menu.items), "MY PAD", "DELETE ONE OF YOURS")->id);
    EXPECT_EQ (statuses.strings.getLast(), "PAD  |  TEMPLATE DELETED");
    ASSERT_EQ (engine->userTemplates().size(), 1u);
    EXPECT_EQ (engine->userTemplates()[0].name, "OTHER");
    EXPECT_EQ (prop ("template"), "MY PAD");
}

TEST_F (PadPanelTest, ADamagedTemplatesFileIsReportedNotOverwritten)
{
    // create() also makes the folders above the file if they are missing.
    templatesFile().create();
    templatesFile().replaceWithText ("<PADTEMPLATES><TEMPLATE name=");

    panel->templateNameChosen (1, "MINE");
    EXPECT_TRUE (statuses.strings.getLast().startsWith ("PAD  |  THE TEMPLATES FILE IS DAMAGED"));
    EXPECT_EQ (fileText (templatesFile()), "<PADTEMPLATES><TEMPLATE name=");
    // A save that failed must not rename the pad, or the key would show a template that isn't
    // stored anywhere.
    EXPECT_NE (prop ("template"), "MINE");
}

TEST_F (PadPanelTest, ThousandsOfUserTemplatesKeepApplyAndDeleteApart)
{
    std::vector<tesk::pad::Template> list;

    for (int i = 0; i < 1500; ++i)
    {
        tesk::pad::Template t;
        t.name = "U" + juce::String (i);
        // Neighbouring entries have different targets, so applying the wrong neighbour would show:
        // U1499 is odd and gets "press", while U1498 gets "heat".
        t.t[0] = i % 2 == 0 ? "heat" : "press";
        list.push_back (t);
    }

    ASSERT_TRUE (engine->writeUserTemplates (list).wasOk());

    auto menu = panel->templatesMenu();
    const auto items = itemsOf (menu.items);
    std::set<int> ids;

    for (const auto& i : items)
    {
        // Rows that can't be picked share the id 0 and are left out. All the others, 1500 to apply
        // and 1500 to delete among them, need ids of their own, so the ranges must not run into
        // each other however long the list gets.
        if (i.id != 0)
        {
            EXPECT_TRUE (ids.insert (i.id).second) << "id " << i.id << " twice";
        }
    }

    // Applying the last one applies exactly it, and deleting the first deletes exactly it.
    menu.pick (itemNamed (items, "U1499")->id);
    EXPECT_EQ (prop ("template"), "U1499");
    EXPECT_EQ (prop ("t0"), "press");
    // Still 1500: the apply id must not have been taken for a delete.
    EXPECT_EQ (engine->userTemplates().size(), 1500u);

    menu.pick (itemNamed (items, "U0", "DELETE ONE OF YOURS")->id);
    const auto after = engine->userTemplates();
    ASSERT_EQ (after.size(), 1499u);
    EXPECT_EQ (after.front().name, "U1");
    EXPECT_EQ (after.back().name, "U1499");

    // The menu was built before the deletion, and its save row still works. Its id also has to
    // stay clear of the long lists of template ids.
    menu.pick (itemNamed (items, "SAVE THIS PAD AS A TEMPLATE...")->id);
    auto* dialog = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (dialog, nullptr);
    dialog->exitModalState (0);
    // JUCE delivers the end of a modal state through the message loop, so the dialog's callback
    // has to run here, before the fixture is taken down.
    tesk::test::drainMessages();
}

TEST_F (PadPanelTest, SaveDialogAsksForANameAndSavesOnSave)
{
    // The dialog doesn't block: the call returns with the window open, and the test then finds it
    // as the current modal component.
    panel->askTemplateName();
    auto* dialog = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "SAVE THE PAD");
    EXPECT_EQ (dialog->getTextEditorContents ("name"), "MY PAD");

    dialog->getTextEditor ("name")->setText ("kick sweep");
    dialog->exitModalState (1);
    tesk::test::drainMessages();

    EXPECT_EQ (statuses.strings.getLast(), "PAD  |  SAVED AS KICK SWEEP");
    ASSERT_EQ (engine->userTemplates().size(), 1u);
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);

    // Closed while the dialog is open: the answer is ignored.
    panel->askTemplateName();
    dialog = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (dialog, nullptr);
    // Only the panel goes; the dialog stays open and is answered with 1, a save. The count staying
    // at 1 shows that the answer was dropped.
    panel.reset();
    dialog->exitModalState (1);
    tesk::test::drainMessages();
    EXPECT_EQ (engine->userTemplates().size(), 1u);
}

//==============================================================================
TEST_F (PadPanelTest, DraggingTheDotMovesXAndYInsideOneGestureEach)
{
    auto& m = onScreen();
    // Parameter indices, because the gesture log counts by index.
    const int padX = indexOf ("padX"), padY = indexOf ("padY"), padZ = indexOf ("padZ"), padW = indexOf ("padW");

    m.move (padPoint (0.25f, 0.25f));
    m.down (padPoint (0.25f, 0.25f));
    EXPECT_TRUE (engine->isHeld());
    EXPECT_NEAR (axis (0), 0.25f, 0.01f);
    EXPECT_NEAR (axis (1), 0.25f, 0.01f);

    for (const float u : { 0.4f, 0.6f, 0.8f })
    {
        // The dot moves along the falling diagonal, through (0.4, 0.6) and (0.6, 0.4) to (0.8,
        // 0.2), so a swap of X and Y would show in the checks below.
        m.move (padPoint (u, 1.0f - u));
        tick();
    }

    EXPECT_NEAR (axis (0), 0.8f, 0.01f);
    EXPECT_NEAR (axis (1), 0.2f, 0.01f);
    EXPECT_NEAR (norm ("kickDecay"), 0.8f, 0.01f);  // X's target follows on the engine's tick

    // All four axes have a gesture open while the dot is held, not only the two that move. A count
    // of exactly one shows that the repeated moves didn't open it again.
    for (const int p : { padX, padY, padZ, padW })
        EXPECT_EQ (log.open.count (p), 1u) << p;

    EXPECT_EQ (log.writesOutsideGesture, 0);

    m.up (padPoint (0.8f, 0.2f));
    EXPECT_FALSE (engine->isHeld());
    EXPECT_TRUE (log.open.empty());
    EXPECT_TRUE (log.clean());
    EXPECT_EQ (log.begins, log.ends);

    // HOLD off, DRIVE off: the dot and the targets spring back.
    EXPECT_FLOAT_EQ (axis (0), 0.5f);
    EXPECT_FLOAT_EQ (axis (1), 0.5f);
}

TEST_F (PadPanelTest, ThePadsEdgesPinTheValues)
{
    auto& m = onScreen();
    // HOLD keeps the values after the button comes up; without it each click would spring back to
    // 0.5 before it could be read.
    engine->set ("hold", true);
    const auto p = panel->getPadArea().toFloat();

    struct Case { juce::Point<float> at; int axisIndex; float value; };
    // Each point is 3 pixels inside the surface, so it lies in the 8 pixel rim outside the inner
    // area. There the position is limited to exactly 0 or 1, which is why the check allows no
    // tolerance.
    const Case cases[] = {
        { { p.getX() + 3.0f, p.getCentreY() }, 0, 0.0f },
        { { p.getRight() - 3.0f, p.getCentreY() }, 0, 1.0f },
        { { p.getCentreX(), p.getBottom() - 3.0f }, 1, 0.0f },
        { { p.getCentreX(), p.getY() + 3.0f }, 1, 1.0f },
    };

    for (const auto& c : cases)
    {
        m.click (c.at);
        EXPECT_EQ (axis (c.axisIndex), c.value) << c.at.toString();
    }
}

TEST_F (PadPanelTest, AltDragMovesOnlyZInAxesButTheDotInCorners)
{
    auto& m = onScreen();
    engine->set ("hold", true);
    setAxis (2, 0.2f);
    const auto start = padPoint (0.5f, 0.1f);
    // Z and W drags are measured against the full surface height of 246 pixels and not the inner
    // 230. A quarter of it, 61.5 pixels down, takes W from 0.5 to 0.25; measured against 230 the
    // result would be about 0.233, outside the tolerance.
    const float height = (float) panel->getPadArea().getHeight();

    m.keys = juce::ModifierKeys::altModifier;
    m.move (start);
    m.down (start);
    // A full height upwards adds 1 to the starting 0.2, and the result is limited to 1. The
    // pointer leaves the surface on the way, and the drag still counts.
    m.move (start.translated (0.0f, -height));
    m.up (start.translated (0.0f, -height));
    EXPECT_FLOAT_EQ (axis (2), 1.0f);
    EXPECT_FLOAT_EQ (axis (0), 0.5f);
    EXPECT_FLOAT_EQ (axis (1), 0.5f);

    // Shift drags W down.
    m.keys = juce::ModifierKeys::shiftModifier;
    setAxis (3, 0.5f);
    m.down (start);
    m.move (start.translated (0.0f, height / 4.0f));
    m.up (start.translated (0.0f, height / 4.0f));
    EXPECT_NEAR (axis (3), 0.25f, 0.01f);
    const float w = axis (3);

    engine->set ("corners", true);
    m.keys = juce::ModifierKeys::altModifier;
    // In CORNERS the Alt key has no special meaning, so the same press moves the dot, and W keeps
    // the value it had.
    m.click (padPoint (0.75f, 0.75f));
    EXPECT_NEAR (axis (0), 0.75f, 0.01f);
    EXPECT_NEAR (axis (1), 0.75f, 0.01f);
    EXPECT_FLOAT_EQ (axis (3), w);
}

TEST_F (PadPanelTest, ReleaseKeepsWithHoldAndRecentresWithDrive)
{
    auto& m = onScreen();
    engine->set ("hold", true);
    m.down (padPoint (0.9f, 0.9f));
    tick();
    m.up (padPoint (0.9f, 0.9f));
    EXPECT_NEAR (axis (0), 0.9f, 0.01f);
    EXPECT_NEAR (norm ("kickDecay"), 0.9f, 0.01f);

    engine->set ("hold", false);
    engine->setDrive (true);
    m.down (padPoint (0.2f, 0.3f));
    tick();
    m.up (padPoint (0.2f, 0.3f));
    // With DRIVE running, the release point becomes the centre of its movement and the dot doesn't
    // spring back to the middle.
    EXPECT_NEAR (engine->driveCentre().x, 0.2f, 0.01f);
    EXPECT_NEAR (engine->driveCentre().y, 0.3f, 0.01f);
    EXPECT_FALSE (engine->isTouching());
    EXPECT_TRUE (log.open.empty());
}

TEST_F (PadPanelTest, PopUpClickAsksForLearnAndOffPressOnlyTalks)
{
    auto& m = onScreen();

    for (const bool on : { true, false })
    {
        engine->set ("on", on);
        learnAxes.clear();
        // The last argument makes this a pop-up click. It asks for MIDI learn whether the pad is
        // on or off, and must not count as a touch.
        m.click (padPoint (0.3f, 0.3f), true);
        EXPECT_EQ (learnAxes, (std::vector<int> { 0, 1, 2, 3 }));
        EXPECT_EQ (learnTitle, "THE PAD");
        EXPECT_EQ (learnAt, panel.get());
        EXPECT_FALSE (engine->isTouching());
    }

    // The loop above ended with the pad off, and this part depends on that. A plain press then
    // gives one message, with no movement and no gesture.
    statuses.clear();
    m.click (padPoint (0.9f, 0.9f));
    EXPECT_EQ (statuses, juce::StringArray ("PAD IS OFF  |  PRESS ON"));
    EXPECT_FLOAT_EQ (axis (0), 0.5f);
    EXPECT_EQ (log.begins, 0);
}

TEST_F (PadPanelTest, WheelMovesZOrWInAxesOnly)
{
    auto& m = onScreen();
    const auto centre = padPoint (0.5f, 0.5f);

    m.wheel (centre, 0.5f);
    // A wheel step counts half: 0.5 gives 0.25. Then -0.3 outweighs 0.1 and takes off 0.15,
    // leaving 0.1, and -4.0 would go far below zero and stops at 0.
    EXPECT_FLOAT_EQ (axis (2), 0.25f);
    m.wheel (centre, 0.1f, -0.3f);  // the larger of the two counts
    EXPECT_FLOAT_EQ (axis (2), 0.1f);
    m.wheel (centre, -4.0f);
    EXPECT_FLOAT_EQ (axis (2), 0.0f);

    m.keys = juce::ModifierKeys::shiftModifier;
    m.wheel (centre, 1.0f);
    EXPECT_FLOAT_EQ (axis (3), 0.5f);

    m.keys = {};
    // x = 100 is left of the surface, which starts at 218. This and the turn in CORNERS would each
    // raise Z to 0.5 if they counted.
    m.wheel ({ 100.0f, 250.0f }, 1.0f);     // outside the pad
    engine->set ("corners", true);
    m.wheel (centre, 1.0f);
    EXPECT_FLOAT_EQ (axis (2), 0.0f);
    // Wheel moves open no gestures at all, unlike drags.
    EXPECT_EQ (log.begins, 0);
}

// The return value tells JUCE whether the key was used. It has to be false when nothing would
// happen, so that the key can go on to other components.
TEST_F (PadPanelTest, EscapeAsksToCloseOnlyPlainAndOnlyWithAListener)
{
    EXPECT_TRUE (panel->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (closes, 1);
    EXPECT_FALSE (panel->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::commandModifier, 0)));
    EXPECT_FALSE (panel->keyPressed (juce::KeyPress ('x')));

    panel->onClose = nullptr;
    EXPECT_FALSE (panel->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (closes, 1);
}

TEST_F (PadPanelTest, ChangesMadeElsewhereReachTheKeysWithinOneTick)
{
    // As a host state or another writer changes the PAD settings, without the panel's keys.
    padTree().setProperty ("drive", true, nullptr);
    EXPECT_EQ (findButton (*panel, "DRIVE ON"), nullptr);
    panel->timerCallback();
    EXPECT_NE (findButton (*panel, "DRIVE ON"), nullptr);
}

//==============================================================================
TEST_F (PadPanelTest, ClosingWhileTheMouseHoldsThePadEndsEveryGesture)
{
    // Both ways a release can end are covered: springing back with DRIVE off, and a new centre
    // with DRIVE on. The panel's destructor has to do the ending in either case, since no mouse-up
    // will reach it.
    for (const bool drive : { false, true })
    {
        engine->setDrive (drive);
        // The previous round destroyed the panel, so each round starts with a new one on the same
        // engine.
        makePanel();
        auto& m = onScreen();
        m.down (padPoint (0.7f, 0.7f));
        m.move (padPoint (0.8f, 0.6f));
        tick();
        ASSERT_FALSE (log.open.empty());

        EXPECT_TRUE (engine->isHeld());

        // Esc asks; the owner deletes the panel with the button still down.
        EXPECT_TRUE (panel->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
        // The reverse of the usual order: the panel goes while its mouse still has the button
        // down.
        panel.reset();
        mouse.reset();

        EXPECT_TRUE (log.open.empty()) << "drive " << drive;
        EXPECT_TRUE (log.clean());
        EXPECT_FALSE (engine->isHeld());
        EXPECT_FALSE (engine->isTouching());

        // The engine is free again: its idle end and DRIVE are not stuck behind a held dot.
        tick (500.0);
        EXPECT_TRUE (log.open.empty());

        // The button comes up somewhere else, as the user lets go.
        juce::Component elsewhere;
        elsewhere.setSize (10, 10);
        ScreenMouse (elsewhere).up ({ 5.0f, 5.0f });
    }
}

TEST_F (PadPanelTest, APadWithoutInnerAreaWritesNoPosition)
{
    // Everything but the surface takes 300 - 246 = 54 pixels of height, so 64 leaves 10 and 70
    // leaves 16. With 8 pixels off at the top and bottom, the inner height is 0 in both cases, and
    // a position in it can't be worked out by dividing.
    for (const int height : { 64, 70 })   // pad surfaces 10 and 16 pixels high: no inner area
    {
        panel->setSize (700, height);
        auto& m = onScreen();
        const auto pad = panel->getPadArea();
        // The surface itself still exists and can be hit, so the click below does reach the pad.
        ASSERT_FALSE (pad.isEmpty());

        m.click (pad.getCentre().toFloat());
        m.wheel (pad.getCentre().toFloat(), 0.0f);
        EXPECT_FLOAT_EQ (axis (0), 0.5f);
        EXPECT_FLOAT_EQ (axis (1), 0.5f);
        EXPECT_EQ (log.begins, 0);
        EXPECT_FALSE (engine->isHeld());

        // Painting it divides by nothing either.
        const auto image = panel->createComponentSnapshot (panel->getLocalBounds());
        EXPECT_TRUE (image.isValid());
    }
}

// The dot's Z and W brackets stay on the pad's surface wherever the dot is: only the surface is
// painted again as the dot moves, so a bracket past its edge was cut off there.
TEST_F (PadPanelTest, TheDotsBracketsStayOnTheSurface)
{
    const auto pad = panel->getPadArea();
    // A 40 pixel band around the surface, cut to the panel. Keys lie in this band too, but they
    // look the same in both images and cancel out.
    const auto around = pad.expanded (40).getIntersection (panel->getLocalBounds());
    // Z and W at full, so that their brackets are drawn at their largest in the reference and in
    // every case that follows.
    setAxis (2, 1.0f);
    setAxis (3, 1.0f);
    setAxis (0, 0.5f);
    setAxis (1, 0.5f);
    const auto middle = panel->createComponentSnapshot (panel->getLocalBounds());

    struct Case { float u, v; };
    for (const auto& c : { Case { 1.0f, 0.5f }, Case { 0.0f, 0.5f }, Case { 0.5f, 1.0f }, Case { 0.5f, 0.0f },
                           Case { 1.0f, 1.0f }, Case { 0.0f, 0.0f } })
    {
        SCOPED_TRACE (juce::String (c.u) + ", " + juce::String (c.v));
        setAxis (0, c.u);
        setAxis (1, c.v);
        const auto image = panel->createComponentSnapshot (panel->getLocalBounds());
        int outside = 0;
        for (int y = around.getY(); y < around.getBottom(); ++y)
            for (int x = around.getX(); x < around.getRight(); ++x)
                if (! pad.contains (x, y) && image.getPixelAt (x, y) != middle.getPixelAt (x, y))
                    ++outside;
        EXPECT_EQ (outside, 0) << "pixels painted off the surface";
    }
}

TEST_F (PadPanelTest, CloseKeyOnlyAsksItsOwner)
{
    juce::Component::SafePointer<Panel> watch (panel.get());
    // The deletion is put off to the message loop, because deleting the panel inside the callback
    // would destroy the key while its click is still being handled.
    panel->onClose = [this] { juce::MessageManager::callAsync ([this] { mouse.reset(); panel.reset(); }); };

    clickKey ("CLOSE");
    // The click alone leaves the panel alive. The SafePointer turns null once the posted deletion
    // has run.
    EXPECT_NE (watch.getComponent(), nullptr);

    tesk::test::drainMessages();
    EXPECT_EQ (watch.getComponent(), nullptr);
}

TEST_F (PadPanelTest, StyleGivesFontAndFrame)
{
    tesk::pad::Style plain;
    EXPECT_EQ (plain.title, "PAD");
    // Without a font function of its own, a style gives the height that was asked for. The custom
    // one below has a floor of 14, so asking for 11 gives 14.
    EXPECT_FLOAT_EQ (plain.makeFont (11.0f).getHeight(), 11.0f);

    tesk::pad::Style style;
    style.title = "WXYZ";
    style.font = [] (float h) { return juce::Font (juce::jmax (14.0f, h)); };
    juce::String framed;
    juce::Rectangle<float> frameArea;
    style.frame = [&] (juce::Graphics&, juce::Rectangle<float> area, const juce::String& title)
    {
        framed = title;
        frameArea = area;
    };

    EXPECT_FLOAT_EQ (style.makeFont (11.0f).getHeight(), 14.0f);
    makePanel (style);
    // Nothing paints a panel that isn't shown, so the snapshot forces the paint that calls the
    // frame function.
    panel->createComponentSnapshot (panel->getLocalBounds());
    EXPECT_EQ (framed, "WXYZ");
    // The frame gets the panel's whole area, so a style can draw right up to the edge.
    EXPECT_EQ (frameArea, juce::Rectangle<float> (0.0f, 0.0f, 700.0f, 300.0f));
}
