#pragma once

#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"

/** The editor as the formats hold it: a thin AudioProcessorEditor around the instrument's window,
    which it hands the model alone. It knows the processor's class, so only the plug-in's entry,
    the tests and the benchmarks may include it. Its size is its window's: the window's changes
    of size go through the window's rule, and the host's through the same rule here. */
class TeskKaldroPluginEditor : public juce::AudioProcessorEditor
{
public:
    explicit TeskKaldroPluginEditor (TeskKaldroProcessor& instrument)
        : TeskKaldroPluginEditor (instrument, TeskKaldroEditor::defaultSettingsFile()) {}

    /** Keeps the window's settings in the given file (tests). */
    TeskKaldroPluginEditor (TeskKaldroProcessor& instrument, const juce::File& settingsFile)
        : juce::AudioProcessorEditor (instrument), editor (instrument, settingsFile)
    {
        addAndMakeVisible (editor);
        // The window has its own corner; the host resizes it through the same rule.
        setConstrainer (&editor.sizeRule());
        // A VST3 host told it may size the view too may keep its window at least as large as the
        // view was when it first showed, and bring it back there when the editor shrinks below
        // that (Ardour does); told it may not, it follows every size the editor asks for, as LV2
        // hosts told the same do. After the constrainer, which sets the flag again.
        setResizable (instrument.wrapperType != juce::AudioProcessor::wrapperType_VST3, false);
        setSize (editor.getWidth(), editor.getHeight());
    }

    TeskKaldroEditor& window() noexcept { return editor; }

    void resized() override { editor.setBounds (getLocalBounds()); }
    void childBoundsChanged (juce::Component*) override { setSize (editor.getWidth(), editor.getHeight()); }

private:
    TeskKaldroEditor editor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TeskKaldroPluginEditor)
};
