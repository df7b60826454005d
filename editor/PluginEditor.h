#pragma once

#include "engine/EngineTypes.h"
#include "editor/BellowsSection.h"
#include "editor/DrumStrip.h"
#include "editor/HeaderSection.h"
#include "editor/NativeWindow.h"
#include "editor/PatternSection.h"
#include "editor/ScopesSection.h"
#include "editor/SettingsFile.h"
#include "processor/EditorModel.h"
#include "ui/BoxesView.h"
#include "ui/Credits.h"
#include "ui/HistoryPanel.h"
#include "ui/LookAndFeel.h"
#include "ui/PageCache.h"
#include "ui/RandomDock.h"
#include "ui/ScopeBank.h"
#include "ui/SongView.h"
#include "ui/StepGrid.h"
#include "ui/Widgets.h"
#include "ui/PadPanel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

/** The instrument's window: a 1000 x 864 page scaled to the window, on which the sections (the
    header, THE SCOPES, a strip per drum, THE PATTERN, THE BELLOWS) own their controls. The editor
    keeps the panels over them, the status line, the scaling and the tick that hands each section
    what it shows. Its state is its own: outside, it offers what a user does, the sections and
    panels by accessor, and setters for what tests answer in a user's place.

    It knows the instrument only as the model: the AudioProcessorEditor a host holds is a thin
    one around it, made by the plug-in's entry (editor/PluginEntry.h), which hands it nothing else. */
