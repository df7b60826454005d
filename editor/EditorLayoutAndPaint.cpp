#include "editor/PluginEditor.h"
#include "ui/ClipTo.h"

namespace
{
    using LAF = tesk::kaldro::LookAndFeel;

    const auto& voiceZone = tesk::kaldro::DrumStrip::zone;
}

void TeskKaldroEditor::layoutContent()
{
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
    LAF::drawBackground (g, content.getLocalBounds(), p);

    if (status.isNotEmpty() && g.clipRegionIntersects ({ 200, 49, 600, 13 }))
    {
        g.setFont (LAF::font (11.0f));
        g.setColour (p.c8.withAlpha ((juce::uint8) 0xd9));
        g.drawFittedText (status, 200, 49, 600, 13, juce::Justification::centred, 1, 0.7f);
    }

    const tesk::kaldro::ClipTo clip (g, voiceZone.expanded (1));
    if (! clip)
        return;
    LAF::drawPanel (g, voiceZone.toFloat(), "02  THE VOICES", true, p);

    const int u = voiceZone.getWidth() / 8, Y = voiceZone.getY(), h = voiceZone.getHeight();
    for (int m = 0; m < 8; ++m)
    {
        const int x0 = voiceZone.getX() + m * u;
        if (m > 0 && h - 38 > 0)
        {
            g.setColour (p.c6);
            g.fillRect (x0, Y + 28, 1, h - 38);
        }
        if (processor.raw[(size_t) tesk::kaldro::voiceIndex (m, tesk::kaldro::slotMute)]->load() > 0.5f)
        {
            g.setColour (p.c0.withAlpha ((juce::uint8) 0x59));
            g.fillRect (x0 + 2, Y + 54, juce::jmax (u, 4) - 4, juce::jmax (h, 62) - 62);
        }
    }
}

tesk::kaldro::ControlKit::Captions TeskKaldroEditor::captionsOnPage() const
{
    auto all = patternPanel.getCaptions();
    for (const auto& drum : strips)
        all.insert (all.end(), drum->getCaptions().begin(), drum->getCaptions().end());
    all.insert (all.end(), bellows.getCaptions().begin(), bellows.getCaptions().end());
    return all;
}
