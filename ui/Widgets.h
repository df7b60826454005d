#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tesk::kaldro::ui
{

/** True for a click that asks for a pop-up menu: the right button or Ctrl (JUCE counts Ctrl only
    on the Mac). */
inline bool isPopupClick (const juce::MouseEvent& e) { return e.mods.isRightButtonDown() || e.mods.isCtrlDown(); }

/** A control that lets pop-up clicks pass by untouched, so the editor can offer MIDI learn on them
    without the control also moving or clicking. The decision is taken at the press and holds
    until the release: a press that reached the control always gets its release, whatever
    modifiers the release carries, so the control is never left held down. */
template <typename T>
class Learnable : public T
{
public:
    using T::T;
    ~Learnable() override = default;

    void mouseDown (const juce::MouseEvent& e) override
    {
        passedOn = ! isPopupClick (e);
        if (passedOn)
            T::mouseDown (e);
    }

    void mouseDrag (const juce::MouseEvent& e) override
    {
        if (passedOn)
            T::mouseDrag (e);
    }

    void mouseUp (const juce::MouseEvent& e) override
    {
        const bool pass = std::exchange (passedOn, false);
        if (pass)
            T::mouseUp (e);
    }

protected:
    bool passedOn = false;
};

/** A header key drawn as one of ten small icons; its name is its tooltip. */
class IconKey : public juce::Button
{
public:
    IconKey (const juce::String& name, int icon);
    ~IconKey() override = default;

    int icon = 0;

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
};

/** A drum's SOLO key: an Alt-click calls `onAltClick` instead of clicking. */
class SoloKey : public Learnable<juce::TextButton>
{
public:
    using Learnable<juce::TextButton>::Learnable;
    ~SoloKey() override = default;

    std::function<void()> onAltClick;

    void mouseUp (const juce::MouseEvent& e) override;
};

/** A drum's MODEL key: the year of its box on the box's own colour. */
class ModelChip : public Learnable<juce::Button>
{
public:
    ModelChip();
    ~ModelChip() override = default;

    int box = 9;

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
};

/** A pattern key (A to D); a dot in its corner marks the pattern playing, drawn on the key's
    own face in a colour that stands out from it. */
class PatternKey : public juce::TextButton
{
public:
    using juce::TextButton::TextButton;
    ~PatternKey() override = default;

    void setPlaying (bool shouldShowDot);

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

private:
    bool playing = false;
};

/** The header's skin key: a half-filled circle. */
class SkinButton : public juce::Button
{
public:
    explicit SkinButton (const juce::String& name = "skin") : juce::Button (name) {}
    ~SkinButton() override = default;

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
};

/** `text` as a line of `width` at `font` shows it: squeezed down to `minimumScale` if it must be,
    and beyond that its longest part between "|" marks (a user's own name) cut in the middle with
    "..." until the line fits unsqueezed, so that every other part of it stays readable. */
juce::String fitParts (const juce::String& text, const juce::Font& font, float width, float minimumScale);

} // namespace tesk::kaldro::ui