class TeskKaldroEditor : public juce::Component,
                         public juce::Timer
{
public:
    static constexpr int designWidth = 1000;
    static constexpr int designHeight = 864;
    static constexpr int tickMs = 33;
    static constexpr int statusMs = 5000;

    /** The editor of `model`, all it reads and edits. Keeps its settings where JUCE keeps an
        application's settings. */
    explicit TeskKaldroEditor (tesk::kaldro::EditorModel& model);
    /** Keeps its settings in the given file instead (tests). */
    TeskKaldroEditor (tesk::kaldro::EditorModel& model, const juce::File& settingsFile);
    ~TeskKaldroEditor() override;

    /** The editor in `holder` (a host's AudioProcessorEditor around it) or `holder` itself; null
        when there is none. */
    static TeskKaldroEditor* within (juce::Component* holder);
    /** What every change of size goes through: the corner, the host's window, the standalone's. */
    juce::ComponentBoundsConstrainer& sizeRule() noexcept { return screenFit; }

    /** Where the settings live when no file is given: ~/.config/Pavikor/TESK KALDRO.settings on Linux. */
    static juce::File defaultSettingsFile();

    //==============================================================================
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;
    void timerCallback() override;
    void parentHierarchyChanged() override;

    //==============================================================================
    /** The one status-line setter: the text shows for at least five seconds. */
    void showStatus (const juce::String& text);
    const juce::String& getStatus() const noexcept { return status; }
    /** A note the user must not miss (a settings file kept aside): it waits while the boxes page
        is open or about to open and while the status line says something else, then shows as
        any status does; notes show one after another. */
    void showNote (const juce::String& text);
    /** What the status line shows of it. */
    const juce::String& getStatusShown() const noexcept { return statusShown; }

    tesk::kaldro::SettingsFile& getSettings() noexcept { return *settings; }

    //==== the page, its sections and the panels over it ========================================
    /** The page every control lives on, in design units. */
    juce::Component& page() noexcept { return content; }
    const juce::Component& page() const noexcept { return content; }
    tesk::kaldro::LookAndFeel& look() noexcept { return lookAndFeel; }
    const tesk::kaldro::LookAndFeel& look() const noexcept { return lookAndFeel; }
    /** FOLLOWS THE BOX in the SKIN / SIZE menu is ticked. */
    bool followsTheBox() const noexcept { return followsBox; }

    tesk::kaldro::HeaderSection& headerSection() noexcept { return header; }
    const tesk::kaldro::HeaderSection& headerSection() const noexcept { return header; }
    tesk::kaldro::ScopesSection& scopesSection() noexcept { return scopes; }
    const tesk::kaldro::ScopesSection& scopesSection() const noexcept { return scopes; }
    tesk::kaldro::DrumStrip& strip (int voice) noexcept { return *strips[(size_t) tesk::kaldro::clampVoice (voice)]; }
    const tesk::kaldro::DrumStrip& strip (int voice) const noexcept { return *strips[(size_t) tesk::kaldro::clampVoice (voice)]; }
    tesk::kaldro::PatternSection& patternSection() noexcept { return patternPanel; }
    const tesk::kaldro::PatternSection& patternSection() const noexcept { return patternPanel; }
    tesk::kaldro::BellowsSection& bellowsSection() noexcept { return bellows; }
    const tesk::kaldro::BellowsSection& bellowsSection() const noexcept { return bellows; }
    juce::TextButton& boxesPillKey() noexcept { return boxesPill; }
    juce::TextButton& clearSoloKey() noexcept { return clearSolo; }

    /** The pad, the history and the docks are null while closed. */
    tesk::kaldro::ui::BoxesView& boxesView() noexcept { return boxesPage; }
    tesk::pad::Panel* padPanel() const noexcept { return pad.get(); }
    tesk::kaldro::ui::HistoryPanel* historyView() const noexcept { return historyPanel.get(); }
    tesk::kaldro::ui::RandomDock* randomView() const noexcept { return randomDock.get(); }
    tesk::kaldro::ui::RandomDock* resetView() const noexcept { return resetPanel.get(); }
    tesk::thanks::Page& creditsPage() noexcept { return thanksPage; }

    //==== what tests answer in a user's place ==================================================
    /** Shows every menu of the editor; empty, JUCE shows it. */
    using PopUp = std::function<void (juce::PopupMenu, juce::PopupMenu::Options, std::function<void (int)>)>;
    /** Asks where to save: title, proposed file, pattern; answers with the file, or with none when
        cancelled. */
    using AskSaveFile = std::function<void (const juce::String&, const juce::File&, const juce::String&,
                                            std::function<void (const juce::File&)>)>;
    /** Asks whether an existing file may be replaced. */
    using AskReplace = std::function<void (const juce::File&, std::function<void (bool)>)>;
    /** Opens the MIDI learn menu of a target at its control. */
    using LearnMenu = std::function<void (int target, juce::Component& anchor)>;

    /** Where MY PRESETS, MY KITS and MY SEQUENCES are kept. */
    struct UserFolders
    {
        juce::File presets, kits, sequences;
    };

    /** The clock the status line and the tick read (ms). */
    void setClock (std::function<juce::uint32()> c) { clock = std::move (c); }
    void setPopUp (PopUp p) { popUp = std::move (p); }
    void setAskSaveFile (AskSaveFile a) { askSaveFile = std::move (a); }
    void setAskReplace (AskReplace a) { askReplace = std::move (a); }
    /** Opens the standalone application's audio and MIDI settings; false when there are none. */
    void setOpenPorts (std::function<bool()> o) { openPorts = std::move (o); }
    void setLearnMenu (LearnMenu l) { learnMenu = std::move (l); }
    void setUserFolders (UserFolders f) { userFolders = std::move (f); }

private:
    /** The page every control lives on, in design units. */
    struct Content : public juce::Component
    {
        explicit Content (TeskKaldroEditor& e) : editor (e) {}
        void paint (juce::Graphics& g) override { editor.paintContent (g); }
        void resized() override { editor.layoutContent(); }
        /** A value bubble shows over its neighbours and lets their clicks through, as it did as
            a window of its own. */
        void childrenChanged() override
        {
            for (auto* child : getChildren())
                if (dynamic_cast<juce::BubbleComponent*> (child) != nullptr)
                    child->setInterceptsMouseClicks (false, false);
        }
        TeskKaldroEditor& editor;
    };

    //==============================================================================
    /** showStatus for callbacks that may outlive the editor: once it is gone they do nothing. */
    std::function<void (const juce::String&)> statusSink();

    /** Re-decides the followed box look; re-skins when it changed or when forced. */
    void followBox (bool force);

    void layoutContent();
    void paintContent (juce::Graphics&);
    void paintVoicesPanel (juce::Graphics&, const tesk::kaldro::Palette&) const;
    bool muted (int voice) const;       // the drum's MUTE is on
    /** What the picture of the page's fixed drawing depends on; a change draws it again. */
    juce::uint64 staticKey();
    /** Adds the parts of the page that the open panels hide whole (page units). */
    void hiddenByPanels (juce::RectangleList<int>& out) const;

    /** The clock the status line and the tick read (ms); tests replace it. */
    std::function<juce::uint32()> clock = [] { return juce::Time::getMillisecondCounter(); };

    //==============================================================================
    /** The largest size the editor may take on the display its window is on: that display's
        user area less what the window adds around the editor (title bar, borders), from where
        the window is when it stays there (a host's window, a drag of the corner). Empty while
        the editor is on no screen. */
    juce::Rectangle<int> roomOnScreen (bool staysWhereItIs = false) const;
    /** What the editor's own window (the standalone's) adds around it: title bar, borders, what
        its content puts above and left of it; nothing in a host's window. */
    juce::BorderSize<int> ownWindowAround() const;
    /** `wanted`, or the largest scale below it that fits roomOnScreen (never below 0.7). */
    float fittedScale (float wanted, bool staysWhereItIs = false) const;
    /** The size the settings ask for (0.7 to 1.75), whatever the screen made of it. */
    float storedScale() const;
    /** Shrinks the editor to fit its display and moves its window inside it. */
    void fitOnScreen();
    /** The status line of a size the display has no room for, and what it came to instead. */
    static juce::String tooBigForScreen (int percent, float fitted);
    /** Says a fit from `tried` came to `fitted`, named by the size asked for: a later fit (once
        a window manager's frame is known) starts from what an earlier one made of it, which no
        one asked for. */
    void tellFitted (float tried, float fitted);

    /** Keeps every size change (the corner, the host, the SIZE menu) within the display, and the
        standalone's window inside it. */
    struct ScreenFit : public juce::ComponentBoundsConstrainer,
                       private juce::ComponentListener
    {
        explicit ScreenFit (TeskKaldroEditor& e) : editor (e) {}
        ~ScreenFit() override;

        void checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previous, const juce::Rectangle<int>& limits,
                          bool stretchingTop, bool stretchingLeft, bool stretchingBottom, bool stretchingRight) override;
        /** A drag of the corner starts: what it cannot reach goes unsaid while it lasts. */
        void resizeStart() override { dragging = true; }
        /** A drag of the corner ends: the size it came to is kept for the next start. */
        void resizeEnd() override;

        /** Watches the editor's top-level window from now on. */
        void follow (juce::Component* top);
        /** The standalone's window moved inside its display's user area; a host's window is the
            host's to place. */
        void keepWindowOnScreen();
        /** Sizes the editor's own window to hold the editor and no more. */
        void holdEditor();
        /** The frame around the window now, as the last fit counted it. */
        void noteFrame();
        /** Called at each tick: for half a minute after the window opens, a frame a window
            manager puts around it (no event says so when the window itself stays where it was)
            fits it again, the frame counted, as does a size or a place that got past the fit.
            A busy machine's window manager may take seconds. */
        void watchNewFrame();
        void watchNewFrameFromNow() { frameTicksLeft = 30000 / tickMs; }

    private:
        /** The size of the editor's own window that holds it; none in a host's window. */
        std::optional<juce::Point<int>> ownWindowSizeForEditor() const;
        bool holdsEditor() const;

        // A size change brings the window back inside; where the user moves it is the user's.
        void componentMovedOrResized (juce::Component&, bool, bool wasResized) override
        {
            if (wasResized)
                keepWindowOnScreen();
        }

        TeskKaldroEditor& editor;
        juce::Component::SafePointer<juce::Component> watched;
        bool dragging = false;
        juce::BorderSize<int> frameSeen;
        int frameTicksLeft = 0;
    };

    //==============================================================================
    bool followsBox = true;
    juce::TextButton clearSolo { "CLEAR SOLO" };
    tesk::kaldro::EditorModel& model;
    tesk::kaldro::LookAndFeel lookAndFeel;
    Content content { *this };
    tesk::kaldro::HeaderSection header { lookAndFeel };
    tesk::kaldro::ui::BoxesView boxesPage;
    juce::TextButton boxesPill;
    int lastBoxHash = -1;
    std::unique_ptr<tesk::pad::Panel> pad;
    tesk::kaldro::ScopesSection scopes { lookAndFeel };
    std::array<std::unique_ptr<tesk::kaldro::DrumStrip>, tesk::kaldro::numVoices> strips;
    tesk::kaldro::PatternSection patternPanel;
    bool songShown = false;
    tesk::kaldro::BellowsSection bellows;
    std::unique_ptr<tesk::kaldro::ui::RandomDock> randomDock, resetPanel;
    std::unique_ptr<tesk::kaldro::ui::HistoryPanel> historyPanel;
    juce::TooltipWindow tooltipWindow { nullptr, 650 };
    tesk::thanks::Page thanksPage { "TESK KALDRO" };
    ScreenFit screenFit { *this };
    juce::ResizableCornerComponent resizer { this, &screenFit };
    std::unique_ptr<tesk::kaldro::SettingsFile> settings;
    std::unique_ptr<juce::FileChooser> chooser;
    std::array<float, tesk::kaldro::numValues> gestureStart {};
    std::array<float, 4> gesturePad {};     // the pad's axes and settings, and the names, at the press
    juce::ValueTree gesturePadSettings;
    tesk::kaldro::Names gestureNames;
    int gestureCount = 0;
    bool pressOpened = false;   // a control opened the press's step before the editor heard of it
    void openPressStep();
    /** Wheel notches on one control, one step named as a drag's: a press, another control, an
        undo or a pause ends the run. */
    struct WheelRun
    {
        juce::Component::SafePointer<juce::Component> control;
        int count = -1;             // the gestureCount the run's step was opened with
        juce::uint32 lastMs = 0;
        juce::String name;          // the step's name as the run gave it; empty while unnamed
    } wheelRun;
    static constexpr juce::uint32 wheelPauseMs = 1000;
    /** The control a wheel over `c` moves (a knob, the pad), or null. */
    juce::Component* wheeledControl (juce::Component* c) const;
    /** Names the run's step, again as it grows. */
    void nameWheelRun();

    /** Keys that reach the editor's window while nothing of the editor has the focus (a dialog
        or a menu just closed, the window manager handed the keys to the bare window) are the
        editor's: it takes them, and the focus with them. */
    struct WindowKeys : public juce::KeyListener
    {
        explicit WindowKeys (TeskKaldroEditor& e) : editor (e) {}
        ~WindowKeys() override { follow (nullptr); }
        /** Listens to the editor's top-level window from now on. */
        void follow (juce::Component* top);
        bool keyPressed (const juce::KeyPress& key, juce::Component*) override;

        TeskKaldroEditor& editor;
        juce::Component::SafePointer<juce::Component> watched;
    } windowKeys { *this };
    /** The keyboard focus back to the editor once a dialog of its own has closed. */
    void takeKeysBack();
    std::array<float, 4> padAxes();
    /** What the last counted press was on: a choice box names its step when its pop-up answers. */
    juce::Component::SafePointer<juce::Component> gesturePressed;
    juce::String status, statusShown;   // the text, and as the status line has room for it
    juce::uint32 statusTime = 0;
    std::deque<juce::String> notes;     // waiting to be shown, oldest first
    bool boxesOpening = false;          // a first start's boxes page is on its way
    void showNextNote();
    tesk::kaldro::View view;
    tesk::kaldro::PageCache pageCache;
    juce::uint64 pageKey = 0;     // the page picture's key at the last paint
    std::array<bool, 8> lastMuted {};
    bool lastSeqOn = false;
    int patternHash = -1;

    /** The sections whose fixed drawing is in the picture of the page, in drawing order. */
    std::vector<tesk::kaldro::Section*> sectionsOnPage();

