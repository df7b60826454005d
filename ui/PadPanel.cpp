/*
 * Runs and draws a control pad: a surface whose dot sets two values, two more values reached by
 * wheel or modified drags, and keys for targets, templates and a shape that moves the dot. The
 * settings live in the engine, held by reference; keys and menu picks write to it and refresh()
 * copies its state back onto the keys. A touch goes from mouseDown through mouseDrag to release(),
 * which closes the host gestures mouseDown opened. A timer notices changes made elsewhere by
 * comparing the engine's revision and the shown values. Menus and the name dialog answer later, so
 * their callbacks hold a SafePointer and test it before using the panel.
 */
#include "ui/PadPanel.h"

#include "ui/Widgets.h"
#include "base/Capitals.h"

#include <cmath>
#include <map>

namespace tesk::pad
{

namespace
{
    constexpr int inset = 8;    // the outer pixels of the pad pin a value at 0 or 1

    // Builds the engine's setting names from a letter and a slot: "c" and 2 give "c2". The letters
    // used here are "t" for an axis target, "c" for a corner target and "d" for a corner's
    // direction.
    juce::String key (const char* prefix, int i) { return prefix + juce::String (i); }

    juce::String padStatus (const juce::String& text) { return "PAD  |  " + text; }

    /** Menu ids of the templates menu. Factory, apply, delete and save get blocks of their own,
        as wide as the longest list needs, so no id can ever mean two things. With up to 999
        factory and 1000 user templates the blocks are 1.., 1000.., 2000.. and 3000. */
    struct TemplateIds
    {
        TemplateIds (size_t factoryCount, size_t userCount)
        {
            // Factory ids start at 1, because a menu reports 0 when it is dismissed, so the list
            // needs one id more than its length. 999 factory templates need 1000 and keep a block
            // of 1000; 1000 of them need 1001, which rounds up to a block of 2000.
            const auto need = juce::jmax (factoryCount + 1, userCount, (size_t) 1);
            block = (int) (1000 * ((need + 999) / 1000));
        }

        int factory (size_t i) const { return 1 + (int) i; }
        int apply (size_t i) const   { return block + (int) i; }
        int remove (size_t i) const  { return 2 * block + (int) i; }
        int save() const             { return 3 * block; }

        int block = 1000;
    };

    // The part of the pad that maps to 0..1. A pad smaller than twice the inset gives a width or
    // height of zero, never a negative one, so callers can test isEmpty() before dividing by it.
    juce::Rectangle<float> inner (juce::Rectangle<int> pad)
    {
        const auto p = pad.toFloat();
        return { p.getX() + inset, p.getY() + inset, juce::jmax (p.getWidth() - 2 * inset, 0.0f),
                 juce::jmax (p.getHeight() - 2 * inset, 0.0f) };
    }

    // Turns a pair of 0..1 values into a pixel position; v grows upward while pixels grow
    // downward, hence the subtraction from the bottom. With an inner area from 8 to 208 both ways,
    // u 0.25 and v 0.75 land on (58, 58). moveDotTo() is the inverse and must change along with
    // it.
    juce::Point<float> onPad (juce::Rectangle<float> i, float u, float v)
    {
        return { i.getX() + u * i.getWidth(), i.getBottom() - v * i.getHeight() };
    }

    // Normalised 0..1 value, not the parameter's own units. A null parameter reads as 0, so
    // painting and the timer need no null checks of their own.
    float valueOf (const juce::RangedAudioParameter* p) { return p != nullptr ? p->getValue() : 0.0f; }

    // The clamp here lets callers pass raw results: moveDotTo() sends values below 0 or above 1
    // when the mouse leaves the inner area, and Z / W drags and the wheel overshoot in the same
    // way. A null parameter is skipped.
    void setValueOf (juce::RangedAudioParameter* p, float v)
    {
        if (p != nullptr)
            p->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, v));
    }

    juce::String axisTitle (int slot)
    {
        static const char* const suffixes[4] = { " (left / right)", " (down / up)", " (scroll, Alt-drag)",
                                                 " (Shift+scroll, Shift-drag)" };
        return axisLetter (slot) + suffixes[juce::jlimit (0, 3, slot)];
    }

    /** How far the two gauges reach from their centre, with 2 pixels to spare before the
        surface's outline: the letters sideways (25 out, 5 wide each side), the arcs up and down
        (the radius at 0.15 pi from the vertical, and half a stroke). */
    constexpr float gaugeReachX = 32.0f, gaugeReachY = 18.0f;

    // Draws a faint full track and, over it, the part that `value` fills. JUCE measures these
    // angles clockwise from the top, so the sign of `sweep` picks the side: 0.85 pi with -0.7 pi
    // runs up the right side, 1.15 pi with +0.7 pi up the left. Both fill from the bottom, so half
    // a value ends level with the centre, and the letter sits outside the arc on its own side.
    void drawGauge (juce::Graphics& g, juce::Point<float> dot, float start, float sweep, float value,
                    const juce::String& letter, juce::Colour ink)
    {
        constexpr float radius = 16.0f;
        juce::Path track;
        track.addCentredArc (dot.x, dot.y, radius, radius, 0.0f, start, start + sweep, true);
        g.setColour (ink.withAlpha ((juce::uint8) 0x4c));
        g.strokePath (track, juce::PathStrokeType (2.5f));

        const float filled = juce::jlimit (0.0f, 1.0f, value) * sweep;

        if (filled != 0.0f)
        {
            juce::Path arc;
            arc.addCentredArc (dot.x, dot.y, radius, radius, 0.0f, start, start + filled, true);
            g.setColour (ink);
            g.strokePath (arc, juce::PathStrokeType (3.5f));
        }

        const float cx = dot.x + (sweep < 0.0f ? 25.0f : -25.0f);
        g.setColour (ink);
        g.drawText (letter, juce::Rectangle<float> (cx - 5.0f, dot.y - 6.0f, 10.0f, 12.0f), juce::Justification::centred,
                    true);
    }
}

