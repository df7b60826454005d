#include "editor/PluginEditor.h"
#include "editor/EditorMenus.h"

#include <cmath>

namespace
{
    struct Size
    {
        int id, percent;
        float scale;
    };

    constexpr std::array<Size, 7> sizes { { { 10, 70, 0.7f }, { 11, 85, 0.85f }, { 12, 100, 1.0f }, { 13, 115, 1.15f },
                                            { 14, 130, 1.3f }, { 15, 150, 1.5f }, { 16, 175, 1.75f } } };

    constexpr int followItem = 40;
}

juce::String TeskKaldroEditor::tooBigForScreen (int percent, float fitted)
{
    return "SIZE  |  " + juce::String (percent) + " % DOES NOT FIT THIS SCREEN  |  "
         + juce::String (juce::roundToInt (fitted * 100.0f)) + " %, THE LARGEST THAT DOES";
}

void TeskKaldroEditor::wirePanels()
{
    header.randomKey().onClick = [this] { toggleRandomDock(); };
    header.resetKey().onClick = [this] { toggleResetPanel(); };
    header.skinKey().onClick = [this] { showViewMenu(); };
}

//==============================================================================
void TeskKaldroEditor::showViewMenu()
{
    using tesk::kaldro::currentSkin;
    juce::PopupMenu menu;
    menu.addSectionHeader ("SKIN");
    menu.addItem (3, "BLANCO", true, currentSkin() == tesk::kaldro::BLANCO);
    menu.addItem (1, "NOCHE", true, currentSkin() == tesk::kaldro::NOCHE);
    menu.addItem (2, "TESK", true, currentSkin() == tesk::kaldro::TESK);
    menu.addItem (followItem, "FOLLOWS THE BOX  (the kit's box lends its look)", true, followsBox);
    menu.addSectionHeader ("SIZE  (or drag the bottom-right corner)");
    // After a free drag of the corner no size may be ticked.
    const float now = (float) getWidth() / (float) designWidth;
    for (const auto& size : sizes)
        menu.addItem (size.id, juce::String (size.percent) + " %", true, std::abs (now - size.scale) < 0.02f);

    const auto options = juce::PopupMenu::Options().withTargetComponent (&header.skinKey());
    std::function<void (int)> picked = [safe = juce::Component::SafePointer<TeskKaldroEditor> (this)] (int result)
    {
        if (safe != nullptr)
            safe->viewMenuPicked (result);
    };
    tesk::kaldro::ui::openMenu (popUp, std::move (menu), options, std::move (picked));
}

void TeskKaldroEditor::viewMenuPicked (int result)
{
    if (result == 1 || result == 2 || result == 3)
    {
        applySkin (result == 1 ? tesk::kaldro::NOCHE : result == 2 ? tesk::kaldro::TESK : tesk::kaldro::BLANCO);
        // The box's look still paints over the new skin: say so, or the pick looks like nothing.
        if (lookAndFeel.followedBox != nullptr)
            showStatus ("SKIN  |  " + juce::String (result == 1 ? "NOCHE" : result == 2 ? "TESK" : "BLANCO")
                        + " SHOWS ONCE THE KIT LEAVES ITS BOX");
        return;
    }

    for (const auto& size : sizes)
        if (size.id == result)
        {
            // Never past the display the window is on; what it came to is what is kept.
            const float s = fittedScale (juce::jlimit (0.7f, 1.75f, size.scale));
            setBounds (getX(), getY(), (int) std::nearbyint ((float) designWidth * s), (int) std::nearbyint ((float) designHeight * s));
            screenFit.keepWindowOnScreen();
            setSetting ("scale", (double) s);
            // A pick that comes out smaller must not look like a slip of the hand.
            if (s < size.scale - 0.005f)
                showStatus (tooBigForScreen (size.percent, s));
            return;
        }

    if (result == followItem)
    {
        followsBox = ! followsBox;
        setSetting ("skinFollowsBox", followsBox);
        followBox (true);
        showStatus (followsBox ? "SKIN  |  FOLLOWS THE BOX" : "SKIN  |  FIXED");
    }
}

void TeskKaldroEditor::applySkin (tesk::kaldro::Skin skin)
{
    tesk::kaldro::currentSkin() = skin;
    setSetting ("skin", skin == tesk::kaldro::NOCHE ? 1 : skin == tesk::kaldro::BLANCO ? 2 : 0);
    reskin();
}

void TeskKaldroEditor::reskin()
{
    lookAndFeel.applyColours();
    // Components that copy colours when their look changes (combo box texts) take the new ones.
    content.sendLookAndFeelChange();
    if (pad != nullptr)
    {
        // The pad keeps the style it was built with: build it again.
        toggleTeskPad();
        toggleTeskPad();
    }
    layoutContent();
    repaintWhole();
}

void TeskKaldroEditor::repaintWhole()
{
    std::function<void (juce::Component&)> repaintAll = [&repaintAll] (juce::Component& c)
    {
        c.repaint();
        for (auto* child : c.getChildren())
            repaintAll (*child);
    };
    repaintAll (content);
    repaint();
}