public:
    //==============================================================================
    /** Every caption on the page, with the control it names. */
    tesk::kaldro::ControlKit::Captions captionsOnPage() const;

    /** The pattern shown in the grid (0..3), written back to the settings. */
    void setEditPattern (int pattern);
    int getEditPattern() const noexcept { return editPattern; }
    /** The song view in place of the grid, written back to the settings. */
    void showSong (bool shown);
    /** The boxes page over the content; closing it for the first time is remembered. */
    void showBoxes (bool shown);

    void toggleTeskPad();
    void toggleHistory();

private:
    /** A panel's onClose: closes that panel later, through its toggle, never while one of its own
        callbacks is still running; a panel closed or replaced in the meantime is left alone. */
    template <typename Panel>
    std::function<void()> closeLater (std::unique_ptr<Panel>& member, void (TeskKaldroEditor::*toggle)())
    {
        return [this, &member, toggle]
        {
            juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<TeskKaldroEditor> (this),
                                              panel = juce::Component::SafePointer<juce::Component> (member.get()), &member, toggle]
            {
                if (safe != nullptr && panel != nullptr && member.get() == panel.getComponent())
                    (safe.getComponent()->*toggle)();
            });
        };
    }

    //==== mouse, keys and MIDI learn; presets, kits, sequences; MIDI and outputs menus ========
    void wireHands();

