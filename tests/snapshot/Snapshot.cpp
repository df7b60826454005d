// Writes pictures of the editor: one PNG per skin (and per panel asked for), at a given scale, so
// the look can be checked by eye against its geometry and colours.
//
//   kaldro_snapshot <out-folder> [--scale S] [--skins 0,1,2] [--panels none,boxes,song,random,reset,pad,history,credits,save,replace,audio] [--playing]
//
// "save" and "audio" picture JUCE's own windows in the editor's look, as a user without a native
// file dialog meets them: the save dialog, and the standalone's audio and MIDI settings.

#include "editor/PluginEditor.h"
#include "plugin/ProcessorProbe.h"
#include "plugin/ScreenMouse.h"

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_events/juce_events.h>

#include <cstdio>

namespace
{
    const char* skinNames[] = { "tesk", "noche", "blanco" };

    /** A kit in mid-bar: steps, flashes, a peak and a scope trace per drum. */
    void feedPlaying (TeskKaldroProcessor& processor)
    {
        tesk::test::Probe::engine (processor).changeSnapshot ([] (tesk::kaldro::View& v)
        {
            v.running = true;
            v.step = 5;
            v.pattern = 1;
            v.length = 16;
            v.bpm = 124.0;
            v.peak = 0.72f;
            for (int d = 0; d < 8; ++d)
            {
                v.flash[d] = d % 3 == 0 ? 0.9f : 0.2f;
                auto& t = v.scopes[d];
                t.columns = 128;
                t.hits = (uint32_t) (3 + d);
                t.lengthMs = 120.0f + 40.0f * (float) d;
                t.peak = 0.8f;
                for (int c = 0; c < 128; ++c)
                {
                    const float env = std::exp (-(float) c / (12.0f + 6.0f * (float) d));
                    const float s = std::sin ((float) c * (0.3f + 0.1f * (float) d)) * env;
                    t.min[c] = juce::jmin (s, -0.2f * env);
                    t.max[c] = juce::jmax (s, 0.2f * env);
                }
            }
        });
    }

    /** Opens the panel asked for; true when that rolled the sound (the caller undoes it). */
    bool showPanel (TeskKaldroEditor& editor, const juce::String& panel)
    {
        if (panel == "boxes")
            editor.showBoxes (true);
        else if (panel == "song")
            editor.showSong (true);
        else if (panel == "reset")
            editor.toggleResetPanel();
        else if (panel == "pad")
            editor.toggleTeskPad();
        else if (panel == "history")
            editor.toggleHistory();
        else if (panel == "credits")
        {
            editor.creditsPage().showOver (editor.page());
            // Far enough into its fade that every line is in.
            for (int i = 0; i < 240; ++i)
                editor.creditsPage().timerCallback();
        }
        else if (panel == "random")
        {
            editor.toggleRandomDock();
            // Rolled once, so the ORIGINAL key and the note show.
            editor.randomView()->roll();
            editor.timerCallback();
            return true;
        }
        return false;
    }

    /** JUCE's own save dialog (the one shown where there is no native one), over a folder
        holding a few presets, one of them picked. */
    std::unique_ptr<juce::Component> saveDialog (TeskKaldroEditor& editor, const juce::File& work)
    {
        struct Dialog : juce::Component
        {
            Dialog (TeskKaldroEditor& e, const juce::File& folder)
                : filter ("*.kaldro", {}, "presets"),
                  browser (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles,
                           folder.getChildFile ("MY KICKS.kaldro"), &filter, nullptr),
                  box ("SAVE A PRESET", {}, browser, false, e.look().findColour (juce::AlertWindow::backgroundColourId), this)
            {
                addAndMakeVisible (box);
                setSize (600, 500);
                box.setBounds (getLocalBounds());
            }
            juce::WildcardFileFilter filter;
            juce::FileBrowserComponent browser;
            juce::FileChooserDialogBox box;
        };

        const auto folder = work.getChildFile ("Presets");
        folder.createDirectory();
        for (const auto* name : { "DEEP FLOOR.kaldro", "IRON WORKS.kaldro", "MY KICKS.kaldro", "SUNDAY.kaldro" })
            folder.getChildFile (name).replaceWithText ("<TESK_KALDRO/>");
        folder.getChildFile ("OLD ONES").createDirectory();

        auto dialog = std::make_unique<Dialog> (editor, folder);
        // The folder is read on a thread of JUCE's: give it a moment, so the rows are there, and
        // pick one so a selected row shows too.
        if (auto* list = dynamic_cast<juce::FileListComponent*> (dialog->browser.getDisplayComponent()))
        {
            for (int i = 0; i < 400 && static_cast<juce::ListBox*> (list)->getModel()->getNumRows() < 5; ++i)
            {
                juce::Thread::sleep (5);
                while (juce::dispatchNextMessageOnSystemQueue (true)) {}
            }
            list->setSelectedFile (folder.getChildFile ("MY KICKS.kaldro"));
        }
        return dialog;
    }

