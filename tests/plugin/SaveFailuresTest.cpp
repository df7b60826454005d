// Saves on a bad day: a disk that fills up or fails at any step, links, modes, long names, and the
// clean-up of what cut-short saves leave. A save that cannot be made whole leaves the old file
// byte for byte, leaves nothing beside it, and says why.

#include "HandsKit.h"

#include "base/SafeSave.h"
#include "base/XmlGuard.h"
#include "pad/PadTemplates.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

using namespace tesk::test;
using tesk::files::Written;

namespace
{

// A disk that fails one step of a save as real ones do: the `failAt`th call of `step` fails
// with `error`; with `shortWrites`, no write takes more than that many bytes.
struct FailingDisk : tesk::files::SystemCalls
{
    enum class Step { none, create, write, syncFile, close, rename, syncFolder };

    Step step = Step::none;
    int error = 0;
    int failAt = 1;
    size_t shortWrites = 0;
    int seen[7] {};

    // From the first failing call on: a full or failing disk stays so; a signal comes once.
    bool failsNow (Step s)
    {
        if (s != step || ++seen[(int) s] < failAt || (error == EINTR && seen[(int) s] > failAt))
            return false;

        errno = error;
        return true;
    }

    int create (int folder, const char* name, int flags, mode_t mode) override
    {
        return failsNow (Step::create) ? -1 : SystemCalls::create (folder, name, flags, mode);
    }

    ssize_t write (int fd, const void* data, size_t size) override
    {
        if (failsNow (Step::write))
            return -1;

        return SystemCalls::write (fd, data, shortWrites > 0 ? std::min (size, shortWrites) : size);
    }

    int syncFile (int fd) override { return failsNow (Step::syncFile) ? -1 : SystemCalls::syncFile (fd); }

    int close (int fd) override
    {
        // As on Linux: the descriptor is gone whatever close says.
        const int result = SystemCalls::close (fd);
        return failsNow (Step::close) ? -1 : result;
    }

    int rename (int folder, const char* from, const char* to) override
    {
        return failsNow (Step::rename) ? -1 : SystemCalls::rename (folder, from, to);
    }