// Without a font function in the style, JUCE's default font of that height is used, so a panel can
// be built with a bare style.
juce::Font Style::makeFont (float height) const
{
    return font ? font (height) : juce::Font (height);
}

//==============================================================================
Panel::Panel (Controls& engineToUse, Style styleToUse, MidiLearn learn, Status statusToUse)
    : engine (engineToUse), style (std::move (styleToUse)), midiLearn (std::move (learn)),
      status (std::move (statusToUse))
{
    random.setSeedRandomly();

    for (int i = 0; i < 4; ++i)
    {
        targetKeys[(size_t) i].onClick = [this, i] { showTargetMenu (i); };
        addAndMakeVisible (targetKeys[(size_t) i]);

        auto& corner = cornerKeys[(size_t) i];
        corner.onClick = [this, i] { toggleCorner (i); };
        corner.setTooltip ("+ pulls this corner's control up as the dot comes near, - pulls it down");
        // Added hidden, unlike the target keys: refresh() shows the corner keys when the engine is
        // in corners mode.
        addChildComponent (corner);
    }

    // The lit states come from the engine; no key toggles itself.
    onKey.setClickingTogglesState (false);
    onKey.onClick = [this]
    {
        // The argument is read before the switch and the step is named after it, so "ON" or "OFF"
        // tells the new state. The mode key works the same way.
        toggleSetting ("on", engine.isOn());
        engine.nameStep (engine.isOn() ? "ON" : "OFF");
    };
    onKey.setTooltip ("The pad ON / OFF (OFF: moving it changes nothing; every setting stays)");
    modeKey.onClick = [this]
    {
        toggleSetting ("corners", engine.isCorners());
        engine.nameStep (engine.isCorners() ? "CORNERS" : "AXES");
    };
    modeKey.setTooltip ("AXES: X, Y, Z and W each move one control.  CORNERS: W X Y Z are four corners; the dot blends them");
    holdKey.onClick = [this]
    {
        engine.set ("hold", ! engine.isHold());
        engine.nameStep (engine.isHold() ? "HOLD ON" : "HOLD OFF");
        refresh();
    };
    holdKey.setTooltip ("HOLD off: let go and the controls spring back.  On: they stay where you leave them");
    resetKey.onClick = [this] { resetPad(); };
    resetKey.setTooltip ("RESET: the dot back to the middle, Z and W to 0, DRIVE off (the targets stay; UNDO takes it back)");
    templatesKey.onClick = [this] { showTemplates(); };
    templatesKey.setTooltip ("TEMPLATES: ready-made pad setups, and yours (SAVE THIS PAD AS A TEMPLATE)");
    randomKey.onClick = [this] { rollTargets(); };
    randomKey.setTooltip ("RANDOM: four new targets for the pad (UNDO takes them back)");
    // Only asks: the owner deletes the panel later, never inside this click.
    closeKey.onClick = [this] { if (onClose) onClose(); };
    closeKey.setTooltip ("Close the pad (ESC). It keeps working: MIDI and the DAW still move it");
    driveKey.onClick = [this]
    {
        engine.setDrive (! engine.isDriveOn());
        engine.nameStep (engine.isDriveOn() ? "DRIVE ON" : "DRIVE OFF");
        refresh();
    };
    driveKey.setTooltip ("DRIVE: the dot moves by itself in a shape, in time with the song. Touch the pad: your hand "
                         "takes over; let go and the drive carries on from there");
    shapeKey.onClick = [this]
    {
        // The pick runs after this click has returned, so it captures the engine rather than
        // `this`; the wrapper made in choiceMenu() checks that the panel still exists before
        // calling it.
        auto& e = engine;
        showChoice (shapeKey, "DRIVE SHAPE", engine.driveShape(), 6, driveShapeName, [&e] (int pick)
        {
            e.set ("shape", juce::jlimit (0, 5, pick));
            e.restartDrift();
            e.nameStep ("SHAPE  " + driveShapeName (e.driveShape()));
        });
    };
    shapeKey.setTooltip ("The shape the dot draws: CIRCLE, FIGURE 8, SWEEP, BOUNCE, SQUARE (corner to corner), DRIFT (wanders)");
    rateKey.onClick = [this]
    {
        auto& e = engine;
        showChoice (rateKey, "ONE TURN TAKES", engine.driveRate(), 6, driveRateName,
                    [&e] (int pick)
                    {
                        e.set ("rate", juce::jlimit (0, 5, pick));
                        e.nameStep ("RATE  " + driveRateName (e.driveRate()));
                    });
    };
    rateKey.setTooltip ("How long one turn of the shape takes, in time with the tempo: 1/4 note .. 8 bars");

    sizeSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    sizeSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // The interval of 0 makes the slider continuous. The lower end of 0.1 matches the clamp in
    // onValueChange, so the shape can't shrink to a point.
    sizeSlider.setRange (0.1, 1.0, 0.0);
    sizeSlider.setColour (juce::Slider::backgroundColourId, style.colours[0]);   // the panel it sits on
    sizeSlider.onValueChange = [this]
    {
        engine.set ("size", (double) juce::jlimit (0.1f, 1.0f, (float) sizeSlider.getValue()));
        engine.nameStep ("DRIVE SIZE");
        repaint();
    };
    sizeSlider.onDragStart = [this] { if (onPress) onPress(); };
    sizeSlider.setTooltip ("DRIVE SIZE: how far the shape reaches from where the dot was");

    for (auto* k : { &onKey, &modeKey, &holdKey, &resetKey, &templatesKey, &closeKey, &driveKey, &shapeKey, &rateKey })
        addAndMakeVisible (k);

    addChildComponent (randomKey);
    // The key is offered or not once, at construction; resized() reads the same flag to decide
    // whether TEMPLATES shares its row.
    randomKey.setVisible (engine.getSetup().offerRandom);
    addAndMakeVisible (sizeSlider);

    // Needed for keyPressed() to receive ESC.
    setWantsKeyboardFocus (true);
    // Puts the engine's state on the keys before the first tick. After that the timer, at about 30
    // ticks a second, follows changes that don't come from this panel's own keys.
    refresh();
    startTimer (33);
}

