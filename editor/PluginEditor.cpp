#include "editor/PluginEditor.h"

#include "engine/Boxes.h"
#include "engine/ParamTable.h"
#include "base/XmlGuard.h"
#include "editor/LearnTargets.h"
#include "editor/NativeWindow.h"

#include <cmath>
#include <optional>

namespace
{
    using tesk::kaldro::getParamSpec;
    using tesk::kaldro::Palette;
    using LAF = tesk::kaldro::LookAndFeel;


   #if ! (JUCE_LINUX || JUCE_BSD)
    juce::PropertiesFile::Options settingsOptions()
    {
        juce::PropertiesFile::Options o;
        o.applicationName = "TESK KALDRO";
        o.filenameSuffix = "settings";
        o.folderName = "Pavikor";
        o.osxLibrarySubFolder = "Application Support";
        o.commonToAllUsers = false;
        o.ignoreCaseOfKeyNames = false;
        o.doNotSave = false;
        o.millisecondsBeforeSaving = 3000;
        o.storageFormat = juce::PropertiesFile::storeAsXML;
        o.processLock = nullptr;
        return o;
    }
   #endif
}

//==============================================================================
juce::File TeskKaldroEditor::defaultSettingsFile()
{
   #if JUCE_LINUX || JUCE_BSD
    // JUCE 7.0.5 would put it straight into the home folder; the user's config folder is its place.
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Pavikor").getChildFile ("TESK KALDRO.settings");
   #else
    return settingsOptions().getDefaultFile();
   #endif
}

void TeskKaldroEditor::setSetting (const juce::String& key, const juce::var& value)
{
    settings->setValue (key, value);

    // Kept in memory all the same, and written with the next setting that can be.
    if (const auto saved = settings->saveIfNeeded(); saved.failed())
        showStatus ("NOT SAVED  |  SETTINGS  |  " + saved.getErrorMessage());
}

//==============================================================================
TeskKaldroEditor::TeskKaldroEditor (tesk::kaldro::EditorModel& m)
    : TeskKaldroEditor (m, defaultSettingsFile()) {}