    int syncFolder (int folder) override { return failsNow (Step::syncFolder) ? -1 : SystemCalls::syncFolder (folder); }
};

struct ScopedDisk
{
    explicit ScopedDisk (tesk::files::SystemCalls& calls) { tesk::files::useSystemCalls (&calls); }
    ~ScopedDisk() { tesk::files::useSystemCalls (nullptr); }
    ScopedDisk (const ScopedDisk&) = delete;
    ScopedDisk& operator= (const ScopedDisk&) = delete;
};

juce::MemoryBlock bytesOf (const juce::File& f)
{
    juce::MemoryBlock b;
    f.loadFileAsData (b);
    return b;
}

juce::String checksumOf (const juce::File& f)
{
    // FNV-1a: enough to tell two versions of a file apart in the printed table.
    const auto bytes = bytesOf (f);
    juce::uint32 h = 2166136261u;
    for (size_t i = 0; i < bytes.getSize(); ++i)
        h = (h ^ (juce::uint8) bytes[i]) * 16777619u;
    return juce::String::toHexString ((int) h).paddedLeft ('0', 8);
}

// Everything in `folder` but the files named, in order.
juce::String strangers (const juce::File& folder, const juce::StringArray& known)
{
    juce::StringArray names;
    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
        if (! known.contains (f.getFileName()))
            names.add (f.getFileName());
    names.sort (false);
    return names.joinIntoString (", ");
}

bool isLink (const juce::File& f)
{
    struct stat st {};
    return ::lstat (f.getFullPathName().toRawUTF8(), &st) == 0 && S_ISLNK (st.st_mode);
}

struct stat statOf (const juce::File& f)
{
    struct stat st {};
    ::stat (f.getFullPathName().toRawUTF8(), &st);
    return st;
}

void link (const juce::String& target, const juce::File& at)
{
    ASSERT_EQ (::symlink (target.toRawUTF8(), at.getFullPathName().toRawUTF8()), 0) << std::strerror (errno);
}

// What the user sees after saving the preset as `file` from the editor, answering yes to a replace.
juce::String saveFromEditor (HandsRig& rig, const juce::File& file)
{
    rig.saveAs = file;
    rig.replace = true;
    rig.editor->showStatus ({});
    rig.editor->savePreset();
    return rig.editor->getStatus();
}

//==============================================================================
// Every step of a save failing as disks fail, through the editor's own save: the old preset stays
// byte for byte, nothing is left beside it, and the status line says why.
TEST (SaveFailures, EveryStepThatFailsLeavesTheOldFileAndSaysWhy)
{
    using S = FailingDisk::Step;
    struct Case { const char* what; S step; int error; int failAt; size_t shortWrites; const char* says; };
    const Case cases[] = {
        { "a disk that fills part-way: a short write, then no room", S::write, ENOSPC, 2, 4096, "NO ROOM ON THE DISK FOR THE FILE" },
        { "the user's quota reached", S::write, EDQUOT, 1, 0, "NO ROOM ON THE DISK FOR THE FILE" },
        { "a failing disk", S::write, EIO, 1, 0, "CANNOT WRITE THE FILE" },
        { "no room for one more file", S::create, ENOSPC, 1, 0, "NO ROOM ON THE DISK FOR THE FILE" },
        { "a folder the user may not write", S::create, EACCES, 1, 0, "THE FOLDER OF THE FILE IS READ-ONLY" },
        { "a disk mounted read-only", S::create, EROFS, 1, 0, "THE DISK OF THE FILE IS READ-ONLY" },
        { "the data never reaches the disk", S::syncFile, EIO, 1, 0, "CANNOT WRITE THE FILE" },
        { "room found short only at the sync", S::syncFile, ENOSPC, 1, 0, "NO ROOM ON THE DISK FOR THE FILE" },
        { "a network disk that tells at close", S::close, EDQUOT, 1, 0, "NO ROOM ON THE DISK FOR THE FILE" },
        { "a close that fails", S::close, EIO, 1, 0, "CANNOT WRITE THE FILE" },
        { "a rename that fails", S::rename, EIO, 1, 0, "CANNOT WRITE THE FILE" },
        { "a mount point or a file the system holds", S::rename, EBUSY, 1, 0, "THE FILE IS IN USE BY THE SYSTEM" },
        { "a write cut short by a signal", S::write, EINTR, 1, 0, nullptr },
        { "every write short", S::none, 0, 1, 1000, nullptr },
        { "a file system that cannot sync a folder", S::syncFolder, EINVAL, 1, 0, nullptr },
    };

    HandsRig rig;
    const auto file = rig.presets.getChildFile ("Mine.kaldro");
    ASSERT_EQ (saveFromEditor (rig, file), "SAVED  |  MINE  |  MY PRESETS");

    std::printf ("%-62s %-6s %-34s %-8s %s\n", "case", "errno", "the user sees", "before", "after");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto before = bytesOf (file);
        const auto sumBefore = checksumOf (file);

        // A sound of its own each time, so a save that went through shows.
        rig.setValue (tesk::kaldro::tempoIndex, (float) (60 + (&c - cases)));

        FailingDisk disk;
        disk.step = c.step;
        disk.error = c.error;
        disk.failAt = c.failAt;
        disk.shortWrites = c.shortWrites;
        juce::String status;
        {
            ScopedDisk scoped (disk);
            status = saveFromEditor (rig, file);
        }

        if (c.says != nullptr)
        {
            EXPECT_EQ (status, juce::String ("NOT SAVED  |  MINE  |  ") + c.says);
            EXPECT_EQ (bytesOf (file), before);
        }
        else
        {
            EXPECT_EQ (status, "SAVED  |  MINE  |  MY PRESETS");
            EXPECT_NE (bytesOf (file), before);
            EXPECT_EQ (tesk::xml::read (file).outcome, tesk::xml::Outcome::read);
        }

        EXPECT_EQ (strangers (rig.presets, { "Mine.kaldro" }), "");
        std::printf ("%-62s %-6s %-34s %-8s %s\n", c.what, c.error != 0 ? strerrorname_np (c.error) : "-",
                     c.says != nullptr ? c.says : "SAVED", sumBefore.toRawUTF8(), checksumOf (file).toRawUTF8());
    }

    // The folder's sync fails after the rename: the new file is in place but may not last, and
    // the user is told it may not have been saved.
    FailingDisk disk;
    disk.step = FailingDisk::Step::syncFolder;
    disk.error = EIO;
    ScopedDisk scoped (disk);
    EXPECT_EQ (saveFromEditor (rig, file), "NOT SAVED  |  MINE  |  CANNOT WRITE THE FILE");
    EXPECT_EQ (tesk::xml::read (file).outcome, tesk::xml::Outcome::read);
    EXPECT_EQ (strangers (rig.presets, { "Mine.kaldro" }), "");
}

