#pragma once

#include "pad/PadEngine.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <vector>

namespace tesk::pad
{

/** The pad panel's look, filled by its owner and kept by the panel for its whole life. */
struct Style
{
    juce::String title { "PAD" };

    /** 0 panel fill, 1 pad fill, 2 ink, 3 dim text, 4 accent, 5 lines. */
    std::array<juce::Colour, 6> colours { juce::Colour (0xff1b1c1a), juce::Colour (0xff111210),
                                          juce::Colour (0xffe8e4d8), juce::Colour (0xff8a877d),
                                          juce::Colour (0xffd9a441), juce::Colour (0xff3a3a36) };

    /** The text font of a height; empty: a plain font. */
    std::function<juce::Font (float height)> font;

    /** Draws the frame and title; empty: the panel outlines itself. */
    std::function<void (juce::Graphics&, juce::Rectangle<float> bounds, const juce::String& title)> frame;

    juce::Font makeFont (float height) const;
};

//==============================================================================
/** The face of the pad engine: target, mode and drive keys, templates, and the pad surface on
    which the dot is dragged. Every key writes through the engine and then shows the engine's
    state again; the panel owns no setting, so the pad plays on while it is closed.

    It never deletes itself: CLOSE and Esc only ask `onClose`. Whoever deletes it while the mouse
    still holds the dot gets that touch released, so no host gesture is left open. */
class Panel : public juce::Component,
              public juce::Timer
{
public:
    /** Asks for the MIDI learn menu of pad axes (0 X, 1 Y, 2 Z, 3 W), titled, shown at a component. */
    using MidiLearn = std::function<void (std::vector<int> axes, const juce::String& title, juce::Component* at)>;
    using Status = std::function<void (const juce::String&)>;

    Panel (Controls& engine, Style style, MidiLearn midiLearn, Status status);
    ~Panel() override;

    /** Asked to close the panel (CLOSE, Esc); the owner closes it later. */
    std::function<void()> onClose;

    /** Told of a press on the pad or on SIZE before it changes anything: the owner's step for
        the press opens first. */
    std::function<void()> onPress;

    /** Brings key texts, lit states and tooltips up to date with the engine. */
    void refresh();

    /** The pad surface in panel coordinates (empty before the first layout). */
    juce::Rectangle<int> getPadArea() const noexcept { return padArea; }

    //==============================================================================
    /** A pop-up menu and what a pick does; a pick does nothing once the panel is gone. */
    struct Menu
    {
        juce::PopupMenu items;
        std::function<void (int result)> pick;
    };

    using NameOf = juce::String (*) (int);

    /** The six-item list shown at the drive shape and rate keys. */
    Menu choiceMenu (const juce::String& title, int current, int count, NameOf nameOf, std::function<void (int)> onPick);
    void showChoice (juce::Button& at, const juce::String& title, int current, int count, NameOf nameOf,
                     std::function<void (int)> onPick);

    /** What slot 0..3 moves: NOTHING, a target by section, and MIDI LEARN in AXES mode. */
    Menu targetMenu (int slot);
    void showTargetMenu (int slot);

    /** Factory and user templates to apply, the user's to delete, and SAVE. */
    Menu templatesMenu();
    void showTemplates();

    /** The SAVE dialog; its answer goes to templateNameChosen. */
    void askTemplateName();
    /** Result 1 with a name that is not blank saves the pad under it; anything else does nothing. */
    void templateNameChosen (int result, const juce::String& typed);

    //==============================================================================
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;
    void timerCallback() override;

private:
    struct TrailPoint
    {
        float x = 0.0f, y = 0.0f;
        float age = 1.0f;
    };

    void toggleCorner (int corner);
    void toggleSetting (const char* key, bool current);
    void resetPad();
    void rollTargets();
    void release();
    void moveDotTo (juce::Point<float> position);
    juce::String targetName (int position) const;
    void paintPad (juce::Graphics&);

    Controls& engine;
    Style style;
    MidiLearn midiLearn;
    Status status;

    std::array<juce::TextButton, 4> targetKeys;
    std::array<juce::TextButton, 4> cornerKeys;
    juce::TextButton onKey { "ON" }, modeKey { "AXES" }, holdKey { "HOLD" }, resetKey { "RESET" },
        templatesKey { "TEMPLATES" }, randomKey { "RANDOM" }, closeKey { "CLOSE" }, driveKey { "DRIVE" },
        shapeKey, rateKey;
    juce::Slider sizeSlider;

    juce::Rectangle<int> padArea;
    juce::Random random;
    int dragAxis = -1;
    int dragStartY = 0;
    int seenRevision = -1;
    float dragStartValue = 0.0f;
    bool laidOutCorners = false;
    bool holding = false;   // this panel holds the dot and has gestures open on the pad axes
    std::array<TrailPoint, 32> trail;
    int trailHead = 0;
    std::array<float, 8> shown {};     // the four pad values and the four targets' at the last paint
    juce::Point<float> lastTrailPoint { -1.0f, -1.0f };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Panel)
};

} // namespace tesk::pad