public:
    /** Names the transaction of the last counted press after what it changed; with `again`, a
        wheel run's step it named before is named anew. True when it gave a name. */
    bool nameGesture (bool again = false);

    /** The neighbouring factory preset (delta -1 or +1), wrapping round at both ends. */
    void stepPreset (int delta);
    void showPresetMenu();
    void savePreset();
    /** The KIT menu, or the SEQ menu with sequences. */
    void showKitMenu (bool sequences);
    void saveHalf (bool sequences);
    void showMidiLinks();
    void showOutsMenu();

private:
    /** Puts the long menus' column breaks only before a heading, each column within the height of
        the display the editor is on. */
    void fitMenuColumns (juce::PopupMenu& menu);

    PopUp popUp;
    AskSaveFile askSaveFile;
    AskReplace askReplace;
    std::function<bool()> openPorts;
    UserFolders userFolders;

    void cancelOrClose();
    void loadUserPreset (const juce::File& file);
    void askToSave (const juce::File& folder, const juce::String& name, const juce::String& title,
                    const juce::String& extension, std::function<void (const juce::File&)> write);
    //==== end of mouse, keys, files and menus ==================================================

    //==== pattern and transport, models, solos, boxes, header keys, module menus ===============
    void wireSequencer();

    /** Hands the values to the processor as the undo step `label`; a vector equal to the current
        one opens no step at all, so no later change can land under that name. True when
        something changed. */
    bool applyStep (const tesk::kaldro::Values& values, const juce::String& label);
    /** A pattern picked in the song view opens in the grid. */
    void pickSongPattern (int pattern);
    /** The pattern keys and the panel's title, after a change of pattern or view. */
    void repaintPatternZone();
    /** The boxes page's two halves of showBoxes: the panels it covers close first; the first
        close is remembered so the page stops opening by itself. */
    void openBoxesPage();
    void closeBoxesPage();
    void pickModel (int voice, int result);
    /** The scope strip's look from the palette in force, built anew at every call so a change of
        skin or box look shows at the next paint. */
    tesk::scope::Style scopeStyle() const;

