/*
 * Places the sections and panels in the page's fixed units and paints what lies under them.
 * Painting is split in two: the fixed picture goes through a cache under a key made from what that
 * picture reads, while the status line is drawn directly over it. Whatever the fixed drawing comes
 * to depend on must therefore also go into staticKey, or the cached picture would not follow the
 * change.
 */
#include "editor/PluginEditor.h"
#include "ui/ClipTo.h"

#include <string_view>

namespace
{
    using LAF = tesk::kaldro::LookAndFeel;

    const auto& voiceZone = tesk::kaldro::DrumStrip::zone;
}

void TeskKaldroEditor::layoutContent()
{
    // Each section covers the whole page, so a control's place in its section is also its place on
    // the page. collectModule counts on this when it compares bounds with zones.
    header.setBounds (content.getLocalBounds());
    header.layout();

    scopes.setBounds (content.getLocalBounds());
    scopes.layout();

    const int Y = voiceZone.getY();
    for (auto& drum : strips)
    {
        drum->setBounds (content.getLocalBounds());
        drum->layout();
    }
    // The pill ends 14 units inside the zone's right edge (274 - 260), and the solo key ends 8
    // units left of the pill (382 - 100 - 274).
    boxesPill.setBounds (voiceZone.getRight() - 274, Y + 5, 260, 18);
    clearSolo.setBounds (voiceZone.getRight() - 382, Y + 5, 100, 18);

    boxesPage.setBounds (24, 64, 952, 776);

    patternPanel.setBounds (content.getLocalBounds());
    patternPanel.layout();

    bellows.setBounds (content.getLocalBounds());
    bellows.layout();

    for (auto* dock : { randomDock.get(), resetPanel.get() })
        if (dock != nullptr)
            dock->setBounds (dockBounds (*dock));
    if (historyPanel != nullptr)
        historyPanel->setBounds (656, 64, 320, 400);
    if (pad != nullptr)
        pad->setBounds (150, 540, 700, 300);
}

void TeskKaldroEditor::paintContent (juce::Graphics& g)
{
    const auto& p = lookAndFeel.palette();
    // What stays put is one picture; the sections draw only what moves over it. The scopes and
    // the grid hold what lies under them in pictures of their own.
    {
        // Ends the clip exclusions with this block, so they do not cut into the status line below.
        const juce::Graphics::ScopedSaveState saved (g);
        // Cut out only where the bank is visible and paints its own underlay; otherwise the cut
        // would leave a hole. Its bounds are relative to the scopes, hence the added position.
        if (const auto& bank = scopes.bank(); bank.isVisible() && bank.paintUnder)
            g.excludeClipRegion (bank.getBounds() + scopes.getPosition());
        if (const auto& grid = patternPanel.grid(); grid.isVisible() && grid.paintUnder)
            g.excludeClipRegion (grid.getBounds() + patternPanel.getPosition());
        pageKey = staticKey();
        pageCache.draw (g, content.getLocalBounds(), pageKey, [this, &p] (juce::Graphics& into)
        {
            // Back to front: the background, the voices' panel, then the sections' fixed parts on
            // top.
            LAF::drawBackground (into, content.getLocalBounds(), p);
            paintVoicesPanel (into, p);
            for (auto* section : sectionsOnPage())
                section->paintStatic (into);
        });
    }

    // A repaint that misses the status line's rectangle skips the text layout.
    if (status.isNotEmpty() && g.clipRegionIntersects ({ 200, 49, 600, 13 }))
    {
        g.setFont (LAF::font (11.0f));
        g.setColour (p.c8.withAlpha ((juce::uint8) 0xd9));
        g.drawFittedText (statusShown, 200, 49, 600, 13, juce::Justification::centred, 1, 0.7f);
    }
}

void TeskKaldroEditor::paintVoicesPanel (juce::Graphics& g, const tesk::kaldro::Palette& p) const
{
    LAF::drawPanel (g, voiceZone.toFloat(), "02  THE VOICES", true, p);

    const int u = voiceZone.getWidth() / 8, Y = voiceZone.getY(), h = voiceZone.getHeight();
    for (int m = 0; m < 8; ++m)
    {
        const int x0 = voiceZone.getX() + m * u;
        // The first column needs no divider on its left. The line starts 28 units down and stops
        // 10 above the bottom, and is left out if the zone is too low for it.
        if (m > 0 && h - 38 > 0)
        {
            g.setColour (p.c6);
            g.fillRect (x0, Y + 28, 1, h - 38);
        }
        if (muted (m))
        {
            g.setColour (p.c0.withAlpha ((juce::uint8) 0x59));
            // The veil is inset 2 units on each side and ends 8 above the bottom; the jmax calls
            // keep its width and height from going negative.
            g.fillRect (x0 + 2, Y + 54, juce::jmax (u, 4) - 4, juce::jmax (h, 62) - 62);
        }
    }
}

bool TeskKaldroEditor::muted (int voice) const
{
    return model.muted (voice);
}

juce::uint64 TeskKaldroEditor::staticKey()
{
    // The look, what the voices' panel reads (the mutes), and what each section says its own
    // fixed drawing reads.
    juce::MemoryOutputStream key;
    const auto& p = lookAndFeel.palette();
    for (const auto& c : { p.c0, p.c1, p.c2, p.c3, p.c4, p.c5, p.c6, p.c7, p.c8, p.c9, p.c10, p.c11, p.text, p.dim })
        key.writeInt ((int) c.getARGB());
    key.writeBool (p.syncopateHeadings);
    key.writeBool (p.light);
    for (int m = 0; m < tesk::kaldro::numVoices; ++m)
        key.writeBool (muted (m));
    for (const auto* section : sectionsOnPage())
        section->writeStaticKey (key);
    // The view reads the stream's bytes in place, so the key must stay alive and unchanged until
    // the hash is done.
    return (juce::uint64) std::hash<std::string_view> {} (std::string_view (static_cast<const char*> (key.getData()), key.getDataSize()));
}

std::vector<tesk::kaldro::Section*> TeskKaldroEditor::sectionsOnPage()
{
    // This order is also the order in which the fixed parts are painted. The pointers do not own
    // their sections.
    std::vector<tesk::kaldro::Section*> all { &header, &scopes, &patternPanel, &bellows };
    for (const auto& drum : strips)
        all.push_back (drum.get());
    return all;
}

tesk::kaldro::ControlKit::Captions TeskKaldroEditor::captionsOnPage() const
{
    auto all = patternPanel.getCaptions();
    // begin() and end() come from separate calls, so getCaptions must hand out the same container
    // both times, not a fresh copy.
    for (const auto& drum : strips)
        all.insert (all.end(), drum->getCaptions().begin(), drum->getCaptions().end());
    all.insert (all.end(), bellows.getCaptions().begin(), bellows.getCaptions().end());
    return all;
}
