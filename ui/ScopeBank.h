#pragma once

#include "engine/EngineTypes.h"
#include "ui/Coverage.h"
#include "ui/PageCache.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <optional>
#include <utility>

namespace tesk::scope
{

/** What one scope column shows. */
struct Channel
{
    juce::String name;
    juce::String label;     // routing and state, drawn at the right of the header
    bool muted = false;
    Trace trace;
};

/** The colours and fonts of the bank, asked for at every paint. */
struct Style
{
    juce::Colour fill, outline, guides, traceColour, textColour, dimColour;
    juce::Font labelFont, dataFont;
};

/** What a column's header shows of `label` beside `name` within `width`: all of it when both fit
    with a gap between them, else without the box's year, then without the parts before the
    routing ("SOLO"), then cut from the start; the name is never overlapped. */
juce::String headerLabel (const juce::String& name, const juce::String& label, const juce::Font& nameFont,
                          const juce::Font& labelFont, float width);

/** The strip of per-drum scopes: each column shows its drum's last hit as a min/max waveform
    with up to three older hits fading behind it, its peak and its window. The owner writes the
    public data and repaints; a click on a column asks the owner to play that drum. */
class Bank : public juce::Component,
             public juce::SettableTooltipClient
{
public:
    static constexpr int maxChannels = 8;
    static constexpr int maxOlder = 3;

    Bank();
    ~Bank() override;

    std::function<Style()> style;
    std::function<void (int)> onClick;

    int count = 0;                                                      // columns shown, 0..8
    std::array<Channel, maxChannels> channels;
    std::array<std::array<Trace, maxOlder>, maxChannels> older {};      // newest first
    std::array<int, maxChannels> olderCount {};                         // valid entries of `older`
    std::array<float, maxChannels> flash {};                            // 0..1

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;

    /** Everything column `i` paints (its outline's edge included): repainting this alone brings
        that column up to date, and a paint leaves out the columns its clip does not reach. */
    juce::Rectangle<int> columnArea (int i) const;

    /** What lies under the bank, drawn where the clip reaches within an area of it, and the key
        of that drawing. Given, the bank covers everything under it: each column's picture holds
        the page too, so the window copies one picture there, not two. */
    std::function<void (juce::Graphics&, juce::Rectangle<int>)> paintUnder;
    std::function<juce::uint64()> underKey;

    /** Repaints what column `i` shows differently from `before` (its channel and flash as last
        painted): the outline for a flash, the newly captured stretch of a growing trace, the
        footer when its words change, everything under the header for a new hit or a new
        scale, and the whole column for new words. */
    void repaintChanges (int i, const Channel& before, float flashBefore);

    /** Draws one capture into `area`: bars between each column's min and max, outlines through
        both, and with `cursor` a dot at the last captured column. Values beyond full scale are
        drawn at full scale; a column that is not a number is left out. */
    static void drawTrace (juce::Graphics& g, const Trace& t, juce::Rectangle<float> area, float scale,
                           juce::Colour c, bool cursor);

    /** The footer texts of a capture: "PK -6.0 dB" (or "PK -INF", or "NO HIT YET" before the
        first hit) at the left; its window, "12 ms", at the right (empty before the first hit or
        when the window is not a number). */
    static juce::String footerLeft (const Trace& t);
    static juce::String footerRight (const Trace& t);

    /** The label column `i` draws right of its name in `style`, as it fits its header. */
    juce::String shownLabel (int i, const Style& style) const;

private:
    /** The loudest peak column `i` shows with `current` as its newest trace: it sets the scale. */
    float loudest (int i, const Trace& current) const;

    /** The outline's colour at a flash level. */
    static juce::Colour outlineColour (const Style& s, float flashLevel);

    /** Column `i`'s face, header and guides, which stay put until new words or a new look
        (with its outline under the header and guides when given), and its older hits, which
        stay put until the next hit or a new scale; and the keys of everything they read. */
    void paintPlate (juce::Graphics& g, int i, const Style& s, std::optional<juce::Colour> outline) const;
    void paintOlder (juce::Graphics& g, int i, const Style& s, float scale) const;
    juce::uint64 plateKey (int i, const Style& s) const;
    void drawOutline (juce::Graphics& g, int i, juce::Rectangle<float> face) const;
    const juce::Path& outlineStroke (int i, juce::Rectangle<float> face, float scale) const;
    struct Outline
    {
        juce::Rectangle<float> face;
        float scale = 0.0f;
        juce::Path stroke;
    };
    mutable std::array<Outline, maxChannels> outlines;
    juce::uint64 faceKey (int i, const Style& s, float scale) const;

    struct Footer
    {
        bool valid = false;
        juce::uint32 hits = 0, peak = 0, length = 0;
        std::pair<juce::String, juce::String> words;     // footerLeft's and footerRight's
    };
    const Footer& footerOf (int i, const Trace& t) const;

    struct Words : tesk::kaldro::PageCache
    {
        Words() : PageCache (juce::Image::ARGB) {}
    };
    struct FooterWords : Words
    {
        mutable std::array<Footer, 2> kept;
        mutable size_t older = 0;     // the one asked for less recently
    };
    /** A column's picture holds its outline too: a flash lays only the outline's pixels again,
        which costs a fraction of filling the stroke over the picture at every tick. */
    struct Face : tesk::kaldro::TintedPicture
    {
        Face() : TintedPicture (juce::Image::ARGB) {}    // clear at the rounded corners, without the page under it
        Words plate;                                    // what lies under the older hits
    };
    std::array<Face, maxChannels> faces;
    std::array<FooterWords, maxChannels> footers;

    /** Where column `i` draws: its face, header row, trace and footer row. */
    struct Parts
    {
        juce::Rectangle<float> face, header, trace, footer;
    };
    Parts parts (int i) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Bank)
};

} // namespace tesk::scope