TeskKaldroEditor::TeskKaldroEditor (tesk::kaldro::EditorModel& m, const juce::File& settingsFile)
    : model (m),
      patternPanel (m, content, lookAndFeel, [this] (juce::Component& box)
      {
          // A press lands on the box's text as often as on the box.
          if (gesturePressed == &box || box.isParentOf (gesturePressed.getComponent()))
              nameGesture();
      }),
      bellows (m, content, lookAndFeel, m.isStandalone())
{
    setLookAndFeel (&lookAndFeel);
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    // It paints every pixel it covers, so the window around it paints nothing there.
    setOpaque (true);

    addAndMakeVisible (content);
    addAndMakeVisible (tooltipWindow);
    content.addAndMakeVisible (header);
    header.nameSpot().onClick = [this] { thanksPage.showOver (content); };

    clearSolo.getProperties().set ("style", "solo");
    clearSolo.setToggleState (true, juce::dontSendNotification);
    clearSolo.setTooltip ("CLEAR SOLO: every drum heard again (one undo step)");
    content.addChildComponent (clearSolo);

    model.setStatusSink ([this] (const juce::String& text) { showStatus (text); });

    header.padKey().onClick = [this] { toggleTeskPad(); };
    header.boxesKey().onClick = [this] { showBoxes (! boxesPage.isVisible()); };
    header.undoKey().onClick = [this] { model.history().undo(); patternPanel.grid().repaint(); };
    header.redoKey().onClick = [this] { model.history().redo(); patternPanel.grid().repaint(); };
    header.historyKey().onClick = [this] { toggleHistory(); };

    settings = std::make_unique<tesk::kaldro::SettingsFile> (settingsFile);
    const int skin = settings->getIntValue ("skin", 2);
    tesk::kaldro::currentSkin() = skin == 0 ? tesk::kaldro::TESK : skin == 1 ? tesk::kaldro::NOCHE : tesk::kaldro::BLANCO;
    followsBox = settings->getBoolValue ("skinFollowsBox", true);
    lookAndFeel.applyColours();

    content.addAndMakeVisible (scopes);

    for (int v = 0; v < tesk::kaldro::numVoices; ++v)
    {
        strips[(size_t) v] = std::make_unique<tesk::kaldro::DrumStrip> (v, model, content, lookAndFeel);
        content.addAndMakeVisible (*strips[(size_t) v]);
    }

    boxesPill.getProperties().set ("style", "pill");
    boxesPill.setTooltip ("THE BOXES: which box the kit is built from. Click: the ten boxes side by side, pick one to play");
    boxesPill.onClick = [this] { showBoxes (true); };
    content.addAndMakeVisible (boxesPill);
    content.addChildComponent (boxesPage);
    boxesPage.onClose = [this] { showBoxes (false); };
    content.addAndMakeVisible (patternPanel);
    patternPanel.grid().onMessage = [this] (const juce::String& text) { showStatus (text); };
    // The scopes and the grid hold the page under them in their own pictures.
    patternPanel.grid().paintUnder = [this] (juce::Graphics& g, juce::Rectangle<int> area)
    {
        pageCache.drawUnder (g, area, patternPanel.grid().getPosition() + patternPanel.getPosition());
    };
    patternPanel.grid().underKey = [this] { return pageKey; };
    scopes.bank().paintUnder = [this] (juce::Graphics& g, juce::Rectangle<int> area)
    {
        pageCache.drawUnder (g, area, scopes.bank().getPosition() + scopes.getPosition());
    };
    scopes.bank().underKey = [this] { return pageKey; };
    patternPanel.songView().onMessage = [this] (const juce::String& text) { showStatus (text); };

    content.addAndMakeVisible (bellows);

    wireHands();
    wireSequencer();
    wirePanels();

    const auto hidden = [this] (juce::RectangleList<int>& out) { hiddenByPanels (out); };
    for (tesk::kaldro::Section* section : { (tesk::kaldro::Section*) &header, (tesk::kaldro::Section*) &scopes,
                                            (tesk::kaldro::Section*) &patternPanel, (tesk::kaldro::Section*) &bellows })
        section->hiddenBy = hidden;
    for (auto& s : strips)
        s->hiddenBy = hidden;

    setEditPattern (settings->getIntValue ("edit", 0));
    showSong (settings->getBoolValue ("song", false));

    boxesOpening = ! settings->getBoolValue ("boxesSeen", false);

    if (boxesOpening)
        juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<TeskKaldroEditor> (this)]
                                         {
                                             if (safe == nullptr)
                                                 return;

                                             safe->boxesOpening = false;
                                             safe->showBoxes (true);
                                         });

    screenFit.setSizeLimits (700, 604, 1750, 1512);
    screenFit.setFixedAspectRatio ((double) designWidth / (double) designHeight);
    addAndMakeVisible (resizer);
    resizer.setAlwaysOnTop (true);
    addMouseListener (this, true);
    setWantsKeyboardFocus (true);
    setSize (designWidth, designHeight);
    const float scale = storedScale();
    setSize (juce::roundToInt ((float) designWidth * scale), juce::roundToInt ((float) designHeight * scale));

    // A settings file that could not be taken is kept aside: the user hears of it.
    if (const auto note = tesk::kaldro::keptNote (*settings); note.isNotEmpty())
        showNote (note);

    startTimer (tickMs);
}

TeskKaldroEditor::~TeskKaldroEditor()
{
    model.setStatusSink (nullptr);
    stopTimer();
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == &lookAndFeel)
        juce::LookAndFeel::setDefaultLookAndFeel (LAF::another (&lookAndFeel));
    setLookAndFeel (nullptr);
    removeMouseListener (this);
    pad.reset();
    randomDock.reset();
    resetPanel.reset();
    historyPanel.reset();
}

//==============================================================================
//==============================================================================
void TeskKaldroEditor::hiddenByPanels (juce::RectangleList<int>& out) const
{
    // The boxes page and the credits paint every pixel; the floating panels all but their rounded
    // corners, and so nearly opaque (within a hundredth) that the page's changes cannot be seen.
    const auto add = [&out, this] (const juce::Component* panel, int corner)
    {
        if (panel == nullptr || ! panel->isVisible() || panel->getParentComponent() != &content)
            return;
        const auto b = panel->getBounds();
        out.add (b.reduced (corner, 0));
        out.add (b.reduced (0, corner));
    };
    add (&boxesPage, 0);
    add (&thanksPage, 0);
    add (pad.get(), 4);
    add (historyPanel.get(), 4);
    add (randomDock.get(), 4);
    add (resetPanel.get(), 4);
}