Panel::~Panel()
{
    stopTimer();

    // Closed while the mouse holds the dot: no mouse-up will come, so let go here, or the host
    // keeps the gestures of this touch open for good.
    if (holding)
        release();
}

//==============================================================================
juce::String Panel::targetName (int position) const
{
    const auto& targets = engine.getSetup().targets;

    if (position < 0 || position >= (int) targets.size() || targets[(size_t) position] == nullptr)
        return "-";

    return tesk::capitals (targets[(size_t) position]->getName (40));
}

// Copies the engine's state onto the keys and the slider; nothing is written back. The handlers
// call it after a change and the timer calls it when the engine's revision moves, so it has to
// stay free of side effects on the engine.
void Panel::refresh()
{
    const bool corners = engine.isCorners();

    for (int i = 0; i < 4; ++i)
    {
        const auto letter = corners ? cornerLetter (i) : axisLetter (i);
        auto& target = targetKeys[(size_t) i];
        target.setButtonText (letter + "   " + targetName (engine.target (i)));
        target.setTooltip ("What " + letter + " moves (click to choose; MIDI LEARN is in the same menu)");

        auto& corner = cornerKeys[(size_t) i];
        corner.setVisible (corners);
        corner.setButtonText (engine.cornerDown (i) ? "-" : "+");
    }

    const bool on = engine.isOn();
    onKey.setButtonText (on ? "ON" : "OFF");
    // Set without notification, here and for the other keys and the slider: a notification from
    // the slider would run onValueChange, which writes the size to the engine and names an undo
    // step nobody made.
    onKey.setToggleState (on, juce::dontSendNotification);
    modeKey.setButtonText (corners ? "CORNERS" : "AXES");
    holdKey.setToggleState (engine.isHold(), juce::dontSendNotification);

    const bool drive = engine.isDriveOn();
    driveKey.setButtonText (drive ? "DRIVE ON" : "DRIVE");
    driveKey.setToggleState (drive, juce::dontSendNotification);
    shapeKey.setButtonText (driveShapeName (engine.driveShape()));
    rateKey.setButtonText (driveRateName (engine.driveRate()));
    sizeSlider.setValue (engine.driveSize(), juce::dontSendNotification);

    // In corners mode each target row gives 28 pixels to its corner key, so a change of mode needs
    // a new layout. Remembering the mode last laid out spares that work on the other refreshes.
    if (corners != laidOutCorners)
    {
        laidOutCorners = corners;
        resized();
    }

    repaint();
}

//==============================================================================
void Panel::toggleCorner (int corner)
{
    const bool down = engine.cornerDown (corner);
    engine.endTouch();
    engine.set (key ("d", corner), ! down);
    engine.set ("template", juce::String());
    engine.nameStep ("CORNER " + cornerLetter (corner) + (down ? "  +" : "  -"));
    refresh();
}

// Writes the opposite of `current`, so the caller must pass the state as it is now. It doesn't
// name the step; the callers do that afterwards, when the engine already reports the new state.
void Panel::toggleSetting (const char* name, bool current)
{
    engine.endTouch();
    engine.set (name, ! current);
    refresh();
}

// DRIVE goes off and the touch ends before the home values are written, so neither is still in
// progress when the dot is put back. X and Y go to 0.5, Z and W to 0. The targets aren't touched.
void Panel::resetPad()
{
    engine.setDrive (false);
    engine.endTouch();

    const float home[4] = { 0.5f, 0.5f, 0.0f, 0.0f };

    for (int k = 0; k < 4; ++k)
        setValueOf (engine.padParameter (k), home[k]);

    engine.nameStep ("RESET");

    if (status)
        status (padStatus ("RESET  |  THE DOT IN THE MIDDLE, Z / W AT 0, DRIVE OFF"));

    refresh();
}

// Picks four different targets by shuffling the positions of the suitable ones and taking the
// first four. In corners mode they go to c0..c3 with a random direction each in d0..d3; in axes
// mode they go to t0..t3. With fewer than four candidates nothing is changed.
void Panel::rollTargets()
{
    const auto& setup = engine.getSetup();

    if (! setup.offerRandom)
    {
        refresh();
        return;
    }

    std::vector<int> candidates;

    for (size_t k = 0; k < setup.targets.size(); ++k)
        if (setup.targets[k] != nullptr && setup.targets[k]->getNumSteps() >= 17)
            candidates.push_back ((int) k);

    if (candidates.size() < 4)
    {
        refresh();
        return;
    }

    // A Fisher-Yates shuffle from the end: nextInt (i) gives 0..i-1, so each pass settles place
    // i-1 from those still open. With 20 candidates the first pass swaps place 19 with one of
    // 0..19. Positions are swapped, never copied, which is why the four taken below can't repeat.
    for (int i = (int) candidates.size(); i >= 2; --i)
        std::swap (candidates[(size_t) i - 1], candidates[(size_t) random.nextInt (i)]);

    engine.endTouch();

    const bool corners = engine.isCorners();
    juce::StringArray names;

    for (int i = 0; i < 4; ++i)
    {
        const auto* param = setup.targets[(size_t) candidates[(size_t) i]];
        // A target is stored by its parameter id, not by its position in the list; targetMenu()
        // stores its picks the same way.
        engine.set (key (corners ? "c" : "t", i), param->paramID);

        if (corners)
            engine.set (key ("d", i), random.nextBool());

        names.add (tesk::capitals (param->getName (40)));
    }

    engine.set ("template", juce::String());
    engine.nameStep ("RANDOM");

    if (status)
        status (padStatus ("RANDOM  |  " + names.joinIntoString (" / ")));

    refresh();
}

