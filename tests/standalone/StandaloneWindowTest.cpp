#include "consent/TermsRecord.h"
#include "processor/TarvonixLoopsProcessor.h"
#include "plugin/TestHome.h"
#include "ui/PlayingProcessor.h"

#include <gtest/gtest.h>

#include <cstdlib>

// The standalone program in a real window on the X server that
// run-under-xvfb.sh started; the pictures and the record are read from disk.

namespace
{
const juce::File standaloneProgram { TVL_STANDALONE_PATH };

const juce::StringArray seriesNames { "01-termos.png", "02-principal-1280x800.png", "03-principal-1280x800@2x.png",
                                      "04-principal-1000x640.png", "05-principal-1680x1050.png",
                                      "06-variacao-faixa1.png", "07-sobre.png" };

juce::String run (const juce::StringArray& command)
{
    juce::ChildProcess process;
    if (! process.start (command))
        return {};
    return process.readAllProcessOutput().trim();
}

bool waitFor (const std::function<bool()>& done, int timeoutMs)
{
    for (int waited = 0; ! done(); waited += 100)
    {
        if (waited > timeoutMs)
            return false;
        juce::Thread::sleep (100);
    }
    return true;
}

// One run of the program; HOME is the test's own (TestHome), the screenshot
// folder variable is set only for this child, and the child is killed at the end.
struct Standalone
{
    explicit Standalone (const juce::String& snapshotDir = {})
    {
        if (snapshotDir.isNotEmpty())
            setenv ("TARVONIX_SNAPSHOT_DIR", snapshotDir.toRawUTF8(), 1);

        // The pointer stays off the window, so no hover changes what it shows.
        run ({ "xdotool", "mousemove", "0", "0" });
        setenv ("LC_ALL", "C", 1);
        started = process.start (juce::StringArray { standaloneProgram.getFullPathName() }, 0);
        unsetenv ("TARVONIX_SNAPSHOT_DIR");
        unsetenv ("LC_ALL");
    }

    // The next run must not find this run's window, so it waits until that is gone.
    ~Standalone()
    {
        if (process.isRunning())
            process.kill();

        process.waitForProcessToFinish (10000);
        waitFor ([] { return run ({ "xdotool", "search", "--name", "^Tarvonix Zovad$" }).isEmpty(); }, 5000);
    }

    juce::ChildProcess process;
    bool started = false;
};

bool isCompletePng (const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes) || bytes.getSize() < 20)
        return false;

    const auto* data = static_cast<const char*> (bytes.getData());
    return juce::String (juce::CharPointer_ASCII (data + 1), 3) == "PNG"
        && juce::String (juce::CharPointer_ASCII (data + bytes.getSize() - 8), 4) == "IEND";
}

juce::StringArray pngsIn (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, "*.png"))
        names.add (f.getFileName());
    names.sort (false);
    return names;
}

void checkSeries (const juce::File& dir, bool accepted)
{
    auto expected = seriesNames;
    if (accepted)
        expected.remove (0);

    ASSERT_TRUE (waitFor ([&] { return dir.getChildFile ("07-sobre.png").existsAsFile(); }, 60000));
    EXPECT_EQ (pngsIn (dir), expected);

    const juce::Point<int> sizes[] { { 1280, 800 }, { 1280, 800 }, { 2560, 1600 }, { 1000, 640 },
                                     { 1680, 1050 }, { 1280, 800 }, { 1280, 800 } };

    for (int i = accepted ? 1 : 0; i < seriesNames.size(); ++i)
    {
        const auto file = dir.getChildFile (seriesNames[i]);
        EXPECT_TRUE (isCompletePng (file)) << seriesNames[i];
        const auto image = juce::ImageFileFormat::loadFrom (file);
        EXPECT_EQ (image.getWidth(), sizes[i].x) << seriesNames[i];
        EXPECT_EQ (image.getHeight(), sizes[i].y) << seriesNames[i];
        EXPECT_EQ (image.getPixelAt (image.getWidth() / 2, image.getHeight() / 2).getAlpha(), 255) << seriesNames[i];
    }
}
} // namespace

TEST (StandaloneWindow, SnapshotSeriesWithAndWithoutTheRecord)
{
    for (const bool accepted : { false, true })
    {
        TestHome home (accepted);
        const auto dir = home.folder.getChildFile ("shots");
        Standalone program (dir.getFullPathName());
        ASSERT_TRUE (program.started);

        checkSeries (dir, accepted);
        EXPECT_EQ (home.settingsFile().exists(), accepted);
    }
}

TEST (StandaloneWindow, ARelativeSnapshotPathWritesNothing)
{
    TestHome home;
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const juce::String relative = "tvl-relative-shots";
    cwd.getChildFile (relative).deleteRecursively();

    Standalone program (relative);
    ASSERT_TRUE (program.started);
    juce::Thread::sleep (5000);
    EXPECT_TRUE (program.process.isRunning());
    EXPECT_FALSE (cwd.getChildFile (relative).exists());
    EXPECT_FALSE (home.folder.getChildFile (relative).exists());
}

TEST (StandaloneWindow, AcceptingInTheWindowStoresTheRecordAndANewInstanceSounds)
{
    TestHome home;
    {
        Standalone program;
        ASSERT_TRUE (program.started);

        // The program's window frames the editor: a border around it and a title bar above.
        juce::String window;
        int left = 0, top = 0;
        ASSERT_TRUE (waitFor ([&]
        {
            window = run ({ "xdotool", "search", "--onlyvisible", "--name", "^Tarvonix Zovad$" }).upToFirstOccurrenceOf ("\n", false, false);
            const auto size = run ({ "xdotool", "getwindowgeometry", window }).fromFirstOccurrenceOf ("Geometry: ", false, false);
            const int width = size.getIntValue();
            const int height = size.fromFirstOccurrenceOf ("x", false, false).getIntValue();
            left = (width - 1280) / 2;
            top = height - 800 - left;
            return window.isNotEmpty() && width >= 1280 && height >= 800;
        }, 30000));
        juce::Thread::sleep (500);

        const auto clickAt = [&] (int x, int y)
        {
            run ({ "xdotool", "mousemove", "--window", window, juce::String (left + x), juce::String (top + y), "click", "1" });
            juce::Thread::sleep (300);
        };

        // The consent box, then the accept button, in the editor's coordinates.
        clickAt (1116, 734);
        EXPECT_FALSE (home.settingsFile().exists());
        clickAt (80, 734);
        EXPECT_FALSE (home.settingsFile().exists());
        clickAt (1116, 734);
        run ({ "xdotool", "mousemove", "0", "0" });

        ASSERT_TRUE (waitFor ([&] { return home.settingsFile().existsAsFile(); }, 10000));
    }

    const auto record = juce::parseXML (home.settingsFile());
    ASSERT_NE (record, nullptr);
    const auto* version = record->getChildByAttribute ("name", "termsVersion");
    ASSERT_NE (version, nullptr);
    EXPECT_EQ (version->getStringAttribute ("val"), "1.0");
    EXPECT_TRUE (isTermsAccepted());

    TarvonixLoopsProcessor fresh;
    EXPECT_TRUE (fresh.termsAccepted.load());
    ASSERT_TRUE (startPlayingKit (fresh));
    EXPECT_GT (loudestOfBlocks (fresh, 64), 0.0f);
}