// Every other file the instrument writes, on a disk that fills part-way through the write.
TEST (SaveFailures, TheMapTheTemplatesAndTheSettingsSayWhyAndKeepTheirFiles)
{
    HandsRig rig;
    auto& map = tesk::test::Probe::midiMap (*rig.processor);
    map.slot[5].store (1);
    ASSERT_TRUE (map.saveDefault().wasOk());

    const auto templates = rig.folder.dir.getChildFile ("Pad Templates.xml");
    tesk::pad::Template mine;
    mine.name = "MINE";
    ASSERT_TRUE (tesk::pad::saveTemplate (templates, mine).wasOk());

    const auto settings = settingsFileIn (rig.folder.dir);
    rig.editor->applySkin (tesk::kaldro::NOCHE);
    ASSERT_TRUE (settings.existsAsFile());

    struct Case { const char* what; juce::File file; std::function<juce::String()> save; juce::String says; };
    const Case cases[] = {
        { "the MIDI map", mapFileIn (rig.folder.dir), [&] { map.slot[6].store (2); return map.saveDefault().getErrorMessage(); },
          "NO ROOM ON THE DISK FOR THE MIDI MAP FILE" },
        { "the pad templates", templates, [&] { mine.name = "OTHER"; return tesk::pad::saveTemplate (templates, mine).getErrorMessage(); },
          "NO ROOM ON THE DISK FOR THE TEMPLATES FILE" },
        { "the settings", settings, [&] { rig.editor->applySkin (tesk::kaldro::TESK); return rig.editor->getStatus(); },
          "NOT SAVED  |  SETTINGS  |  NO ROOM ON THE DISK FOR THE SETTINGS FILE" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto before = bytesOf (c.file);
        FailingDisk disk;
        disk.step = FailingDisk::Step::write;
        disk.error = ENOSPC;
        disk.failAt = 2;
        disk.shortWrites = 64;
        ScopedDisk scoped (disk);
        EXPECT_EQ (c.save(), c.says);
        EXPECT_EQ (bytesOf (c.file), before);
    }

    EXPECT_EQ (strangers (rig.folder.dir, { "Pad Templates.xml", "MIDI Map.xml", "TESK KALDRO.settings", "Music" }), "");
}

//==============================================================================
// A real small disk: a tmpfs mounted for the test, filled until less is free than a save needs.
class SmallDisk : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (disk.createDirectory().wasOk());

        if (::mount ("tmpfs", disk.getFullPathName().toRawUTF8(), "tmpfs", 0, "size=256k") != 0)
            GTEST_SKIP() << "no tmpfs can be mounted here (" << std::strerror (errno)
                         << "): the failing-disk table covers the same steps";

        mounted = true;
    }

    void TearDown() override
    {
        if (mounted)
            ::umount2 (disk.getFullPathName().toRawUTF8(), MNT_DETACH);
    }

    // Fills the disk until `bytes` or less are free.
    void leaveFree (juce::int64 bytes)
    {
        struct statvfs fs {};
        ASSERT_EQ (::statvfs (disk.getFullPathName().toRawUTF8(), &fs), 0);
        const auto free = (juce::int64) fs.f_bavail * (juce::int64) fs.f_frsize;
        juce::FileOutputStream filler (disk.getChildFile ("filler").getNonexistentSibling());
        ASSERT_TRUE (filler.openedOk());
        const std::vector<char> zeros ((size_t) std::max<juce::int64> (0, free - bytes), 0);
        filler.write (zeros.data(), zeros.size());
    }

    juce::int64 freeBytes() const
    {
        struct statvfs fs {};
        ::statvfs (disk.getFullPathName().toRawUTF8(), &fs);
        return (juce::int64) fs.f_bavail * (juce::int64) fs.f_frsize;
    }

    TempFolder temp { "kaldro-small-disk" };
    const juce::File disk = temp.dir.getChildFile ("disk");
    bool mounted = false;
};