//==============================================================================
Panel::Menu Panel::choiceMenu (const juce::String& title, int current, int count, NameOf nameOf,
                               std::function<void (int)> onPick)
{
    Menu menu;
    menu.items.addSectionHeader (title);

    for (int i = 0; i < count; ++i)
        menu.items.addItem (i + 1, nameOf != nullptr ? nameOf (i) : juce::String(), true, i == current);

    menu.pick = [safe = SafePointer<Panel> (this), onPick = std::move (onPick)] (int result)
    {
        if (safe == nullptr || result <= 0)
            return;

        if (onPick)
            onPick (result - 1);

        // Tested a second time because onPick is the caller's code and the panel may be gone once
        // it returns.
        if (safe != nullptr)
            safe->refresh();
    };

    return menu;
}

// Returns at once; the answer comes later through the moved-in `pick`. `menu` is a local, so
// nothing in the callback may refer to it.
void Panel::showChoice (juce::Button& at, const juce::String& title, int current, int count, NameOf nameOf,
                        std::function<void (int)> onPick)
{
    auto menu = choiceMenu (title, current, count, nameOf, std::move (onPick));
    menu.items.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&at), std::move (menu.pick));
}

// Builds the menu of one axis or corner and the handler for its answer. Targets use ids 1..n,
// position plus one, with MIDI LEARN and NOTHING above them: 200 targets give 90000 and 90001,
// while 95000 targets would give 95001 and 95002. MIDI LEARN is offered in axes mode alone, as
// corners have no control of their own to learn.
Panel::Menu Panel::targetMenu (int slot)
{
    const bool corners = engine.isCorners();
    const int s = juce::jlimit (0, 3, slot);
    const auto& setup = engine.getSetup();
    const int n = (int) setup.targets.size();

    // Above every target id, however long the list.
    const int learnId = juce::jmax (90000, n + 1);
    const int nothingId = learnId + 1;

    Menu menu;
    menu.items.addSectionHeader (corners ? "CORNER " + cornerLetter (s) : axisTitle (s));

    if (! corners)
        menu.items.addItem (learnId, "MIDI LEARN " + axisLetter (s) + "  -  right-click the pad for all four");

    const int current = engine.target (s);
    menu.items.addItem (nothingId, "NOTHING", true, current < 0);
    menu.items.addSeparator();

    // The map would list the groups alphabetically, so `order` keeps them as they first appear in
    // the target list.
    std::map<juce::String, juce::PopupMenu> groups;
    juce::StringArray order;

    for (int k = 0; k < n; ++k)
    {
        const auto group = setup.groupOf ? setup.groupOf (k) : juce::String();

        if (groups.find (group) == groups.end())
            order.add (group);

        groups[group].addItem (k + 1, targetName (k), true, k == current);
    }

    // When no target has a group, the items go straight into the menu instead of into a single
    // OTHER submenu.
    if (order.size() == 1 && order[0].isEmpty())
    {
        for (int k = 0; k < n; ++k)
            menu.items.addItem (k + 1, targetName (k), true, k == current);
    }
    else
    {
        for (const auto& group : order)
            menu.items.addSubMenu (group.isEmpty() ? juce::String ("OTHER") : group, groups[group]);
    }

    menu.pick = [safe = SafePointer<Panel> (this), s, learnId, nothingId] (int result)
    {
        if (safe == nullptr || result <= 0)
            return;

        auto& panel = *safe;

        if (result == learnId)
        {
            // Learning changes no target, so this branch leaves before the touch is ended or a
            // step is named.
            if (panel.midiLearn)
                panel.midiLearn ({ s }, "PAD " + axisLetter (s), &panel.targetKeys[(size_t) s]);

            return;
        }

        auto& e = panel.engine;
        const auto& targets = e.getSetup().targets;
        // Checked again against the present list before use. NOTHING becomes -1, which leaves the
        // id empty and makes targetName() report "-" in the step's name.
        const int position = result == nothingId ? -1 : result - 1;
        const auto id = position >= 0 && position < (int) targets.size() && targets[(size_t) position] != nullptr
                            ? targets[(size_t) position]->paramID
                            : juce::String();

        e.endTouch();
        // The mode of the moment of the pick decides which slot the pick goes to.
        e.set (key (e.isCorners() ? "c" : "t", s), id);
        e.set ("template", juce::String());
        e.nameStep ((e.isCorners() ? cornerLetter (s) : axisLetter (s)) + "  " + panel.targetName (position));

        if (safe != nullptr)
            safe->refresh();
    };

    return menu;
}

void Panel::showTargetMenu (int slot)
{
    const int s = juce::jlimit (0, 3, slot);
    auto menu = targetMenu (s);
    menu.items.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&targetKeys[(size_t) s]),
                              std::move (menu.pick));
}

