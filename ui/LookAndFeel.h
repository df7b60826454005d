#pragma once

#include "ui/Palette.h"

namespace tesk::kaldro
{

/** The editor's look: keys, menus, combo boxes, sliders and tooltips drawn from the palette in
    force, on the embedded Saira face. Each editor owns one; the box look it follows is its own. */
class LookAndFeel : public juce::LookAndFeel_V4
{
public:
    LookAndFeel();
    ~LookAndFeel() override;

    /** The followed box look (one of boxLook's), or null: the current skin. */
    const Palette* followedBox = nullptr;

    const Palette& palette() const { return followedBox != nullptr ? *followedBox : getPalette (currentSkin()); }

    /** Sets JUCE's colour ids from the palette in force: the editor's own, and every one that
        JUCE's windows (file chooser, alert windows, audio and MIDI settings) draw with. */
    void applyColours();

    /** What JUCE's windows stand on, and the colours that read on each. */
    struct Surfaces
    {
        juce::Colour page, panel, field;     // window, alert box, text boxes and lists
        juce::Colour ink, mark, faint;       // text, ticks and outlines on page and panel
        juce::Colour fieldText, fieldDim, fieldMark;
        juce::Colour selection, onSelection; // a selected row (translucent) and its text
    };
    static Surfaces surfaces (const Palette& p);

    /** Another live editor look than `other`, newest first; null when there is none. Lets a closing
        editor hand the desktop back without leaving it pointing at a dead look. */
    static LookAndFeel* another (const LookAndFeel* other);

    //==============================================================================
    static juce::Font font (float h);
    static juce::Font heading (float h, const Palette& p);
    static juce::Font data (float h);
    static juce::TextLayout tooltipLayout (const juce::String& text, float width, const Palette& p);
    static void drawField (juce::Graphics& g, juce::Rectangle<float> r, bool hover, const Palette& p);
    static bool shownOn (const juce::Button& b);
    /** What a section panel shows where nothing is drawn on it: its fill over the page. */
    static juce::Colour panelUnder (const Palette& p);
    /** The opaque colour a key's face shows where nothing is drawn on it, over a panel. */
    static juce::Colour keyFace (const juce::Button& b, bool highlighted, const Palette& p);
    static void drawPanel (juce::Graphics& g, juce::Rectangle<float> r, const juce::String& title, bool active, const Palette& p);
    static void drawBackground (juce::Graphics& g, juce::Rectangle<int> area, const Palette& p);

    //==============================================================================
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool highlighted, bool down) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
    void drawPopupMenuBackground (juce::Graphics&, int w, int h) override;
    juce::Font getPopupMenuFont() override;
    /** A long heading of a menu wraps onto more lines rather than widening its whole column. */
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;
    void drawPopupMenuSectionHeader (juce::Graphics&, const juce::Rectangle<int>& area, const juce::String& sectionName) override;
    /** How wide a heading's line may be before it wraps (before JUCE's own margin for headings). */
    static constexpr int headingWrapWidth = 170;
    static constexpr float menuFontHeight = 15.0f;
    /** The lines a menu heading of `text` is drawn in. */
    static juce::StringArray headingLineTexts (const juce::String& text);
    int getPopupMenuBorderSize() override;
    void drawComboBox (juce::Graphics&, int w, int h, bool down, int bx, int by, int bw, int bh, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    void drawLinearSlider (juce::Graphics&, int x, int y, int w, int h, float position, float minPosition,
                           float maxPosition, juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int w, int h, float proportion, float startAngle,
                           float endAngle, juce::Slider&) override;
    juce::Rectangle<int> getTooltipBounds (const juce::String& text, juce::Point<int> mouse, juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int w, int h) override;
    /** The alert box as JUCE draws it, its icon kept inside the room the window leaves it. */
    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea, juce::TextLayout&) override;
    void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h, bool ticked, bool enabled,
                      bool highlighted, bool down) override;
    void drawFileBrowserRow (juce::Graphics&, int width, int height, const juce::File&, const juce::String& filename,
                             juce::Image* icon, const juce::String& size, const juce::String& time, bool isDirectory,
                             bool selected, int index, juce::DirectoryContentsDisplayComponent&) override;

private:
    juce::Typeface::Ptr defaultFace;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LookAndFeel)
};

} // namespace tesk::kaldro