TEST_F (SmallDisk, ANearlyFullDiskKeepsThePresetTheMapAndTheSettings)
{
    HandsRig rig;
    const auto preset = disk.getChildFile ("Mine.kaldro");
    ASSERT_EQ (saveFromEditor (rig, preset), "SAVED  |  MINE  |  MY PRESETS");

    // A map of 120 links, then settings of 20 kB, as a long-used instrument has them.
    auto processor = makeProcessor (disk);
    auto& map = tesk::test::Probe::midiMap (*processor);
    for (int i = 0; i < 120; ++i)
        map.slot[(size_t) i].store (1 + i % 198);
    ASSERT_TRUE (map.saveDefault().wasOk());

    const auto settings = disk.getChildFile ("TESK KALDRO.settings");
    auto editor = std::make_unique<TeskKaldroEditor> (*processor, *processor, settings);
    for (int i = 0; i < 400; ++i)
        editor->getSettings().setValue ("kept" + juce::String (i), "a value the user had");
    editor->applySkin (tesk::kaldro::NOCHE);
    ASSERT_GT (settings.getSize(), 16000);

    const auto files = { preset, mapFileIn (disk), settings };
    std::vector<juce::MemoryBlock> before;
    for (const auto& f : files)
        before.push_back (bytesOf (f));

    leaveFree (4096);
    const auto free = freeBytes();
    ASSERT_LT (free, preset.getSize());
    ASSERT_GT (free, 0);

    rig.setValue (tesk::kaldro::tempoIndex, 77.0f);
    EXPECT_EQ (saveFromEditor (rig, preset), "NOT SAVED  |  MINE  |  NO ROOM ON THE DISK FOR THE FILE");

    map.slot[200].store (3);
    EXPECT_EQ (map.saveDefault().getErrorMessage(), "NO ROOM ON THE DISK FOR THE MIDI MAP FILE");

    editor->applySkin (tesk::kaldro::TESK);
    EXPECT_EQ (editor->getStatus(), "NOT SAVED  |  SETTINGS  |  NO ROOM ON THE DISK FOR THE SETTINGS FILE");

    size_t i = 0;
    for (const auto& f : files)
    {
        SCOPED_TRACE (f.getFileName());
        EXPECT_EQ (bytesOf (f), before[i++]);
        EXPECT_EQ (tesk::xml::read (f).outcome, tesk::xml::Outcome::read);
    }

    EXPECT_EQ (free, freeBytes());      // nothing left behind
    std::printf ("free: %lld bytes; preset %lld, map %lld, settings %lld bytes kept whole\n", (long long) free,
                 (long long) preset.getSize(), (long long) mapFileIn (disk).getSize(), (long long) settings.getSize());

    // Room again: the very next save goes through.
    disk.getChildFile ("filler").deleteFile();
    EXPECT_EQ (saveFromEditor (rig, preset), "SAVED  |  MINE  |  MY PRESETS");
    editor.reset();
    drainMessages();
}