//==============================================================================
Panel::Menu Panel::templatesMenu()
{
    const auto& factory = engine.getSetup().factory;
    auto yours = engine.userTemplates();
    const TemplateIds ids (factory.size(), yours.size());
    const auto current = engine.templateName();

    Menu menu;
    menu.items.addSectionHeader ("PAD TEMPLATES");

    for (size_t i = 0; i < factory.size(); ++i)
        menu.items.addItem (ids.factory (i), factory[i].name + (factory[i].corners ? "   (CORNERS)" : ""), true,
                            factory[i].name == current);

    if (! yours.empty())
    {
        menu.items.addSectionHeader ("YOURS");
        juce::PopupMenu remove;

        for (size_t i = 0; i < yours.size(); ++i)
        {
            menu.items.addItem (ids.apply (i), yours[i].name, true, yours[i].name == current);
            remove.addItem (ids.remove (i), yours[i].name);
        }

        menu.items.addSubMenu ("DELETE ONE OF YOURS", remove);
    }

    menu.items.addSeparator();
    menu.items.addItem (ids.save(), "SAVE THIS PAD AS A TEMPLATE...");

    // The list as it was when the menu opened: apply and the name to delete come from it.
    menu.pick = [safe = SafePointer<Panel> (this), ids, yours = std::move (yours)] (int result)
    {
        if (safe == nullptr || result <= 0)
            return;

        auto& panel = *safe;
        auto& e = panel.engine;
        const auto& factoryList = e.getSetup().factory;
        const auto say = [&panel] (const juce::String& text) { if (panel.status) panel.status (text); };

        // The tests run upward through the blocks, so each needs just its upper end. With a block
        // of 1000, result 3 is the third factory template, 1002 applies the user's third, 2002
        // deletes it and 3000 saves. The index checks catch ids that match no entry.
        if (result < ids.block)
        {
            if ((size_t) result - 1 >= factoryList.size())
                return;

            e.applyTemplate (factoryList[(size_t) result - 1], true);
            e.nameStep ("TEMPLATE  " + e.templateName());
            say (padStatus (e.templateName()));
        }
        else if (result < 2 * ids.block)
        {
            const auto i = (size_t) (result - ids.block);

            if (i >= yours.size())
                return;

            e.applyTemplate (yours[i], true);
            e.nameStep ("TEMPLATE  " + e.templateName());
            say (padStatus (e.templateName()));
        }
        else if (result < ids.save())
        {
            const auto i = (size_t) (result - 2 * ids.block);

            if (i >= yours.size())
                return;

            // Deletion goes by name, not by index, so it doesn't depend on the order of the stored
            // templates at that moment.
            const auto done = e.deleteUserTemplate (yours[i].name);
            say (padStatus (done.wasOk() ? juce::String ("TEMPLATE DELETED") : done.getErrorMessage()));
        }
        else
        {
            // Opens the dialog and returns, so the refresh below runs before a name is typed;
            // templateNameChosen() refreshes again after saving.
            panel.askTemplateName();
        }

        panel.refresh();
    };

    return menu;
}

void Panel::showTemplates()
{
    auto menu = templatesMenu();
    menu.items.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&templatesKey), std::move (menu.pick));
}

