#pragma once

#include "processor/EditorModel.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tesk::kaldro::ui
{

/** The undo history (its steps named as in base/UndoNames.h).

    The panel lists every step, done and undone, newest at the top; a click on a row undoes or
    redoes as many steps as it takes to get there. It polls the history every 200 ms. */
class HistoryPanel : public juce::Component,
                     public juce::ListBoxModel,
                     public juce::Timer
{
public:
    explicit HistoryPanel (EditHistory& history);
    ~HistoryPanel() override;

    /** Re-reads the history; the list changes (and follows the current row) only when it did. */
    void reload();
    /** Scrolls the list just enough to show the current row whole. */
    void showCurrentRow();

    /** What a row of the list shows: its text ("NOW   " in front on the current row), the time
        of day of its step (empty when the name carries none), and whether it is the current
        row or an undone step ahead of it. */
    struct Row
    {
        juce::String text;
        juce::String time;
        bool current = false;
        bool ahead = false;
    };

    Row rowAt (int row) const;

    std::function<void()> onClose;
    std::function<void (const juce::String&)> onMessage;

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent&) override;

    void timerCallback() override;

    static constexpr int rowHeight = 24;

private:
    EditHistory& history;

public:
    juce::ListBox list;
    juce::TextButton closeKey { "CLOSE" };

private:
    juce::StringArray past;     // done steps, the latest first
    juce::StringArray future;   // undone steps, the next to redo first

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HistoryPanel)
};

} // namespace tesk::kaldro::ui
