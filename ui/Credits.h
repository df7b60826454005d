#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <span>
#include <vector>

namespace tesk::thanks
{

/** One line of the thanks: kind 0 a heading, 1 a name in the flowing rows, 4 the featured name
    with its note, any other a name with its note. Texts are 8-bit; bytes above 127 are Latin-1. */
struct Entry
{
    int kind;
    const char* text;
    const char* note;
};

/** The thanks, in the order they appear: the featured entry first, the closing entry last. */
extern const std::span<const Entry> entries;

/** The product title: a click opens the credits page. Paints nothing. */
class NameSpot : public juce::Component,
                 public juce::SettableTooltipClient
{
public:
    ~NameSpot() override;

    std::function<void()> onClick;

    void mouseUp (const juce::MouseEvent&) override;
};

/** The credits page: a dark wall over the whole editor on which the thanks fade in, engraved.
    Any click, Return, Esc or Space closes it; the wheel and the cursor and page keys scroll. Its
    animation advances by the timer's period at each tick, never by the wall clock. */
class Page : public juce::Component,
             public juce::Timer
{
public:
    explicit Page (const juce::String& title);
    ~Page() override;

    enum Style { standalone = 1, note = 2, heading = 3, inRow = 4 };

    /** One laid-out line, in page units before scrolling. */
    struct Item
    {
        juce::String text;
        juce::Font font;
        float x = 0, y = 0, w = 0, h = 0;
        Style style = note;
        float order = 0;
    };

    /** Hides the page; installed by showOver when empty. */
    std::function<void()> onClose;

    /** Shows the page over `host` (its child from then on), from the top and the first moment. */
    void showOver (juce::Component& host);

    static juce::Font engraved (float height, float kerning);

    const std::vector<Item>& getItems() const noexcept { return items; }
    float getScroll() const noexcept { return scroll; }
    float getElapsed() const noexcept { return elapsed; }
    float getContentHeight() const noexcept { return contentHeight; }
    int getHover() const noexcept { return hover; }
    /** The largest scroll: how far the content reaches below the page's text area. */
    float scrollRange() const;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;
    void timerCallback() override;

private:
    juce::String title;
    std::vector<Item> items;
    // Each item's text laid out once, at its place before scrolling: a frame only draws it.
    std::vector<juce::GlyphArrangement> glyphs;
    float scroll = 0;
    float elapsed = 0;
    float contentHeight = 0;
    int hover = -1;

    void layOut (float width, float height, float size);
    void scrollTo (float offset);
    void close();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Page)
};

} // namespace tesk::thanks
