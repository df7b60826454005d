// The editor's code reaches the instrument through the model alone: what a host holds is a thin
// AudioProcessorEditor around the window, and the pad's controls hand out no parameter.

#include "EditorKit.h"
#include "editor/EditorMenus.h"
#include "editor/PluginEntry.h"
#include "pad/PadEngine.h"

#include <gtest/gtest.h>

#include <type_traits>

using namespace tesk::test;

// JUCE's AudioProcessorEditor offers its processor to anyone; the window is none, and the pad's
// calls give nothing that writes a parameter.
static_assert (! std::is_base_of_v<juce::AudioProcessorEditor, TeskKaldroEditor>);
static_assert (! std::is_convertible_v<decltype (std::declval<tesk::pad::Controls&>().padParameter (0)),
                                       const juce::AudioProcessorParameter*>);
static_assert (std::is_const_v<std::remove_pointer_t<decltype (tesk::pad::Controls::Setup {}.targets)::value_type>>);

TEST (EditorDoor, TheHostsEditorHoldsTheWindowAndBothKeepOneSize)
{
    EditorRig rig;
    auto& host = *rig.plugin;
    auto& e = *rig.editor;
    ASSERT_EQ (TeskKaldroEditor::within (&host), &e);
    EXPECT_EQ (host.getLocalBounds(), e.getBounds());
    EXPECT_TRUE (host.isResizable());
    EXPECT_EQ (host.getConstrainer(), &e.sizeRule());

    // The window's own changes (the SIZE menu, a fit) carry the host's editor with them.
    e.setSize (850, 734);
    EXPECT_EQ (host.getWidth(), 850);
    EXPECT_EQ (host.getHeight(), 734);

    // The host's changes go through the window's rule: its shape, its largest size.
    for (const auto asked : { juce::Rectangle<int> { 0, 0, 1200, 700 }, juce::Rectangle<int> { 0, 0, 4000, 4000 } })
    {
        host.setBoundsConstrained (asked);
        EXPECT_NEAR ((double) host.getWidth() / (double) host.getHeight(), 1000.0 / 864.0, 0.003) << asked.toString();
        EXPECT_LE (host.getWidth(), 1750) << asked.toString();
        EXPECT_EQ (e.getBounds(), host.getLocalBounds()) << asked.toString();
        EXPECT_FLOAT_EQ (e.page().getTransform().mat00, (float) host.getWidth() / 1000.0f);
    }
    EXPECT_EQ (host.getWidth(), 1750);

    // One corner, the window's, dragged through the same rule.
    EXPECT_NE (findChild<juce::ResizableCornerComponent> (e), nullptr);
    int corners = 0;
    for (auto* child : host.getChildren())
        corners += dynamic_cast<juce::ResizableCornerComponent*> (child) != nullptr ? 1 : 0;
    EXPECT_EQ (corners, 0);
}

TEST (EditorDoor, ThePluginsEditorIsTheWindowInItsHolder)
{
    EditorRig rig;
    std::unique_ptr<juce::AudioProcessorEditor> made (rig.processor->createEditor());
    ASSERT_NE (made, nullptr);
    auto* window = TeskKaldroEditor::within (made.get());
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (made->getLocalBounds(), window->getBounds());
    made.reset();
    drainMessages();
}

// The standalone's application lends the editor two things of its devices, and the editor reaches
// the devices through them alone (JUCE's holder is the application's: the layer check keeps it
// there); a host's editor, lent nothing, is never told it is silent.
TEST (EditorDoor, TheEditorReachesTheStandalonesDevicesThroughWhatItIsLent)
{
    juce::StringPairArray boxesSeen;
    boxesSeen.set ("boxesSeen", "1");
    EditorRig app (juce::AudioProcessor::wrapperType_Standalone, boxesSeen);
    EditorRig host (juce::AudioProcessor::wrapperType_VST3, boxesSeen);
    int opened = 0;
    bool silent = true;
    struct Lent
    {
        Lent (std::function<void()> o, std::function<bool()> s) { tesk::kaldro::ui::lendStandaloneDevices ({ std::move (o), std::move (s) }); }
        ~Lent() { tesk::kaldro::ui::lendStandaloneDevices ({}); }
    };
    {
        const Lent lent ([&opened] { ++opened; }, [&silent] { return silent; });
        app.tick();
        host.tick();
        EXPECT_EQ (app.editor->scopesSection().getHint(), tesk::kaldro::ui::noAudioDevice);
        EXPECT_EQ (host.editor->scopesSection().getHint(), "THE SONG IS STOPPED  |  PRESS PLAY IN YOUR DAW");
        EXPECT_TRUE (tesk::kaldro::ui::openStandalonePorts());
        EXPECT_EQ (opened, 1);

        silent = false;
        app.tick();
        EXPECT_EQ (app.editor->scopesSection().getHint(), "PRESS PLAY (OR SPACE)");
    }

    // Taken back as the application quits: nothing to open, nothing silent.
    silent = true;
    app.tick();
    EXPECT_EQ (app.editor->scopesSection().getHint(), "PRESS PLAY (OR SPACE)");
    EXPECT_FALSE (tesk::kaldro::ui::openStandalonePorts());
    EXPECT_EQ (opened, 1);
}

TEST (EditorDoor, ThePadsAxesMoveTheirOwnParametersOnly)
{
    TempFolder folder;
    auto processor = makeProcessor (folder.dir);
    auto& pad = processor->pad();
    for (int k = 0; k < 4; ++k)
    {
        auto* axis = pad.padParameter (k);
        ASSERT_NE (axis, nullptr);
        auto* param = processor->parameters().getParameter ("pad" + tesk::pad::axisLetter (k));
        ASSERT_NE (param, nullptr);
        axis->setValue (0.25f + 0.125f * (float) k);
        EXPECT_FLOAT_EQ (param->getValue(), 0.25f + 0.125f * (float) k);
        EXPECT_FLOAT_EQ (axis->getValue(), param->getValue());
        axis->setValue (2.0f);
        EXPECT_FLOAT_EQ (param->getValue(), 1.0f) << "kept within 0..1";
    }
    EXPECT_EQ (pad.padParameter (4), nullptr);
    EXPECT_EQ (pad.padParameter (-1), nullptr);
}