void Panel::askTemplateName()
{
    // Made with a plain new because the last argument of enterModalState() hands it to JUCE, which
    // deletes it on dismissal; deleting it here too would free it twice. SAVE answers 1 and CANCEL
    // 0, the values templateNameChosen() tells apart.
    auto* dialog = new juce::AlertWindow ("SAVE THE PAD", "A name for this pad template",
                                          juce::MessageBoxIconType::NoIcon, this);
    dialog->addTextEditor ("name", "MY PAD", {}, false);
    dialog->addButton ("SAVE", 1, juce::KeyPress (juce::KeyPress::returnKey));
    dialog->addButton ("CANCEL", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    // JUCE deletes the dialog after this callback has read its field.
    dialog->enterModalState (true, juce::ModalCallbackFunction::create (
        [safe = SafePointer<Panel> (this), field = SafePointer<juce::AlertWindow> (dialog)] (int result)
        {
            const auto typed = field != nullptr ? field->getTextEditorContents ("name") : juce::String();

            if (safe == nullptr)
                return;

            // The keys come back to the pad (and the editor it lies in) with no click first.
            if (safe->isShowing())
                safe->grabKeyboardFocus();
            safe->templateNameChosen (result, typed);
        }), true);
}

// Handles the dialog's answer apart from the dialog itself. Anything but SAVE, or a name that
// templateNameFor() reduces to nothing, ends here without a message; a failed save shows the
// engine's error text instead.
void Panel::templateNameChosen (int result, const juce::String& typed)
{
    const auto name = templateNameFor (typed);

    if (result != 1 || name.isEmpty())
        return;

    const auto done = engine.saveCurrentAsTemplate (name);

    if (status)
        status (padStatus (done.wasOk() ? "SAVED AS " + name : done.getErrorMessage()));

    refresh();
}

//==============================================================================
void Panel::moveDotTo (juce::Point<float> position)
{
    const auto i = inner (padArea);

    // A pad without an inner area (a layout shrunk mid-drag) has no position to give.
    if (i.isEmpty())
        return;

    const float x = (position.x - i.getX()) / i.getWidth();
    const float y = (i.getBottom() - position.y) / i.getHeight();
    setValueOf (engine.padParameter (0), x);
    setValueOf (engine.padParameter (1), y);
}

void Panel::mouseDown (const juce::MouseEvent& e)
{
    if (! padArea.contains (e.getPosition()))
        return;

    // Tested before the ON state, so MIDI LEARN for all four controls works while the pad is off.
    if (tesk::kaldro::ui::isPopupClick (e))
    {
        if (midiLearn)
            midiLearn ({ 0, 1, 2, 3 }, "THE PAD", this);

        return;
    }

    if (! engine.isOn())
    {
        if (status)
            status ("PAD IS OFF  |  PRESS ON");

        return;
    }

    // A pad without an inner area has no position to give; a second button adds no second touch.
    if (inner (padArea).isEmpty() || holding)
        return;

    if (onPress)
        onPress();

    // The touch is announced to the engine before any value moves. Gestures are then opened on all
    // four parameters, whichever the drag will move, and release() closes the same four; the two
    // loops must stay matched, or the host is left with an open gesture.
    holding = true;
    engine.setHeld (true);
    engine.beginTouch();

    for (int k = 0; k < 4; ++k)
        if (auto* p = engine.padParameter (k))
            p->beginChangeGesture();

    const bool axes = ! engine.isCorners();

    if (axes && (e.mods.isAltDown() || e.mods.isShiftDown()))
    {
        // Alt wins when both keys are down. The axis is fixed for the whole drag, so letting go of
        // the key midway changes nothing, and the press alone moves no value. In corners mode the
        // modifiers are ignored and the dot moves.
        dragAxis = e.mods.isAltDown() ? 2 : 3;
        dragStartValue = valueOf (engine.padParameter (dragAxis));
        dragStartY = e.getPosition().y;
        return;
    }

    dragAxis = -1;
    moveDotTo (e.position);
}

void Panel::mouseDrag (const juce::MouseEvent& e)
{
    if (! holding)
        return;

    if (dragAxis >= 2)
    {
        // Measured from the press rather than from the last event, so overshooting past 0 or 1
        // adds up no error. Upward is positive: on a pad 200 pixels high, a drag 50 pixels up from
        // 0.3 gives 0.55. The jmax keeps a pad of no height from dividing by zero.
        const float moved = (float) (dragStartY - e.getPosition().y) / (float) juce::jmax (padArea.getHeight(), 1);
        setValueOf (engine.padParameter (dragAxis), dragStartValue + moved);
        return;
    }

    moveDotTo (e.position);
}

void Panel::mouseUp (const juce::MouseEvent&)
{
    dragAxis = -1;

    if (holding)
        release();
}

// Ends a touch, from mouseUp() or from the destructor; call it only while `holding`, as it closes
// gestures without checking that they were opened. The gestures close before the engine decides
// what follows. With DRIVE on, the shape is re-centred first and the touch ended after; otherwise
// the HOLD state goes along with the release.
void Panel::release()
{
    holding = false;
    engine.setHeld (false);

    for (int k = 0; k < 4; ++k)
        if (auto* p = engine.padParameter (k))
            p->endChangeGesture();

    if (engine.isDriveOn())
    {
        // The drive carries on from where the hand left the dot.
        engine.recentreDrive();
        engine.endTouch();
    }
    else
    {
        engine.releaseTouch (engine.isHold());
    }
}

void Panel::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (! padArea.contains (e.getPosition()) || engine.isCorners())
        return;

    auto* p = engine.padParameter (e.mods.isShiftDown() ? 3 : 2);

    if (p == nullptr)
        return;

    // The larger of the two directions counts, because macOS turns Shift+scroll into sideways
    // movement, and reading deltaY alone would leave W still. A delta of 0.1 moves the value by
    // 0.05.
    const float delta = std::abs (wheel.deltaY) > std::abs (wheel.deltaX) ? wheel.deltaY : wheel.deltaX;
    setValueOf (p, p->getValue() + 0.5f * delta);
}

// Takes ESC without modifiers, and just when there is a handler to close the panel; otherwise it
// returns false, so the key passes on to the parent components.
bool Panel::keyPressed (const juce::KeyPress& k)
{
    if (k.getKeyCode() == juce::KeyPress::escapeKey && ! k.getModifiers().isAnyModifierKeyDown() && onClose)
    {
        onClose();
        return true;
    }

    return false;
}

void Panel::timerCallback()
{
    const juce::Point<float> dot { valueOf (engine.padParameter (0)), valueOf (engine.padParameter (1)) };

    // A new trail point is added when the dot has moved, whoever moved it. The trail is a ring
    // that overwrites its oldest point, and it stores 0..1 values rather than pixels, so it stays
    // in place when the panel is resized.
    if (dot != lastTrailPoint)
    {
        lastTrailPoint = dot;
        trail[(size_t) trailHead] = { dot.x, dot.y, 0.0f };
        trailHead = (trailHead + 1) % (int) trail.size();
    }

    bool fading = false;
    for (auto& point : trail)
    {
        // Read before ageing, so the tick on which a point reaches age 1 still counts as fading
        // and the repaint that wipes it takes place. At 0.04 a tick, a point lasts about 25 ticks,
        // or 0.8 seconds.
        fading = fading || point.age < 1.0f;
        point.age = juce::jmin (1.0f, point.age + 0.04f);
    }

    if (engine.getRevision() != seenRevision)
    {
        // Stored before the refresh, which already repaints the whole panel, so the finer
        // comparison below isn't needed on this tick.
        seenRevision = engine.getRevision();
        refresh();
        return;
    }

    // The pad is painted again only when what it shows moved: the dot, Z and W, a fading trail,
    // the values the read-out names.
    std::array<float, 8> now {};
    const auto& targets = engine.getSetup().targets;
    for (int i = 0; i < 4; ++i)
    {
        now[(size_t) i] = valueOf (engine.padParameter (i));
        const int t = engine.target (i);
        // -1 lies outside the 0..1 range, so a slot without a target can't be mistaken for a
        // target standing at 0.
        now[(size_t) (4 + i)] = t >= 0 && t < (int) targets.size() ? valueOf (targets[(size_t) t]) : -1.0f;
    }
    if (! fading && now == shown)
        return;
    shown = now;

    const auto dirty = padArea.expanded (4).getIntersection (getLocalBounds());

    if (! dirty.isEmpty())
        repaint (dirty);
}

