#include "editor/ScopesSection.h"

#include "engine/Boxes.h"
#include "ui/ClipTo.h"

#include <bit>
#include <cmath>

namespace tesk::kaldro
{

ScopesSection::ScopesSection (const LookAndFeel& l) : look (l)
{
    paintOnlyWithin (zone.expanded (2));
    scopes.setTooltip ("THE SCOPES: each drum's last hit, its real waveform after its circuit, drawn as it plays; the hits before fade behind. PK: its peak. The time: the window. Click a scope: the drum plays");
    addAndMakeVisible (scopes);
}

void ScopesSection::layout()
{
    scopes.setBounds (36, 92, 928, 90);
}

void ScopesSection::refresh (const View& view, const std::array<Drum, numVoices>& drums, bool anySolo)
{
    // Only what moved is painted again: a kit at rest costs nothing, one hat's trace growing
    // costs the stretch it grew by.
    const bool allChanged = scopes.count != numVoices;
    scopes.count = numVoices;
    for (int v = 0; v < numVoices; ++v)
    {
        const auto& drum = drums[(size_t) v];
        tesk::scope::Channel channel;
        channel.name = voiceNames[(size_t) v];
        channel.label = boxYears[(size_t) clampBox (drum.box)];
        if (drum.ownOutput)
            channel.label << "  > " << "OUT " << (v + 2);
        if (drum.solo)
            channel.label = "SOLO  " + channel.label;
        channel.muted = anySolo ? ! drum.solo : drum.muted;
        channel.trace = view.scopes[v];

        auto& heldChannel = scopes.channels[(size_t) v];
        auto& flash = scopes.flash[(size_t) v];
        const auto before = heldChannel;
        const float flashBefore = flash;
        if (channel.trace.hits != heldChannel.trace.hits)
        {
            // A new hit: the trace it replaces joins the fading ones behind it.
            if (heldChannel.trace.columns >= 5)
            {
                auto& older = scopes.older[(size_t) v];
                older[2] = older[1];
                older[1] = older[0];
                older[0] = heldChannel.trace;
                auto& n = scopes.olderCount[(size_t) v];
                n = juce::jmin (n, 2) + 1;
            }
            flash = 1.0f;
        }
        heldChannel = channel;
        if (flash > 0.0f)
            flash = juce::jmax (flash - 0.08f, 0.0f);
        if (! allChanged)
            scopes.repaintChanges (v, before, flashBefore);
    }
    if (allChanged)
        scopes.repaint();
}

void ScopesSection::showTransport (const View& view, bool seqOn, const juce::String& newHint)
{
    // The words change with a running step eight times a second, the tick comes thirty: they
    // are put together, and repainted, only when what they say has moved.
    const bool moved = line.isEmpty() || seqOn != sequencerOn || view.running != shown.running || view.songMode != shown.songMode
                    || view.songEnded != shown.songEnded || view.songSlot != shown.songSlot || view.pattern != shown.pattern
                    || view.step != shown.step || view.length != shown.length
                    || std::bit_cast<juce::uint64> (view.bpm) != std::bit_cast<juce::uint64> (shown.bpm);
    shown = view;
    sequencerOn = seqOn;
    if (newHint != hint)
        repaintHead();
    hint = newHint;
    if (! moved)
        return;
    auto next = transportLine();
    // A step changes a few figures of a line that sits right-aligned in a wide head: only the
    // stretch the old and the new words cover is painted again (nothing while a hint hides it).
    if (next != line && hint.isEmpty())
        repaint (lineReach (line).getUnion (lineReach (next)));
    line = std::move (next);
}

juce::Rectangle<int> ScopesSection::lineBox()
{
    return { zone.getRight() - 534, zone.getY() + 9, 520, 14 };
}

juce::Rectangle<int> ScopesSection::lineReach (const juce::String& words)
{
    const auto box = lineBox();
    const int width = (int) std::ceil (LookAndFeel::data (9.5f).getStringWidthFloat (words));
    // A few pixels beyond the advance widths, for the glyphs' edges and their smoothing.
    return box.withLeft (box.getRight() - width).expanded (3, 2).getIntersection (headArea());
}

juce::String ScopesSection::transportLine() const
{
    const double bpm = std::isfinite (shown.bpm) ? shown.bpm : 0.0;
    const auto tempo = juce::String (bpm, 1) + " BPM";
    if (! shown.running)
        return (sequencerOn ? "STOPPED" : "SEQUENCER OFF") + juce::String ("   ") + tempo;
    if (shown.songMode && shown.songEnded)
        return "THE SONG HAS ENDED   " + tempo;
    return "PLAYING " + (shown.songMode ? "SONG " + juce::String (shown.songSlot + 1) + "   " : juce::String())
         + juce::String::charToString ((juce::juce_wchar) ('A' + clampPattern ((int) shown.pattern)))
         + "   STEP " + juce::String (shown.step + 1) + " / " + juce::String (shown.length) + "   " + tempo;
}

juce::Rectangle<int> ScopesSection::headArea()
{
    return { zone.getX() + 160, zone.getY() + 4, zone.getWidth() - 160, 24 };
}

void ScopesSection::repaintHead()
{
    repaint (headArea());
}

void ScopesSection::paintStatic (juce::Graphics& g)
{
    LookAndFeel::drawPanel (g, zone.toFloat(), "01  THE SCOPES", true, look.palette());
}

void ScopesSection::paint (juce::Graphics& g)
{
    // The transport line or the hint, over the panel's head.
    const ClipTo clip (g, headArea());
    if (! clip)
        return;
    const auto& p = look.palette();

    if (hint.isNotEmpty())
    {
        g.setFont (LookAndFeel::font (11.0f));
        // Past 4.5:1 against the panel's mean shade, so the page's gradient under it cannot pull it below.
        g.setColour (legible::reach (p.c11, LookAndFeel::panelUnder (p), 5.0f));
        g.drawText (hint, juce::Rectangle<int> { zone.getX() + 160, zone.getY() + 9, zone.getWidth() - 174, 14 },
                    juce::Justification::centredRight, true);
        return;
    }

    g.setFont (LookAndFeel::data (9.5f));
    g.setColour (captionColour (p));
    g.drawText (line, lineBox(), juce::Justification::centredRight, true);
}

} // namespace tesk::kaldro