//==============================================================================
void TeskKaldroEditor::setEditPattern (int pattern)
{
    editPattern = tesk::kaldro::clampPattern (pattern);
    patternPanel.showEditPattern (editPattern, songShown);
    patternPanel.grid().repaint();
    setSetting ("edit", editPattern);
    repaintPatternZone();
}

void TeskKaldroEditor::showSong (bool shown)
{
    songShown = shown;
    patternPanel.showEditPattern (editPattern, songShown);
    setSetting ("song", shown);
    repaintPatternZone();
}

void TeskKaldroEditor::showBoxes (bool shown)
{
    if (shown == boxesPage.isVisible())
        return;
    if (shown)
        openBoxesPage();
    else
        closeBoxesPage();
    header.boxesKey().setToggleState (shown, juce::dontSendNotification);
}

void TeskKaldroEditor::toggleHistory()
{
    if (historyPanel != nullptr)
    {
        auto closing = std::move (historyPanel);
        closing.reset();
        header.historyKey().setToggleState (false, juce::dontSendNotification);
        return;
    }
    historyPanel = std::make_unique<tesk::kaldro::ui::HistoryPanel> (model.history());
    historyPanel->onClose = closeLater (historyPanel, &TeskKaldroEditor::toggleHistory);
    historyPanel->onMessage = [this] (const juce::String& text) { showStatus (text); };
    content.addAndMakeVisible (*historyPanel);
    header.historyKey().setToggleState (true, juce::dontSendNotification);
    layoutContent();
}

//==============================================================================
void TeskKaldroEditor::showStatus (const juce::String& text)
{
    status = text;
    statusShown = tesk::kaldro::ui::fitParts (text, LAF::font (11.0f), 600.0f, 0.7f);
    statusTime = clock();
    content.repaint (200, 48, 600, 15);
}

void TeskKaldroEditor::showNote (const juce::String& text)
{
    notes.push_back (text);
    showNextNote();
}

// The boxes page has a hint of its own, and what the status line says now was said for a reason.
void TeskKaldroEditor::showNextNote()
{
    if (notes.empty() || boxesOpening || boxesPage.isVisible() || status.isNotEmpty())
        return;

    showStatus (notes.front());
    notes.pop_front();
}

std::function<void (const juce::String&)> TeskKaldroEditor::statusSink()
{
    return [safe = juce::Component::SafePointer<TeskKaldroEditor> (this)] (const juce::String& text)
    {
        if (safe != nullptr)
            safe->showStatus (text);
    };
}

void TeskKaldroEditor::followBox (bool force)
{
    const tesk::kaldro::Palette* target = nullptr;
    if (followsBox)
    {
        const int first = model.model (0);
        bool same = true;
        for (int v = 1; v < tesk::kaldro::numVoices; ++v)
            same = same && model.model (v) == first;
        if (same)
            target = tesk::kaldro::boxLook (first);
    }
    if (target == lookAndFeel.followedBox && ! force)
        return;

    lookAndFeel.followedBox = target;
    reskin();
}

//==============================================================================
void TeskKaldroEditor::paint (juce::Graphics& g)
{
    // The page covers all of it but a sliver where its scaled edge falls between pixels.
    g.excludeClipRegion (content.getBoundsInParent().reduced (1));
    g.fillAll (lookAndFeel.palette().c0);
}

//==============================================================================
juce::BorderSize<int> TeskKaldroEditor::ownWindowAround() const
{
    // Measured from the window's make-up, not from its size: during a resize the window and the
    // editor change one after the other.
    juce::BorderSize<int> around;
    if (auto* window = dynamic_cast<juce::ResizableWindow*> (getTopLevelComponent()))
    {
        around = window->getContentComponentBorder();
        if (const auto* holder = window->getContentComponent(); holder != nullptr && holder != this)
        {
            const auto at = holder->getLocalArea (this, getLocalBounds());
            around = around.addedTo (juce::BorderSize<int> { at.getY(), at.getX(), 0, 0 });
        }
    }
    return around;
}