// The disk mounted read-only once the files are on it: each save says so and the files stay.
TEST_F (SmallDisk, ADiskMountedReadOnlySaysSo)
{
    auto processor = makeProcessor (disk);
    auto& map = tesk::test::Probe::midiMap (*processor);
    map.slot[5].store (1);
    ASSERT_TRUE (map.saveDefault().wasOk());
    const auto templates = disk.getChildFile ("Pad Templates.xml");
    tesk::pad::Template mine;
    mine.name = "MINE";
    ASSERT_TRUE (tesk::pad::saveTemplate (templates, mine).wasOk());
    const auto before = bytesOf (mapFileIn (disk));

    ASSERT_EQ (::mount ("tmpfs", disk.getFullPathName().toRawUTF8(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr), 0) << std::strerror (errno);
    map.slot[6].store (2);
    EXPECT_EQ (map.saveDefault().getErrorMessage(), "THE DISK OF THE MIDI MAP FILE IS READ-ONLY");
    mine.name = "OTHER";
    EXPECT_EQ (tesk::pad::saveTemplate (templates, mine).getErrorMessage(), "THE DISK OF THE TEMPLATES FILE IS READ-ONLY");
    EXPECT_EQ (bytesOf (mapFileIn (disk)), before);
}

//==============================================================================
// A preset reached through a link is saved where the link leads; the link stays a link.
TEST (SaveFailures, ALinkIsSavedThroughAndStaysALink)
{
    HandsRig rig;
    const auto elsewhere = rig.folder.dir.getChildFile ("Elsewhere");
    ASSERT_TRUE (elsewhere.createDirectory().wasOk());
    ASSERT_TRUE (rig.presets.createDirectory().wasOk());
    const auto real = elsewhere.getChildFile ("Real.kaldro");
    ASSERT_TRUE (real.replaceWithText ("<old/>"));

    struct Case { const char* what; const char* link; juce::String target; juce::File lands; };
    const Case cases[] = {
        { "a relative link", "Relative.kaldro", "../../Elsewhere/Real.kaldro", real },
        { "an absolute link", "Absolute.kaldro", real.getFullPathName(), real },
        { "a link to a link", "Chain.kaldro", rig.presets.getChildFile ("Relative.kaldro").getFullPathName(), real },
        { "a link to a file not made yet", "Ahead.kaldro", "../../Elsewhere/New.kaldro", elsewhere.getChildFile ("New.kaldro") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto at = rig.presets.getChildFile (c.link);
        link (c.target, at);
        rig.setValue (tesk::kaldro::tempoIndex, (float) (90 + (&c - cases)));
        const auto name = juce::String (c.link).upToFirstOccurrenceOf (".", false, false).toUpperCase();

        EXPECT_EQ (saveFromEditor (rig, at), "SAVED  |  " + name + "  |  MY PRESETS");
        EXPECT_TRUE (isLink (at));
        EXPECT_TRUE (c.lands.existsAsFile());
        EXPECT_TRUE (c.lands.loadFileAsString().contains ("presetName=\"" + juce::String (c.link).upToFirstOccurrenceOf (".", false, false) + "\""));
    }

    // Nothing left beside the files or the links.
    EXPECT_EQ (strangers (elsewhere, { "Real.kaldro", "New.kaldro" }), "");
    EXPECT_EQ (strangers (rig.presets, { "Relative.kaldro", "Absolute.kaldro", "Chain.kaldro", "Ahead.kaldro" }), "");

    // Links that lead round in a circle lead nowhere: nothing is written.
    link ("Loop2.kaldro", rig.presets.getChildFile ("Loop1.kaldro"));
    link ("Loop1.kaldro", rig.presets.getChildFile ("Loop2.kaldro"));
    EXPECT_EQ (saveFromEditor (rig, rig.presets.getChildFile ("Loop1.kaldro")), "NOT SAVED  |  LOOP1  |  CANNOT WRITE THE FILE");
    EXPECT_TRUE (isLink (rig.presets.getChildFile ("Loop1.kaldro")));

    // A chain as long as the kernel follows is saved through; one link more is not.
    for (const int links : { 40, 41 })
    {
        SCOPED_TRACE (links);
        const auto chain = rig.folder.dir.getChildFile ("Chain" + juce::String (links));
        ASSERT_TRUE (chain.createDirectory().wasOk());
        ASSERT_TRUE (chain.getChildFile ("end.kaldro").replaceWithText ("<old/>"));
        for (int i = links; i >= 1; --i)
            link (i == links ? "end.kaldro" : "l" + juce::String (i + 1) + ".kaldro", chain.getChildFile ("l" + juce::String (i) + ".kaldro"));
        ASSERT_EQ (chain.getChildFile ("l1.kaldro").loadFileAsString() == "<old/>", links <= 40) << "as the kernel opens it";

        const auto status = saveFromEditor (rig, chain.getChildFile ("l1.kaldro"));
        EXPECT_EQ (status.startsWith ("SAVED"), links <= 40) << status;
        EXPECT_EQ (chain.getChildFile ("end.kaldro").loadFileAsString().contains ("presetName"), links <= 40);
        EXPECT_TRUE (isLink (chain.getChildFile ("l1.kaldro")));
    }
}

// A folder its user may write into but not list (mode 0311) takes a save. Run as a user of no
// privilege: root may list any folder.
TEST (SaveFailures, AFolderTheUserMayWriteButNotListTakesASave)
{
    const bool root = ::geteuid() == 0;
    char pattern[] = "/tmp/kaldro-wx-XXXXXX";
    ASSERT_NE (::mkdtemp (pattern), nullptr);
    const juce::File top (pattern);
    const juce::ScopeGuard removed { [top] { ::chmod (top.getChildFile ("folder").getFullPathName().toRawUTF8(), 0700); top.deleteRecursively(); } };
    const auto folder = top.getChildFile ("folder");
    ASSERT_TRUE (folder.createDirectory().wasOk());
    ASSERT_EQ (::chmod (top.getFullPathName().toRawUTF8(), 0711), 0);
    ASSERT_EQ (::chmod (folder.getFullPathName().toRawUTF8(), root ? 0733 : 0311), 0);
    const auto file = folder.getChildFile ("Mine.xml");

    juce::StringArray command;
    if (root)
        command.addArray ({ "setpriv", "--reuid=4242", "--regid=4242", "--clear-groups" });
    command.addArray ({ KALDRO_SAVE_CHILD, "write", file.getFullPathName() });
    juce::ChildProcess child;
    ASSERT_TRUE (child.start (command));
    const auto said = child.readAllProcessOutput().trim();
    EXPECT_EQ (said, "SAVED");
    EXPECT_EQ (tesk::xml::read (file).outcome, tesk::xml::Outcome::read);
}

// A replaced file keeps its mode, owner and group; a read-only one is not replaced at all.
TEST (SaveFailures, ModesOwnersAndGroupsAreKeptAndReadOnlyFilesAreLeft)
{
    HandsRig rig;
    ASSERT_TRUE (rig.presets.createDirectory().wasOk());
    const bool root = ::geteuid() == 0;

    struct Case { mode_t mode; bool readOnly; };
    for (const auto c : { Case { 0600, false }, Case { 0640, false }, Case { 0664, false }, Case { 0604, false },
                          Case { 0444, true }, Case { 0400, true } })
    {
        SCOPED_TRACE (juce::String::toHexString ((int) c.mode));
        const auto file = rig.presets.getChildFile ("Mode" + juce::String::toHexString ((int) c.mode) + ".kaldro");
        ASSERT_TRUE (file.replaceWithText ("<old/>"));
        ASSERT_EQ (::chmod (file.getFullPathName().toRawUTF8(), c.mode), 0);

        // Another owner and a shared group, where this test may give them.
        if (root)
        {
            ASSERT_EQ (::chown (file.getFullPathName().toRawUTF8(), 65534, 100), 0);
        }

        const auto before = statOf (file);
        const auto status = saveFromEditor (rig, file);
        const auto name = file.getFileNameWithoutExtension().toUpperCase();

        if (c.readOnly)
        {
            EXPECT_EQ (status, "NOT SAVED  |  " + name + "  |  THE FILE IS READ-ONLY");
            EXPECT_EQ (file.loadFileAsString(), "<old/>");
        }
        else
        {
            EXPECT_EQ (status, "SAVED  |  " + name + "  |  MY PRESETS");
            EXPECT_NE (file.loadFileAsString(), "<old/>");
        }

        const auto after = statOf (file);
        EXPECT_EQ (after.st_mode & 07777, c.mode);
        EXPECT_EQ (after.st_uid, before.st_uid);
        EXPECT_EQ (after.st_gid, before.st_gid);
    }

    // A new file gets what the user's mask gives any new file.
    const auto mask = ::umask (022);
    ::umask (mask);
    const auto fresh = rig.presets.getChildFile ("Fresh.kaldro");
    EXPECT_EQ (saveFromEditor (rig, fresh), "SAVED  |  FRESH  |  MY PRESETS");
    EXPECT_EQ (statOf (fresh).st_mode & 07777, 0666 & ~mask);
}

// Any name the file system takes can be saved, whatever the hidden name beside it would need.
TEST (SaveFailures, NamesUpToTheLongestTheDiskTakesAreSaved)
{
    HandsRig rig;
    ASSERT_TRUE (rig.presets.createDirectory().wasOk());

    struct Case { const char* what; juce::String name; bool fits; };
    const juce::String cjk = juce::String (juce::CharPointer_UTF8 ("\xe9\xbc\x93"));    // 3 bytes
    const Case cases[] = {
        { "224 bytes", juce::String::repeatedString ("a", 224 - 7), true },
        { "240 bytes", juce::String::repeatedString ("b", 240 - 7), true },
        { "255 bytes, the longest", juce::String::repeatedString ("c", 255 - 7), true },
        { "78 CJK characters", juce::String::repeatedString (cjk, 78), true },
        { "82 CJK characters and an ASCII one: 255 bytes", juce::String::repeatedString (cjk, 82) + "d", true },
        { "256 bytes", juce::String::repeatedString ("e", 256 - 7), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto file = rig.presets.getChildFile (c.name + ".kaldro");
        const auto status = saveFromEditor (rig, file);

        if (c.fits)
        {
            EXPECT_EQ (status, "SAVED  |  " + c.name.toUpperCase() + "  |  MY PRESETS");
            EXPECT_EQ (tesk::xml::read (file).outcome, tesk::xml::Outcome::read);
        }
        else
        {
            EXPECT_EQ (status, "NOT SAVED  |  " + c.name.toUpperCase() + "  |  THE NAME OF THE FILE IS TOO LONG");
            EXPECT_FALSE (file.exists());
        }
    }

    // Only the files themselves: no hidden name was left by any of them.
    EXPECT_EQ (rig.presets.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 5);
}

//==============================================================================
// A start removes only what its saves leave, named exactly as they name it, and only once it is
// old enough to be nobody's save under way.
TEST (SaveFailures, TheCleanUpRemovesOnlyLeftoversOfOurOwnSaves)
{
    TempFolder temp;
    const auto own = temp.dir.getChildFile ("Presets");
    const auto shared = temp.dir.getChildFile (".config");
    ASSERT_TRUE (own.createDirectory().wasOk());
    ASSERT_TRUE (shared.createDirectory().wasOk());

    const auto longStem = juce::String::repeatedString ("L", 255 - 32);
    struct Case { const char* name; bool ours; };
    const Case cases[] = {
        { ".Mine.kaldro.0123456789abcdef.kaldro-saving", true },
        { ".My Beat \xc3\xb1" "and\xc3\xba.kaldro.fedcba9876543210.kaldro-saving", true },
        { ".my notes.kaldro-saving", false },
        { ".kaldro-saving", false },
        { ".backup.kaldro-saving", false },
        { ".X.0123456789abcdef.KALDRO-SAVING", false },
        { ".X.0123456789ABCDEF.kaldro-saving", false },
        { ".X.0123456789abcde.kaldro-saving", false },
        { "..0123456789abcdef.kaldro-saving", false },
        { "X.0123456789abcdef.kaldro-saving", false },
        { ".X.0123456789abcdef.kaldro-saving.txt", false },
    };

    const auto old = juce::Time::getCurrentTime() - juce::RelativeTime::minutes (2);
    const auto make = [&] (const juce::File& folder, const juce::String& name)
    {
        const auto f = folder.getChildFile (name);
        {
            juce::FileOutputStream out (f);     // written in place: a name this long has no room for more
            EXPECT_TRUE (out.openedOk()) << name;
            out << "x";
        }
        f.setLastModificationTime (old);
        return f;
    };

    for (const auto& c : cases)
        make (own, juce::CharPointer_UTF8 (c.name));

    // A long name's leftover carries the name cut to fit; a link or a folder of the form is no
    // file of ours; a young one may be another instance's save under way.
    make (own, "." + longStem + ".00000000000000aa.kaldro-saving");
    link ("Mine.kaldro", own.getChildFile (".Link.0123456789abcdef.kaldro-saving"));
    ASSERT_TRUE (own.getChildFile (".Dir.0123456789abcdef.kaldro-saving").createDirectory().wasOk());
    ASSERT_TRUE (own.getChildFile (".Young.0123456789abcdef.kaldro-saving").replaceWithText ("x"));

    tesk::files::removeLeftovers (own);

    for (const auto& c : cases)
        EXPECT_NE (own.getChildFile (juce::CharPointer_UTF8 (c.name)).exists(), c.ours) << c.name;

    EXPECT_FALSE (own.getChildFile ("." + longStem + ".00000000000000aa.kaldro-saving").exists());
    EXPECT_TRUE (isLink (own.getChildFile (".Link.0123456789abcdef.kaldro-saving")));
    EXPECT_TRUE (own.getChildFile (".Dir.0123456789abcdef.kaldro-saving").isDirectory());
    EXPECT_TRUE (own.getChildFile (".Young.0123456789abcdef.kaldro-saving").existsAsFile());

    // In a folder shared with other programs, the settings take only their own file's leftovers.
    const auto settings = shared.getChildFile ("TESK KALDRO.settings");
    make (shared, ".TESK KALDRO.settings.0123456789abcdef.kaldro-saving");
    make (shared, ".other.settings.0123456789abcdef.kaldro-saving");
    make (shared, ".TESK KALDRO.settings.backup.kaldro-saving");
    {
        tesk::kaldro::SettingsFile start (settings);
    }
    EXPECT_EQ (strangers (shared, {}), ".TESK KALDRO.settings.backup.kaldro-saving, .other.settings.0123456789abcdef.kaldro-saving");
}

} // namespace
