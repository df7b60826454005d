#include "editor/PluginEditor.h"

namespace
{
    using LAF = tesk::kaldro::LookAndFeel;

    using tesk::kaldro::captionColour;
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

    patternZone = { 24, 508, 952, 256 };
    sequencerKey.setBounds (38, 538, 90, 24);
    playKey.setBounds (134, 538, 66, 24);
    for (int i = 0; i < 4; ++i)
        patternKeys[(size_t) i].setBounds (38 + 42 * i, 580, 36, 24);
    playMode.setBounds (38, 612, 86, 24);
    rateBox.setBounds (130, 612, 70, 24);
    lengthKnob.setBounds (42, 650, 36, 36);
    swingKnob.setBounds (101, 650, 36, 36);
    accentKnob.setBounds (160, 650, 36, 36);
    lockKey.setBounds (38, 708, 37, 24);
    clearKey.setBounds (79, 708, 39, 24);
    beatKey.setBounds (122, 708, 37, 24);
    copyKey.setBounds (163, 708, 41, 24);
    grid.setBounds (patternZone.getX() + 196, patternZone.getY() + 28, patternZone.getWidth() - 210, patternZone.getHeight() - 40);
    stepsTab.setBounds (patternZone.getRight() - 214, patternZone.getY() + 4, 60, 20);
    songTab.setBounds (patternZone.getRight() - 150, patternZone.getY() + 4, 60, 20);
    loopKey.setBounds (patternZone.getRight() - 80, patternZone.getY() + 4, 66, 20);
    songView.setBounds (grid.getX(), grid.getY() + 22, grid.getWidth(), grid.getHeight() - 22);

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

    if (status.isNotEmpty())
    {
        g.setFont (LAF::font (11.0f));
        g.setColour (p.c8.withAlpha ((juce::uint8) 0xd9));
        g.drawFittedText (status, 200, 49, 600, 13, juce::Justification::centred, 1, 0.7f);
    }

    const auto caption = captionColour (p);
    LAF::drawPanel (g, voiceZone.toFloat(), "02  THE VOICES", true, p);
    LAF::drawPanel (g, patternZone.toFloat(), "03  THE PATTERN", processor.raw[(size_t) tesk::kaldro::seqOnIndex]->load() > 0.5f, p);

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

    controls.paintCaptions (g, caption);

    g.setFont (LAF::data (9.0f));
    for (const auto& [box, label] : { std::pair<juce::Component*, const char*> { &playMode, "PLAY" }, { &rateBox, "RATE" } })
    {
        const auto b = box->getBounds();
        g.drawText (label, b.getX(), b.getBottom() + 1, b.getWidth(), 13, juce::Justification::centred);
    }
    const auto a = patternKeys[0].getBounds(), d = patternKeys[3].getBounds();
    g.drawText ("EDIT", a.getX(), a.getY() - 14, d.getRight() - a.getX(), 13, juce::Justification::centred);
}

tesk::kaldro::ControlKit::Captions TeskKaldroEditor::captionsOnPage() const
{
    auto all = controls.getCaptions();
    for (const auto& drum : strips)
        all.insert (all.end(), drum->getCaptions().begin(), drum->getCaptions().end());
    all.insert (all.end(), bellows.getCaptions().begin(), bellows.getCaptions().end());
    return all;
}