juce::Rectangle<int> TeskKaldroEditor::roomOnScreen (bool staysWhereItIs) const
{
    auto* top = getTopLevelComponent();
    auto* peer = top->getPeer();
    if (peer == nullptr)
        return {};
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (top->getScreenBounds());
    if (display == nullptr)
        return {};

    auto around = ownWindowAround().addedTo (tesk::kaldro::frameAround (*peer));

    // A host's window stays where the host put it, and a window whose corner the user drags
    // where the user put it: the editor has the room from there on.
    auto area = display->userArea;
    if (staysWhereItIs || dynamic_cast<juce::ResizableWindow*> (top) == nullptr)
    {
        const auto at = getScreenPosition();
        area = area.withTop (juce::jlimit (area.getY(), area.getBottom(), at.y - around.getTop()))
                   .withLeft (juce::jlimit (area.getX(), area.getRight(), at.x - around.getLeft()));
    }
    return { juce::jmax (0, area.getWidth() - around.getLeftAndRight()), juce::jmax (0, area.getHeight() - around.getTopAndBottom()) };
}

float TeskKaldroEditor::fittedScale (float wanted, bool staysWhereItIs) const
{
    const auto room = roomOnScreen (staysWhereItIs);
    if (room.isEmpty())
        return wanted;
    const float most = juce::jmin ((float) room.getWidth() / (float) designWidth, (float) room.getHeight() / (float) designHeight);
    return juce::jmax (0.7f, juce::jmin (wanted, most));
}

float TeskKaldroEditor::storedScale() const
{
    // A scale that is no number reads as the smallest, like any other text that is none.
    const auto stored = tesk::xml::toDouble (settings->getValue ("scale", "1.0"), 1.0);
    return juce::jlimit (0.7f, 1.75f, std::isnan (stored) ? 0.7f : (float) stored);
}

void TeskKaldroEditor::tellFitted (float tried, float fitted)
{
    showStatus (tooBigForScreen (juce::roundToInt (juce::jmax (tried, storedScale()) * 100.0f), fitted));
}

void TeskKaldroEditor::fitOnScreen()
{
    screenFit.noteFrame();
    const float now = (float) getWidth() / (float) designWidth;
    const float s = fittedScale (now);
    if (s < now)
    {
        setSize ((int) std::floor ((float) designWidth * s), (int) std::floor ((float) designHeight * s));
        tellFitted (now, s);
    }
    screenFit.holdEditor();
    screenFit.keepWindowOnScreen();
}

void TeskKaldroEditor::parentHierarchyChanged()
{
    auto* top = getTopLevelComponent();
    screenFit.follow (top == this ? nullptr : top);
    windowKeys.follow (top == this ? nullptr : top);
    if (top->getPeer() != nullptr)
    {
        fitOnScreen();
        screenFit.watchNewFrameFromNow();
    }
}

TeskKaldroEditor::ScreenFit::~ScreenFit()
{
    follow (nullptr);
}

void TeskKaldroEditor::ScreenFit::follow (juce::Component* top)
{
    if (watched.getComponent() == top)
        return;
    if (watched != nullptr)
        watched->removeComponentListener (this);
    watched = top;
    if (top != nullptr)
        top->addComponentListener (this);
}

void TeskKaldroEditor::ScreenFit::checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previous,
                                               const juce::Rectangle<int>& limits, bool stretchingTop, bool stretchingLeft,
                                               bool stretchingBottom, bool stretchingRight)
{
    ComponentBoundsConstrainer::checkBounds (bounds, previous, limits, stretchingTop, stretchingLeft, stretchingBottom, stretchingRight);
    const float wanted = (float) bounds.getWidth() / (float) designWidth;
    // A drag of the corner or of the window's right or bottom edge grows the window where it
    // stands, up to the screen's edge.
    const bool staysWhereItIs = dragging || ((stretchingBottom || stretchingRight) && ! stretchingTop && ! stretchingLeft);
    const float s = editor.fittedScale (wanted, staysWhereItIs);
    if (s >= wanted)
        return;
    const int w = (int) std::floor ((float) designWidth * s), h = (int) std::floor ((float) designHeight * s);
    // A size the window is given (a host, a window manager's frame found late) that the screen
    // cannot hold says so, as a pick from the SIZE menu does.
    if (! dragging)
        editor.tellFitted (wanted, s);
    if (stretchingLeft && ! stretchingRight)
        bounds.setLeft (bounds.getRight() - w);
    else
        bounds.setWidth (w);
    if (stretchingTop && ! stretchingBottom)
        bounds.setTop (bounds.getBottom() - h);
    else
        bounds.setHeight (h);
}