public:
    /** "A" .. "D"; anything below reads A, anything above D. */
    static juce::String patternLetter (int pattern);

    /** The own clock on or off in the standalone app; in a host, a hint where to press play. */
    void togglePlay();

    /** The edited pattern's commands, one undo step each (none when nothing changes). */
    void showCopyMenu();
    void copyPatternOnto (int source, int result);
    void clearEditPattern();
    void rollBeat();

    /** The whole kit on one box, as it came or only its circuits (the boxes page's pick). */
    void pickBox (int box, bool circuitsOnly);
    /** Every drum from a box of its own. */
    void oneOfEach();
    /** A drum's box, from its MODEL chip. */
    void showModelMenu (int voice);
    /** SOLO's Alt-click: this drum alone, or every solo off when it already was. */
    void soloAlone (int voice);
    /** Every solo off. */
    void clearSolos();

    /** Plays a drum once at the next audio block, louder with Shift; nothing outside 0..7. */
    void audition (int voice);

    /** A module of the window a pop-up click can reset: a drum strip, THE PATTERN, THE BELLOWS. */
    struct ModuleZone
    {
        juce::String name;
        juce::Rectangle<int> area;
    };

    /** The ten zones, in the order they are looked up. */
    std::vector<ModuleZone> moduleZones() const;
    /** Every component on the page, those of the sections included, bottom first. */
    void forEachOnPage (const std::function<void (juce::Component&)>& visit) const;
    /** The table indices of the learnable controls whose centres lie in the zone (no TEMPO). */
    void collectModule (const ModuleZone& zone, std::vector<int>& targets) const;

    /** A pop-up click anywhere in the window: the MIDI learn menu of the control under it, else
        the menu of the module under it. False when it opened neither (an ordinary press). */
    bool popupMenuAt (const juce::MouseEvent& e);