//==============================================================================
void Panel::resized()
{
    auto area = getLocalBounds().reduced (12);

    auto top = area.removeFromTop (24);
    closeKey.setBounds (top.removeFromRight (64).reduced (0, 1));
    area.removeFromTop (6);

    auto body = area;
    auto left = body.removeFromLeft (juce::jmin (196, body.getWidth()));
    const bool corners = engine.isCorners();

    for (size_t i = 0; i < 4; ++i)
    {
        auto row = left.removeFromTop (28);

        if (corners)
            cornerKeys[i].setBounds (row.removeFromRight (28).withTrimmedLeft (3).reduced (0, 2));

        targetKeys[i].setBounds (row.reduced (0, 2));
    }

    left.removeFromTop (8);
    auto keys = left.removeFromTop (26);
    const int q = left.getWidth() / 4;

    for (auto* k : { &onKey, &modeKey, &holdKey })
        k->setBounds (keys.removeFromLeft (q).reduced (1, 2));

    // RESET takes what is left of the row, so the pixels lost in dividing the width by 4 end up in
    // it rather than in a gap.
    resetKey.setBounds (keys.reduced (1, 2));

    auto more = left.removeFromTop (26);

    if (engine.getSetup().offerRandom)
    {
        templatesKey.setBounds (more.removeFromLeft (left.getWidth() / 2).reduced (1, 2));
        randomKey.setBounds (more.reduced (1, 2));
    }
    else
    {
        templatesKey.setBounds (more.reduced (1, 2));
    }

    auto right = body.removeFromRight (juce::jmin (128, body.getWidth()));
    body.removeFromRight (10);
    body.removeFromLeft (10);
    padArea = body;

    driveKey.setBounds (right.removeFromTop (30));
    right.removeFromTop (6);
    shapeKey.setBounds (right.removeFromTop (24));
    right.removeFromTop (4);
    rateKey.setBounds (right.removeFromTop (24));
    // This gap holds the SIZE caption, which paint() draws from 16 pixels above the slider;
    // narrowing it would push the text into the rate key.
    right.removeFromTop (22);
    sizeSlider.setBounds (right.removeFromTop (22));
}

void Panel::paint (juce::Graphics& g)
{
    const auto& c = style.colours;
    const auto bounds = getLocalBounds().toFloat();
    const int W = getWidth();

    g.setColour (c[0].withAlpha ((juce::uint8) 0xf5));
    g.fillRoundedRectangle (bounds, 3.0f);

    if (style.frame)
    {
        style.frame (g, bounds, style.title);
    }
    else
    {
        g.setColour (c[5]);
        g.drawRoundedRectangle (bounds.reduced (0.5f), 3.0f, 1.0f);
        g.setColour (c[2]);
        g.setFont (style.makeFont (14.0f));
        g.drawText (style.title, 14, 12, 200, 24, juce::Justification::centredLeft, true);
    }

    const auto name = engine.templateName();
    g.setColour (c[3]);
    g.setFont (style.makeFont (11.0f));
    // Starting at 64 with a width of W - 150, the text ends at W - 86, ten pixels short of the
    // close key, whose left edge is at W - 76.
    g.drawText ((name.isNotEmpty() ? name + "   " : juce::String())
                    + "DRAG X / Y   ALT-DRAG Z   SHIFT-DRAG W   RIGHT-CLICK: MIDI LEARN",
                64, 12, juce::jmax (0, W - 150), 24, juce::Justification::centredLeft, true);

    const auto slider = sizeSlider.getBounds();
    g.drawText ("SIZE  " + juce::String (juce::roundToInt (engine.driveSize() * 100.0f)) + "%", slider.getX(),
                slider.getY() - 16, slider.getWidth(), 14, juce::Justification::centredLeft, true);

    paintPad (g);
}

