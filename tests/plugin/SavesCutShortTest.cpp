// A save killed at any moment leaves every file whole, nothing a listing shows, and at most a
// hidden leftover that the next start removes once it is old enough to be nobody's save.

#include "base/SafeSave.h"
#include "base/XmlGuard.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace
{

struct Home
{
    tesk::test::TempFolder temp { "kaldro-saves" };
    juce::File music = temp.dir.getChildFile ("Music").getChildFile ("Pavikor").getChildFile ("TESK KALDRO");

    juce::StringArray command (const juce::String& mode = {}) const
    {
        juce::StringArray c { "env", "HOME=" + temp.dir.getFullPathName(),
                              "XDG_CONFIG_HOME=" + temp.dir.getChildFile (".config").getFullPathName(), KALDRO_SAVE_CHILD };
        if (mode.isNotEmpty())
            c.add (mode);
        return c;
    }

    juce::Array<juce::File> targets() const
    {
        return { music.getChildFile ("Presets/MINE.kaldro"), music.getChildFile ("Kits/MINE.kaldrokit"),
                 music.getChildFile ("Sequences/MINE.kaldroseq"), music.getChildFile ("MIDI Map.xml"),
                 music.getChildFile ("Pad Templates.xml"),
                 temp.dir.getChildFile (".config/Pavikor/TESK KALDRO.settings") };
    }

    juce::Array<juce::File> leftovers() const
    {
        return temp.dir.findChildFiles (juce::File::findFiles, true, juce::String ("*") + tesk::files::leftoverSuffix);
    }
};

// Reads the child's output until `marker` has come `count` times; false if it ended first.
bool waitFor (juce::ChildProcess& child, char marker, int count)
{
    char c = 0;
    while (count > 0 && child.readProcessOutput (&c, 1) == 1)
        if (c == marker)
            --count;
    return count == 0;
}

TEST (SavesCutShort, LeaveEveryFileWholeAndNoListingShowsWhatTheyLeft)
{
    Home home;
    juce::Random random (27);
    const char saves[] = { 'p', 'k', 's', 'm', 't', 'c' };
    int killsLeavingOne = 0, leftoversBefore = 0;

    for (int kill = 0; kill < 40; ++kill)
    {
        juce::ChildProcess child;
        ASSERT_TRUE (child.start (home.command(), juce::ChildProcess::wantStdOut));

        // One round done, so every file exists; then killed as soon as a chosen save has begun.
        ASSERT_TRUE (waitFor (child, '.', 1));
        ASSERT_TRUE (waitFor (child, saves[random.nextInt ((int) std::size (saves))], 1 + random.nextInt (2)));
        // Anywhere inside it: what holds below holds wherever the kill lands.
        std::this_thread::sleep_for (std::chrono::microseconds (random.nextInt (1500)));
        child.kill();
        child.waitForProcessToFinish (-1);

        for (const auto& f : home.targets())
        {
            SCOPED_TRACE (f.getFullPathName());
            EXPECT_EQ (tesk::xml::read (f).outcome, tesk::xml::Outcome::read);
        }

        // What the menus list: only the files themselves.
        for (const auto& [folder, pattern] : { std::pair { "Presets", "*.kaldro" }, std::pair { "Kits", "*.kaldrokit" },
                                               std::pair { "Sequences", "*.kaldroseq" } })
        {
            const auto listed = home.music.getChildFile (folder).findChildFiles (juce::File::findFiles, false, pattern);
            ASSERT_EQ (listed.size(), 1) << folder;
            EXPECT_EQ (listed[0].getFileNameWithoutExtension(), "MINE");
        }

        const int now = home.leftovers().size();
        killsLeavingOne += now > leftoversBefore ? 1 : 0;
        leftoversBefore = now;
    }

    // A start right away leaves them: they may be another instance's saves under way.
    const auto left = home.leftovers();
    juce::ChildProcess start;
    ASSERT_TRUE (start.start (home.command ("start"), 0));
    start.waitForProcessToFinish (-1);
    EXPECT_EQ (home.leftovers().size(), left.size());

    // Once they are over a minute old, the next start removes every one.
    for (const auto& f : left)
        f.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::minutes (2));

    juce::ChildProcess next;
    ASSERT_TRUE (next.start (home.command ("start"), 0));
    next.waitForProcessToFinish (-1);
    EXPECT_TRUE (home.leftovers().isEmpty());

    std::printf ("kills: 40, kills that left a hidden leftover: %d\n", killsLeavingOne);
}

// A write that cannot be made (no folder; a folder where the file would be; a text the reader
// would refuse) reports it, and leaves what was there as it was, with nothing beside it.
TEST (SavesCutShort, AFailedWriteLeavesWhatWasThere)
{
    tesk::test::TempFolder folder;
    const juce::XmlElement xml ("NEW");

    using tesk::files::Written;
    EXPECT_EQ (tesk::files::writeWhole (xml, folder.dir.getChildFile ("missing/MINE.kaldro")), Written::failed);
    EXPECT_EQ (folder.dir.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);

    const auto inTheWay = folder.dir.getChildFile ("MINE.kaldro");
    inTheWay.getChildFile ("inside").create();
    EXPECT_EQ (tesk::files::writeWhole (xml, inTheWay), Written::failed);
    EXPECT_TRUE (inTheWay.getChildFile ("inside").existsAsFile());
    EXPECT_EQ (folder.dir.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);

    const auto file = folder.dir.getChildFile ("OTHER.kaldro");
    file.replaceWithText ("<OLD/>");
    EXPECT_EQ (tesk::files::writeWhole (xml, file), Written::whole);
    EXPECT_TRUE (file.loadFileAsString().contains ("<NEW/>"));
    EXPECT_EQ (folder.dir.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2);

    // What the reader would refuse is never written: every save reads back.
    juce::XmlElement big ("BIG");
    big.setAttribute ("x", juce::String::repeatedString ("x", (int) tesk::xml::maxBytes));
    EXPECT_EQ (tesk::files::writeWhole (big, file), Written::tooBig);
    EXPECT_TRUE (file.loadFileAsString().contains ("<NEW/>"));
    EXPECT_EQ (folder.dir.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2);
}

} // namespace