private:
    void showModuleMenu (const ModuleZone& zone);
    void moduleChosen (const juce::String& name, const std::vector<int>& targets, int drum, int result);

    LearnMenu learnMenu;

    //==== end of pattern, boxes and module menus ===============================================

    //==== skin and size, RANDOM dock and RESET panel, pad panel ================================
    void wirePanels();

    /** What a pick of the SKIN / SIZE menu does; 0 (dismissed) and unknown ids do nothing. */
    void viewMenuPicked (int result);
    /** Re-colours and re-lays out everything in the look in force (the pad is built again). */
    void reskin();
    /** Repaints the content, every component inside it, and the editor. */
    void repaintWhole();
    /** The tick's share of the panels: the ORIGINAL key, and a MIDI RANDOM request. */
    void tickPanels();
    static juce::Font padFont (float height);
    /** The pad panel's frame and title, in the palette in force when it paints. */
    void padFrame (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& title) const;
    void toggleDock (bool random);

public:
    /** The SKIN / SIZE menu at the skin key: the three skins, FOLLOWS THE BOX, seven sizes. */
    void showViewMenu();
    /** Makes the skin current, re-colours, reopens the pad, re-lays out, saves it, repaints all. */
    void applySkin (tesk::kaldro::Skin skin);

    /** Open and close the RANDOM dock and the RESET panel; at most one of them and the pad is open. */
    void toggleRandomDock();
    void toggleResetPanel();
    /** The RANDOM dock's roll, ORIGINAL / BACK TO RANDOM swap, and the RESET panel's reset. */
    void rollDock (const juce::StringArray& parts, float amount);
    void swapOriginal();
    void applyReset (const juce::StringArray& parts, float amount);
    /** Where an open dock lies: its foot at 840, a row of chips higher per row. */
    static juce::Rectangle<int> dockBounds (const tesk::kaldro::ui::RandomDock& dock);

    /** The pad panel's MIDI learn: axis k is the MIDI target learn::padAxis (k). */
    void padMidiLearn (const std::vector<int>& axes, const juce::String& title, juce::Component* anchor);
    //==== end of skin, docks and pad ===========================================================

private:
    void setSetting (const juce::String& key, const juce::var& value);
    //==== at rest while nobody sees it ============================================================
    /** Whether nobody can see the editor: hidden, or its window minimised, not on the screen or
        wholly covered by other windows. One without a window never rests (it is painted off the
        screen, as pictures are). Asks the window system, so it is asked only now and then. */
    bool seenByNobody();
    tesk::kaldro::CoverWatch coverWatch;
    /** Stops the tick's work and the panels' timers, or starts them again. */
    void setResting (bool rest);
    static constexpr int restMs = 100;          // a resting editor looks this often whether it is shown again
    static constexpr int ticksPerLook = 8;      // a working one looks every so many ticks whether it still is
    bool resting = false;
    int ticksToLook = 0;
    std::array<int, 3> restedTimers {};         // the pad's, the history's and the credits' periods, while at rest
    //==== the tick's shares, one concern each ======================================================
    /** The scopes' traces and labels, and the transport line or the hint over them. */
    void tickScopes (int ownOutputs, bool anySolo);
    /** The line that says why nothing is heard or moving; empty when the transport line says it. */
    juce::String currentHint() const;
    /** The MODEL chips and the boxes pill follow the eight models. */
    void tickBoxes();
    /** Repaints what SEQUENCER, the mutes, the steps and the song change. */
    void tickFlags();
    /** The status line clears after its time, unless a MIDI learn is waiting. */
    void tickStatus();
    /** Takes the keyboard focus once the window shows, so keys work before any click. */
    void offerFocus();
    int focusTicksLeft = 150;       // five seconds of ticks from the first showing, then the keys are left alone

    int editPattern = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TeskKaldroEditor)
};