// Paints from the bottom up: surface, grid, trail, drive path, the mode's own marks, the dot, and
// the veil of a pad that is off. What it draws must stay within padArea plus 4 pixels, because
// that is all the timer repaints while the dot moves. The dot's radius of 6 fits inside the inset
// of 8.
void Panel::paintPad (juce::Graphics& g)
{
    const auto& c = style.colours;
    const auto P = padArea.toFloat();
    const auto I = inner (padArea);
    const float ix = I.getX(), iy = I.getY(), right = I.getRight(), bottom = I.getBottom();

    g.setColour (c[1]);
    g.fillRoundedRectangle (P, 3.0f);
    g.setColour (c[5]);
    g.drawRoundedRectangle (P.reduced (0.5f), 3.0f, 1.0f);

    g.setColour (c[5].withAlpha ((juce::uint8) 0x80));

    for (int i = 1; i <= 3; ++i)
    {
        const int x = (int) (ix + I.getWidth() * (float) i / 4.0f);
        const int y = (int) (iy + I.getHeight() * (float) i / 4.0f);

        if (bottom > iy)
            g.fillRect (juce::Rectangle<float> ((float) x, iy, 1.0f, bottom - iy));

        if (right > ix)
            g.fillRect (juce::Rectangle<float> (ix, (float) y, right - ix, 1.0f));
    }

    for (const auto& point : trail)
    {
        if (point.age >= 1.0f)
            continue;

        const auto at = onPad (I, point.x, point.y);
        g.setColour (c[4].withAlpha ((1.0f - point.age) * 0.35f));
        g.fillEllipse (at.x - 2.5f, at.y - 2.5f, 5.0f, 5.0f);
    }

    if (engine.isDriveOn())
    {
        // DRIFT has no fixed path: a circle stands in for it.
        const int shape = engine.driveShape() == 5 ? 0 : engine.driveShape();
        const auto centre = engine.driveCentre();
        const float size = engine.driveSize();
        juce::Path path;

        // 97 points for 96 segments: the phase runs from 0 to 1 with both ends included, so a
        // shape that repeats after one turn is drawn closed.
        for (int i = 0; i <= 96; ++i)
        {
            const auto p = drivePoint (shape, (double) i / 96.0, centre.x, centre.y, size);
            const auto at = onPad (I, p.x, p.y);

            if (i == 0)
                path.startNewSubPath (at);
            else
                path.lineTo (at);
        }

        g.setColour (c[4].withAlpha ((juce::uint8) 0x40));
        g.strokePath (path, juce::PathStrokeType (1.0f));
    }

    g.setFont (style.makeFont (10.5f));

    const float x = valueOf (engine.padParameter (0)), y = valueOf (engine.padParameter (1));
    const auto dot = onPad (I, x, y);
    const auto L = I.reduced (4.0f).toNearestInt();

    if (engine.isCorners())
    {
        // Each corner's share of the dot, in the order top left, top right, bottom left, bottom
        // right; the four always add up to 1. With x at 0.75 and y at 0.5 they are 0.125, 0.375,
        // 0.125 and 0.375, so the two lines on the right are thicker (1.75 pixels against 1.25)
        // and stronger.
        const float w[4] = { (1.0f - x) * y, x * y, (1.0f - x) * (1.0f - y), x * (1.0f - y) };
        const juce::Point<float> corners[4] = { { ix, iy }, { right, iy }, { ix, bottom }, { right, bottom } };
        const juce::Justification at[4] = { juce::Justification::topLeft, juce::Justification::topRight,
                                            juce::Justification::bottomLeft, juce::Justification::bottomRight };

        for (int i = 0; i < 4; ++i)
        {
            g.setColour (c[4].withAlpha (0.08f + 0.6f * w[i]));
            g.drawLine ({ dot, corners[i] }, 1.0f + 2.0f * w[i]);
            g.setColour (c[2].withAlpha (0.4f + 0.6f * w[i]));
            g.drawText (cornerLetter (i) + (engine.cornerDown (i) ? " - " : " + ") + targetName (engine.cornerTarget (i)),
                        L, at[i], true);
        }
    }
    else
    {
        g.setColour (c[2].withAlpha ((juce::uint8) 0x2e));

        if (bottom > iy)
            g.fillRect (juce::Rectangle<float> ((float) (int) dot.x, iy, 1.0f, bottom - iy));

        if (right > ix)
            g.fillRect (juce::Rectangle<float> (ix, (float) (int) dot.y, right - ix, 1.0f));

        const int tx = engine.axisTarget (0), ty = engine.axisTarget (1);
        g.setColour (c[3]);
        g.drawText ("X  " + targetName (tx), L, juce::Justification::bottomRight, true);
        g.drawText ("Y  " + targetName (ty), L, juce::Justification::topLeft, true);

        const float pi = juce::MathConstants<float>::pi;
        // Around the dot, slid inward near an edge so they stay whole on the surface: only the
        // surface is painted again as the dot moves.
        const auto keep = [] (float at, float low, float high, float reach)
        {
            // On a pad from 100 to 300 with a reach of 32, a dot at 108 puts the gauges at 132.
            // The inner jmax matters when the surface is narrower than twice the reach: without it
            // the upper limit would fall below the lower one, which jlimit doesn't allow.
            return juce::jlimit (low + reach, juce::jmax (low + reach, high - reach), at);
        };
        const juce::Point<float> gauges { keep (dot.x, P.getX(), P.getRight(), gaugeReachX),
                                          keep (dot.y, P.getY(), P.getBottom(), gaugeReachY) };
        drawGauge (g, gauges, 0.85f * pi, -0.7f * pi, valueOf (engine.padParameter (2)), "Z", c[2]);
        drawGauge (g, gauges, 1.15f * pi, 0.7f * pi, valueOf (engine.padParameter (3)), "W", c[2]);

        juce::StringArray parts;
        const auto& targets = engine.getSetup().targets;

        // An axis without a valid target adds nothing, so the read-out may hold two parts, one or
        // none.
        for (const int t : { tx, ty })
            if (t >= 0 && t < (int) targets.size() && targets[(size_t) t] != nullptr)
                parts.add (targetName (t) + " " + engine.valueText (t, targets[(size_t) t]->getValue()));

        // Beside the gauges (the dot, away from the edges) on the side with more room, never
        // off the surface vertically.
        const float top = juce::jmin (juce::jmax (gauges.y - 34.0f, iy + 14.0f), bottom - 30.0f);
        // To the right of the middle the text goes left of the gauges. The box is 236 wide and
        // starts 26 pixels from their centre on either side: from -262 to -26, or from +26 to
        // +262.
        const bool flip = dot.x > ix + I.getWidth() / 2.0f;
        // Kept clear of the surface's edges: a long pair of names narrows, then ends in dots.
        const auto readOut = juce::Rectangle<int> (juce::roundToInt (flip ? gauges.x - 262.0f : gauges.x + 26.0f),
                                                   juce::roundToInt (top), 236, 12)
                                 .getIntersection (I.reduced (8.0f, 0.0f).toNearestInt());
        g.setColour (c[2]);
        g.drawFittedText (parts.joinIntoString ("   "), readOut,
                          flip ? juce::Justification::centredRight : juce::Justification::centredLeft, 1, 0.85f);
    }

    g.setColour (engine.isHeld() ? c[4] : c[2]);
    g.fillEllipse (dot.x - 6.0f, dot.y - 6.0f, 12.0f, 12.0f);

    // Drawn last so that the veil dims the dot and the labels too; the settings stay readable
    // beneath it.
    if (! engine.isOn())
    {
        g.setColour (c[0].withAlpha ((juce::uint8) 0xb2));
        g.fillRoundedRectangle (P, 3.0f);
        g.setColour (c[3]);
        g.setFont (style.makeFont (14.0f));
        g.drawText ("PAD OFF  |  press ON", padArea, juce::Justification::centred, true);
    }
}

} // namespace tesk::pad