void TeskKaldroEditor::ScreenFit::resizeEnd()
{
    dragging = false;
    editor.setSetting ("scale", (double) ((float) editor.getWidth() / (float) designWidth));
}

void TeskKaldroEditor::ScreenFit::noteFrame()
{
    if (auto* peer = editor.getTopLevelComponent()->getPeer())
        frameSeen = tesk::kaldro::frameAround (*peer);
}

void TeskKaldroEditor::ScreenFit::watchNewFrame()
{
    if (frameTicksLeft <= 0 || --frameTicksLeft % 6 != 0)
        return;
    auto* top = editor.getTopLevelComponent();
    auto* peer = top->getPeer();
    if (peer == nullptr)
        return;
    // In its own window, a frame read while the window manager was still moving it, or the
    // manager's late answer to an earlier size or place, can leave the editor or the window
    // around it larger than the screen, or the frame past its edge: fitted again too. A host's
    // window is fitted from where it stands, and a move is the user's.
    const float now = (float) editor.getWidth() / (float) designWidth;
    const bool ownWindow = dynamic_cast<juce::ResizableWindow*> (top) != nullptr;
    if (tesk::kaldro::frameAround (*peer) != frameSeen || (ownWindow && (editor.fittedScale (now) < now || ! holdsEditor())))
        editor.fitOnScreen();
    else if (ownWindow)
        keepWindowOnScreen();
}

std::optional<juce::Point<int>> TeskKaldroEditor::ScreenFit::ownWindowSizeForEditor() const
{
    if (dynamic_cast<juce::ResizableWindow*> (editor.getTopLevelComponent()) == nullptr)
        return std::nullopt;
    const auto around = editor.ownWindowAround();
    return juce::Point<int> { editor.getWidth() + around.getLeftAndRight(), editor.getHeight() + around.getTopAndBottom() };
}

bool TeskKaldroEditor::ScreenFit::holdsEditor() const
{
    const auto size = ownWindowSizeForEditor();
    const auto* top = editor.getTopLevelComponent();
    return ! size || (top->getWidth() == size->x && top->getHeight() == size->y);
}

void TeskKaldroEditor::ScreenFit::holdEditor()
{
    // The window follows its editor on every change of the editor's size; a size the window is
    // given after that (a window manager's late answer) that the editor, already at its largest,
    // does not take leaves the two apart.
    if (const auto size = ownWindowSizeForEditor(); size && ! holdsEditor())
        editor.getTopLevelComponent()->setSize (size->x, size->y);
}

void TeskKaldroEditor::ScreenFit::keepWindowOnScreen()
{
    auto* window = dynamic_cast<juce::ResizableWindow*> (editor.getTopLevelComponent());
    if (window == nullptr || window->getPeer() == nullptr)
        return;
    const auto outer = tesk::kaldro::frameAround (*window->getPeer()).addedTo (window->getBounds());
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (outer);
    if (display == nullptr)
        return;
    const auto area = display->userArea;
    const int x = juce::jlimit (area.getX(), juce::jmax (area.getX(), area.getRight() - outer.getWidth()), outer.getX());
    const int y = juce::jlimit (area.getY(), juce::jmax (area.getY(), area.getBottom() - outer.getHeight()), outer.getY());
    if (x != outer.getX() || y != outer.getY())
        window->setTopLeftPosition (window->getX() + x - outer.getX(), window->getY() + y - outer.getY());
}

TeskKaldroEditor* TeskKaldroEditor::within (juce::Component* holder)
{
    if (auto* editor = dynamic_cast<TeskKaldroEditor*> (holder))
        return editor;
    if (holder != nullptr)
        for (auto* child : holder->getChildren())
            if (auto* editor = dynamic_cast<TeskKaldroEditor*> (child))
                return editor;
    return nullptr;
}

void TeskKaldroEditor::resized()
{
    resizer.setBounds (getWidth() - 18, getHeight() - 18, 18, 18);
    content.setBounds (0, 0, designWidth, designHeight);
    const float s = (float) getWidth() / (float) designWidth;
    content.setTransform (juce::AffineTransform::scale (s, s));
}