    /** The question a save asks before it writes over a file, as the editor words it. */
    std::unique_ptr<juce::Component> replaceQuestion (TeskKaldroEditor& editor)
    {
        tesk::test::ignoreXErrors();     // a bare X server has no window manager's atoms
        auto box = std::make_unique<juce::AlertWindow> ("REPLACE MY KICKS.KALDRO?",
                                                        "It is already in /home/you/Music/Pavikor/TESK KALDRO/Presets. "
                                                        "Replacing it writes over what it holds.",
                                                        juce::MessageBoxIconType::WarningIcon, &editor);
        box->addButton ("REPLACE", 1);
        box->addButton ("CANCEL", 0);
        box->removeFromDesktop();   // a window of its own: pictured as a component, like the others
        return box;
    }

    /** The standalone application's audio and MIDI settings, as its Options menu opens them. */
    std::unique_ptr<juce::Component> audioSettings (juce::AudioDeviceManager& devices)
    {
        struct Settings : juce::Component
        {
            explicit Settings (juce::AudioDeviceManager& d) : selector (d, 0, 0, 0, 2, true, false, true, false)
            {
                addAndMakeVisible (selector);
                setSize (500, 550);
                selector.setBounds (getLocalBounds().reduced (0, 10));
            }
            void paint (juce::Graphics& g) override { g.fillAll (findColour (juce::ResizableWindow::backgroundColourId)); }
            juce::AudioDeviceSelectorComponent selector;
        };
        auto settings = std::make_unique<Settings> (devices);
        // The panel fills its lists from the device manager's messages.
        for (int i = 0; i < 20; ++i)
        {
            juce::Thread::sleep (5);
            while (juce::dispatchNextMessageOnSystemQueue (true)) {}
        }
        return settings;
    }

    bool writePng (juce::Component& c, const juce::File& file)
    {
        const auto image = c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
        file.deleteFile();
        juce::FileOutputStream out (file);
        return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
    }
}

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    if (argc < 2)
    {
        std::fprintf (stderr, "usage: kaldro_snapshot <out-folder> [--scale S] [--skins 0,1,2] [--panels none,boxes,song,random,reset,pad,history,credits,save,replace,audio] [--playing]\n");
        return 2;
    }

    const juce::File out = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    out.createDirectory();
    float scale = 1.0f;
    juce::StringArray skins { "0", "1", "2" }, panels { "none" };
    bool playing = false;
    for (int i = 2; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        const juce::String next = i + 1 < argc ? juce::String (argv[i + 1]) : juce::String();
        if (arg == "--scale")       { scale = next.getFloatValue(); ++i; }
        else if (arg == "--skins")  { skins = juce::StringArray::fromTokens (next, ",", {}); ++i; }
        else if (arg == "--panels") { panels = juce::StringArray::fromTokens (next, ",", {}); ++i; }
        else if (arg == "--playing") playing = true;
    }

    const auto work = juce::File::createTempFile ("kaldro-snapshot");
    work.createDirectory();
    int failures = 0;
    {
        auto processor = std::make_unique<TeskKaldroProcessor> (work.getChildFile ("MIDI Map.xml"));
        juce::AudioDeviceManager devices;
        devices.initialise (0, 2, nullptr, true);
        // A machine without a sound card still shows the panel's device rows.
        if (devices.getCurrentAudioDeviceType().isEmpty())
            devices.setCurrentAudioDeviceType ("ALSA", true);
        for (const auto& skin : skins)
            for (const auto& panel : panels)
            {
                const auto settings = work.getChildFile ("TESK KALDRO.settings");
                settings.deleteFile();
                {
                    juce::PropertiesFile::Options o;
                    o.storageFormat = juce::PropertiesFile::storeAsXML;
                    juce::PropertiesFile props (settings, o);
                    props.setValue ("skin", skin.getIntValue());
                    props.setValue ("scale", scale);
                    props.setValue ("boxesSeen", true);
                    props.save();
                }
                TeskKaldroEditor editor (*processor, settings);
                if (playing)
                    feedPlaying (*processor);
                editor.timerCallback();
                const bool rolled = showPanel (editor, panel);
                std::unique_ptr<juce::Component> window;
                if (panel == "save")
                    window = saveDialog (editor, work);
                else if (panel == "audio")
                    window = audioSettings (devices);
                else if (panel == "replace")
                    window = replaceQuestion (editor);

                juce::String name = "editor-" + juce::String (skinNames[juce::jlimit (0, 2, skin.getIntValue())]);
                if (panel != "none")
                    name << "-" << panel;
                if (playing)
                    name << "-playing";
                const auto file = out.getChildFile (name + ".png");
                if (writePng (window != nullptr ? *window : (juce::Component&) editor, file))
                    std::printf ("%s\n", file.getFullPathName().toRawUTF8());
                else
                {
                    std::fprintf (stderr, "could not write %s\n", file.getFullPathName().toRawUTF8());
                    ++failures;
                }
                // The next picture starts from the same sound.
                if (rolled)
                    processor->history().undo();
            }
    }
    work.deleteRecursively();
    return failures == 0 ? 0 : 1;
}
