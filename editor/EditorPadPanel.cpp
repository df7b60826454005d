/*
 * Opens and closes the pad panel, draws its frame in the current look and passes its learn
 * requests to the MIDI menu. One toggle does both: an open panel is destroyed, otherwise a new one
 * is built, wired to the editor through callbacks and given the keyboard focus. The callbacks hold
 * a bare pointer to the editor, so the panel must not outlive it.
 */
#include "editor/PluginEditor.h"
#include "editor/EditorMenus.h"
#include "editor/LearnTargets.h"

namespace
{
    using LAF = tesk::kaldro::LookAndFeel;
    constexpr int firstPadTarget = tesk::kaldro::learn::padAxisBase;
}

void TeskKaldroEditor::toggleTeskPad()
{
    if (pad != nullptr)
    {
        // Deleting the panel lets go of a touch the mouse still holds, so its gestures end.
        auto closing = std::move (pad);
        // The member is already null while the panel is destroyed, so code reached from its
        // destructor finds no open pad.
        closing.reset();
        header.padKey().setToggleState (false, juce::dontSendNotification);
        return;
    }

    // An open random dock or reset panel is toggled first; the null tests keep a closed one from
    // being toggled.
    if (randomDock != nullptr)
        toggleRandomDock();
    if (resetPanel != nullptr)
        toggleResetPanel();

    const auto& p = lookAndFeel.palette();
    tesk::pad::Style style;
    style.title = "WXYZ";
    style.colours = { p.light ? p.c4 : p.c0, p.c3, p.text, tesk::legible::reach (p.dim, p.c3, 5.0f), p.c9,
                      p.light ? p.c5 : p.c6 };
    style.font = [] (float height) { return padFont (height); };
    style.frame = [this] (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& title) { padFrame (g, area, title); };

    auto panel = std::make_unique<tesk::pad::Panel> (
        model.pad(), std::move (style),
        [this] (std::vector<int> axes, const juce::String& title, juce::Component* anchor) { padMidiLearn (axes, title, anchor); },
        [this] (const juce::String& text) { showStatus (text); });
    // Refreshed once by hand, as the first timer tick comes only 33 ms later; it then ticks about
    // 30 times a second.
    panel->refresh();
    panel->startTimer (33);
    pad = std::move (panel);
    pad->onClose = closeLater (pad, &TeskKaldroEditor::toggleTeskPad);
    pad->onPress = [this] { openPressStep(); pressOpened = true; };
    content.addAndMakeVisible (*pad);
    header.padKey().setToggleState (true, juce::dontSendNotification);
    layoutContent();
    pad->grabKeyboardFocus();
}

juce::Font TeskKaldroEditor::padFont (float height)
{
    return LAF::font (height);
}

void TeskKaldroEditor::padFrame (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& title) const
{
    // Read at each paint: the look in force may have changed since the panel opened.
    const auto& p = tesk::kaldro::paletteOf (content);
    if (! p.light)
    {
        LAF::drawPanel (g, area, title, true, p);
        return;
    }

    g.setColour (p.c4);
    g.fillRoundedRectangle (area, 4.0f);
    g.setColour (p.c5);
    // The half-pixel inset keeps the one-pixel stroke inside the area, and the floor of 0 stops a
    // tiny area from giving a negative size.
    g.drawRoundedRectangle ({ area.getX() + 0.5f, area.getY() + 0.5f, juce::jmax (area.getWidth() - 1.0f, 0.0f),
                              juce::jmax (area.getHeight() - 1.0f, 0.0f) },
                            4.0f, 1.0f);
    g.setColour (p.text.withAlpha ((juce::uint8) 0xd9));
    g.setFont (LAF::heading (10.5f, p));
    g.drawText (title, juce::Rectangle<float> { area.getX() + 12.0f, area.getY() + 9.0f, juce::jmax (area.getWidth() - 24.0f, 0.0f), 15.0f },
                juce::Justification::centredLeft, true);
}

void TeskKaldroEditor::padMidiLearn (const std::vector<int>& axes, const juce::String& title, juce::Component* anchor)
{
    std::vector<int> targets;
    // Pad axes count from their own base among the learn targets, so axis 2 becomes padAxisBase +
    // 2.
    for (const int axis : axes)
        targets.push_back (firstPadTarget + axis);
    tesk::kaldro::ui::showMidiMenuFor (model, targets, title, anchor, statusSink(), popUp);
}
