#include "consent/TermsRecord.h"
#include "editor/SnapshotSeries.h"
#include "processor/TarvonixLoopsProcessor.h"
#include "plugin/TestHome.h"
#include "ui/LoopsLookAndFeel.h"
#include "ui/PlayingProcessor.h"

#include <gtest/gtest.h>

#include <cstdlib>

// The standalone program in a real window on the X server that
// run-under-xvfb.sh started; the pictures and the record are read from disk.

namespace
{
const juce::File standaloneProgram { TVL_STANDALONE_PATH };

const juce::StringArray seriesNames = []
{
    juce::StringArray names;
    for (const auto& picture : snapshots::series)
        names.add (picture.fileName);
    return names;
}();

// Blocks until the command has closed its output. An empty string means that it did not start or
// that it printed nothing.
juce::String run (const juce::StringArray& command)
{
    juce::ChildProcess process;
    if (! process.start (command))
        return {};
    return process.readAllProcessOutput().trim();
}

// Checks once before sleeping, then every 100 ms. Only the sleeps count towards the limit, not the
// time done() takes, so a slow condition stretches the wait.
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
        // The flags are 0 because nobody reads this child's output.
        started = process.start (juce::StringArray { standaloneProgram.getFullPathName() }, 0);
        // The child received its copy of the environment when it started, so clearing the
        // variables here does not reach it and keeps them out of later runs.
        unsetenv ("TARVONIX_SNAPSHOT_DIR");
        unsetenv ("LC_ALL");
    }

    // The next run must not find this run's window, so it waits until that is gone.
    ~Standalone()
    {
        if (process.isRunning())
            process.kill();

        // Both waits are bounded, at 10 s for the process and about 5 s for the window, so a stuck
        // child cannot hang the tests.
        process.waitForProcessToFinish (10000);
        waitFor ([] { return run ({ "xdotool", "search", "--name", "^Tarvonix Zovad$" }).isEmpty(); }, 5000);
    }

    juce::ChildProcess process;
    bool started = false;
};

// A PNG has the letters PNG in bytes 1 to 3 and ends with an IEND chunk, whose last 8 bytes are
// the type and a 4-byte checksum. A file cut off while being written lacks that ending. The
// minimum of 20 bytes keeps both reads inside the data.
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
    // Folder listings come in no fixed order, so the names are sorted before they are compared.
    names.sort (false);
    return names;
}

// Compares each colour channel on its own and ignores alpha. With a tolerance of 6, a wanted red
// of 224 accepts 218 to 230.
bool near (juce::Colour c, juce::uint32 rgb, int tolerance)
{
    const juce::Colour want (rgb);
    return std::abs (c.getRed() - want.getRed()) <= tolerance && std::abs (c.getGreen() - want.getGreen()) <= tolerance
        && std::abs (c.getBlue() - want.getBlue()) <= tolerance;
}

// The program's window on the screen and where the 1280 x 800 editor sits in it:
// the window frames the editor with a border around it and a title bar above.
struct Placement
{
    juce::String window;
    juce::Rectangle<int> bounds;

    int border() const { return (bounds.getWidth() - 1280) / 2; }
    juce::Point<int> editor (int x, int y) const
    {
        return { bounds.getX() + border() + x, bounds.getBottom() - border() - 800 + y };
    }
};

Placement findWindow()
{
    Placement p;
    p.window = run ({ "xdotool", "search", "--onlyvisible", "--name", "^Tarvonix Zovad$" })
                   .upToFirstOccurrenceOf ("\n", false, false);

    if (p.window.isEmpty())
        return p;

    const auto geometry = run ({ "xdotool", "getwindowgeometry", p.window });
    const auto position = geometry.fromFirstOccurrenceOf ("Position: ", false, false);
    const auto size = geometry.fromFirstOccurrenceOf ("Geometry: ", false, false);
    p.bounds = { position.getIntValue(), position.fromFirstOccurrenceOf (",", false, false).getIntValue(),
                 size.getIntValue(), size.fromFirstOccurrenceOf ("x", false, false).getIntValue() };
    return p;
}

bool xdo (const juce::StringArray& arguments)
{
    juce::StringArray command { "xdotool" };
    command.addArray (arguments);
    juce::ChildProcess process;
    return process.start (command) && process.waitForProcessToFinish (5000) && process.getExitCode() == 0;
}

bool clickOnScreen (juce::Point<int> p)
{
    return xdo ({ "mousemove", juce::String (p.x), juce::String (p.y), "click", "1" });
}

// The whole screen as the X server shows it.
juce::Image grabScreen()
{
    const auto file = juce::File::createTempFile (".png");
    run ({ "import", "-window", "root", file.getFullPathName() });
    auto image = juce::ImageFileFormat::loadFrom (file);
    file.deleteFile();
    return image;
}

// Waits for the program's window at its full size or larger.
bool waitForWindow (Placement& place)
{
    return waitFor (
        [&]
        {
            place = findWindow();
            return place.window.isNotEmpty() && place.bounds.getWidth() >= 1280;
        },
        30000);
}

// The brightest pixel of an area of the editor on the screen, sampling every other pixel.
float brightestIn (const Placement& place, juce::Rectangle<int> area)
{
    const auto screen = grabScreen();
    float brightest = 0.0f;
    for (int y = area.getY(); y < area.getBottom(); y += 2)
        for (int x = area.getX(); x < area.getRight(); x += 2)
        {
            const auto at = place.editor (x, y);
            brightest = juce::jmax (brightest, screen.getPixelAt (at.x, at.y).getBrightness());
        }
    return brightest;
}

// An overlay's veil darkens the whole window and nothing else is drawn left of its
// panel; the panel's text is light.
bool overlayUp (const Placement& place)
{
    return brightestIn (place, { 0, 70, 36, 690 }) < 0.3f && brightestIn (place, { 100, 120, 500, 200 }) > 0.5f;
}

bool overlayGone (const Placement& place)
{
    return brightestIn (place, { 0, 70, 36, 690 }) > 0.5f;
}

// Space clicks the play button through a posted message, which the program may handle
// after a close click already queued. The hint of the button under the pointer is
// drawn by a repaint posted later still: once the hint line changes, Space has acted.
bool waitUntilSpaceHandled (const Placement& place)
{
    const auto hintLine = [&]
    {
        const auto screen = grabScreen();
        const auto at = place.editor (0, 776);
        return screen.getClippedImage ({ at.x, at.y, 600, 22 }).createCopy();
    };
    const auto before = hintLine();
    const auto differs = [&before] (const juce::Image& now)
    {
        for (int y = 0; y < now.getHeight(); ++y)
            for (int x = 0; x < now.getWidth(); ++x)
                if (now.getPixelAt (x, y) != before.getPixelAt (x, y))
                    return true;
        return false;
    };
    const auto playButton = place.editor (232, 29);
    return xdo ({ "mousemove", juce::String (playButton.x), juce::String (playButton.y) })
        && waitFor ([&] { return differs (hintLine()); }, 10000);
}

// The shell draws its own title bar; its close button, the last on the right, saves and quits.
bool closeWindow (Standalone& program, const Placement& place)
{
    return clickOnScreen ({ place.bounds.getRight() - 14, place.bounds.getY() + 13 })
        && program.process.waitForProcessToFinish (10000);
}

// The song the program saved in its settings file when its window closed.
std::unique_ptr<juce::XmlElement> savedSong (const TestHome& home)
{
    const auto settings = juce::parseXML (home.folder.getChildFile (".config/Tarvonix Zovad.settings"));

    if (settings == nullptr)
        return {};

    const auto* state = settings->getChildByAttribute ("name", "filterState");
    juce::MemoryBlock block;

    if (state == nullptr || ! block.fromBase64Encoding (state->getStringAttribute ("val")))
        return {};

    return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
}

double savedPlay (const juce::XmlElement& song)
{
    const auto* params = song.getChildByName ("PARAMS");
    const auto* play = params != nullptr ? params->getChildByAttribute ("id", "play") : nullptr;
    return play != nullptr ? play->getDoubleAttribute ("value", -1.0) : -1.0;
}

// The warning that the terms are not accepted is the only coral in the middle of the status line.
int coralPixelsInStatusLine (const juce::Image& main)
{
    int count = 0;
    for (int y = 776; y < 798; ++y)
        for (int x = 400; x < 880; ++x)
            count += near (main.getPixelAt (x, y), palette::coral.getARGB(), 40) ? 1 : 0;
    return count;
}

// Mean difference per channel between the double-size picture, averaged over
// 2 x 2 boxes, and the picture at its own size.
double meanDifferenceOfHalvedDouble (const juce::Image& twice, const juce::Image& once)
{
    double total = 0.0;
    for (int y = 0; y < once.getHeight(); ++y)
        for (int x = 0; x < once.getWidth(); ++x)
        {
            // Pixel (x, y) covers (2x, 2y) to (2x + 1, 2y + 1) in the large picture, which must
            // therefore be exactly twice as wide and high.
            const juce::Colour box[] { twice.getPixelAt (2 * x, 2 * y), twice.getPixelAt (2 * x + 1, 2 * y),
                                       twice.getPixelAt (2 * x, 2 * y + 1), twice.getPixelAt (2 * x + 1, 2 * y + 1) };
            const auto c = once.getPixelAt (x, y);
            const auto mean = [&] (auto channel)
            {
                double sum = 0.0;
                for (auto& b : box)
                    sum += channel (b);
                return sum / 4.0;
            };
            // If the four reds are 10, 20, 30 and 40, their mean is 25; against a red of 22 this
            // adds 3. The final result is on the 0 to 255 scale.
            total += std::abs (mean ([] (juce::Colour b) { return (double) b.getRed(); }) - c.getRed())
                + std::abs (mean ([] (juce::Colour b) { return (double) b.getGreen(); }) - c.getGreen())
                + std::abs (mean ([] (juce::Colour b) { return (double) b.getBlue(); }) - c.getBlue());
        }
    return total / (3.0 * once.getWidth() * once.getHeight());
}

void checkSeries (const juce::File& dir, bool accepted)
{
    auto expected = seriesNames;
    if (accepted)
        expected.remove (0);

    ASSERT_TRUE (waitFor ([&] { return dir.getChildFile (snapshots::about.fileName).existsAsFile(); }, 60000));
    EXPECT_EQ (pngsIn (dir), expected);

    for (int i = accepted ? 1 : 0; i < seriesNames.size(); ++i)
    {
        const auto file = dir.getChildFile (seriesNames[i]);
        EXPECT_TRUE (isCompletePng (file)) << seriesNames[i];
        const auto image = juce::ImageFileFormat::loadFrom (file);
        EXPECT_EQ (image.getWidth(), snapshots::series[(size_t) i].width) << seriesNames[i];
        EXPECT_EQ (image.getHeight(), snapshots::series[(size_t) i].height) << seriesNames[i];
        EXPECT_EQ (image.getPixelAt (image.getWidth() / 2, image.getHeight() / 2).getAlpha(), 255) << seriesNames[i];
    }

    const auto main = juce::ImageFileFormat::loadFrom (dir.getChildFile (seriesNames[1]));
    const auto twice = juce::ImageFileFormat::loadFrom (dir.getChildFile (seriesNames[2]));
    const auto varied = juce::ImageFileFormat::loadFrom (dir.getChildFile (seriesNames[5]));
    ASSERT_TRUE (main.isValid() && twice.isValid() && varied.isValid());

    // The status line's fill, and the title dot in track 1's colour.
    EXPECT_TRUE (near (main.getPixelAt (5, 790), palette::statusBar.getARGB(), 6))
        << main.getPixelAt (5, 790).toString();
    EXPECT_TRUE (near (main.getPixelAt (289, 423), trackColours[0].getARGB(), 6))
        << main.getPixelAt (289, 423).toString();

    if (accepted)
        EXPECT_EQ (coralPixelsInStatusLine (main), 0);
    else
        EXPECT_GT (coralPixelsInStatusLine (main), 20);

    EXPECT_LT (meanDifferenceOfHalvedDouble (twice, main), 10.0);

    // The two variations change track 1's step grid.
    int changed = 0;
    for (int y = 617; y < 617 + 97; ++y)
        for (int x = 284; x < 284 + 686; ++x)
            changed += main.getPixelAt (x, y) != varied.getPixelAt (x, y) ? 1 : 0;
    EXPECT_GT (changed, 100);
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
        // Taking the pictures must neither create a record nor remove an existing one.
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

    // A second run, started after it with an absolute folder, shows how long a whole
    // series takes on this machine: once its last picture is there, the first run
    // would have written its own.
    const auto dir = home.folder.getChildFile ("shots");
    {
        Standalone timed (dir.getFullPathName());
        ASSERT_TRUE (timed.started);
        ASSERT_TRUE (waitFor ([&] { return dir.getChildFile (snapshots::about.fileName).existsAsFile(); }, 60000));
        EXPECT_TRUE (program.process.isRunning());
        program.process.kill();
    }

    EXPECT_FALSE (cwd.getChildFile (relative).exists());
    EXPECT_FALSE (home.folder.getChildFile (relative).exists());
}

TEST (StandaloneWindow, AcceptingInTheWindowStoresTheRecordAndANewInstanceSounds)
{
    TestHome home;
    {
        Standalone program;
        ASSERT_TRUE (program.started);

        Placement place;
        ASSERT_TRUE (waitForWindow (place));
        ASSERT_TRUE (waitFor ([&] { return overlayUp (place); }, 10000)) << "no terms overlay";

        // The accept button's caption lights up once the consent box is ticked.
        const juce::Rectangle<int> acceptCaption { 1055, 729, 120, 10 };
        const auto acceptLit = [&] { return brightestIn (place, acceptCaption) > 0.6f; };
        ASSERT_FALSE (acceptLit());

        // The accept button before the consent box is ticked, the box, then the button,
        // in the editor's coordinates; the box's answer shows that the first click has been
        // handled too.
        ASSERT_TRUE (clickOnScreen (place.editor (1116, 734)));
        ASSERT_TRUE (clickOnScreen (place.editor (80, 734)));
        ASSERT_TRUE (waitFor (acceptLit, 10000)) << "the consent box was not ticked";
        EXPECT_FALSE (home.settingsFile().exists());
        ASSERT_TRUE (clickOnScreen (place.editor (1116, 734)));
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
    EXPECT_TRUE (fresh.areTermsAccepted());
    ASSERT_TRUE (startPlayingKit (fresh));
    EXPECT_GT (loudestOfBlocks (fresh, 64), 0.0f);
}

TEST (StandaloneWindow, KeysBehindTheOverlaysLeaveTheSongAloneAndTheProgramReopensStopped)
{
    TestHome home;

    {
        Standalone program;
        ASSERT_TRUE (program.started);
        Placement place;
        ASSERT_TRUE (waitForWindow (place));
        ASSERT_TRUE (waitFor ([&] { return overlayUp (place); }, 10000)) << "no terms overlay";
        ASSERT_TRUE (xdo ({ "windowfocus", "--sync", place.window }));

        // Under the asking terms: select track 2, clear, play.
        ASSERT_TRUE (xdo ({ "key", "--clearmodifiers", "2", "Delete", "space" }));

        // The overlay's own controls keep their keys: the consent box ticked with the
        // mouse, then the accept button (just before it in the focus order) by keyboard.
        ASSERT_TRUE (clickOnScreen (place.editor (80, 734)));
        ASSERT_TRUE (xdo ({ "key", "--clearmodifiers", "shift+Tab", "Return" }));
        ASSERT_TRUE (waitFor ([&] { return home.settingsFile().existsAsFile(); }, 10000)) << "not accepted";
        ASSERT_TRUE (xdo ({ "mousemove", "0", "0" }));
        ASSERT_TRUE (waitFor ([&] { return overlayGone (place); }, 10000)) << "terms still up";

        // About from the main menu (its last item), then select track 3.
        const auto menuPixels = []
        {
            const auto screen = grabScreen();
            int count = 0;
            for (int y = 0; y < screen.getHeight(); y += 2)
                for (int x = 0; x < screen.getWidth(); x += 2)
                    count += screen.getPixelAt (x, y) == palette::popup ? 1 : 0;
            return count;
        };
        const int withoutMenu = menuPixels();
        ASSERT_TRUE (clickOnScreen (place.editor (1250, 30)));
        ASSERT_TRUE (waitFor ([&] { return menuPixels() > withoutMenu + 5000; }, 10000)) << "no main menu";
        ASSERT_TRUE (xdo ({ "key", "Up", "Return" }));
        ASSERT_TRUE (waitFor ([&] { return overlayUp (place); }, 10000)) << "no About overlay";
        ASSERT_TRUE (xdo ({ "key", "--clearmodifiers", "3", "Delete" }));

        // FECHAR, and with the window clear the shortcuts are back: Space plays.
        ASSERT_TRUE (clickOnScreen (place.editor (1122, 724)));
        ASSERT_TRUE (xdo ({ "mousemove", "0", "0" }));
        ASSERT_TRUE (waitFor ([&] { return overlayGone (place); }, 10000)) << "About still up";
        ASSERT_TRUE (xdo ({ "key", "--clearmodifiers", "space" }));
        ASSERT_TRUE (waitUntilSpaceHandled (place)) << "the play button's hint did not show";

        ASSERT_TRUE (closeWindow (program, place)) << "the window did not close";
    }

    auto song = savedSong (home);
    ASSERT_NE (song, nullptr);
    EXPECT_EQ (song->getIntAttribute ("selected", -1), 0) << "a track key acted behind an overlay";
    EXPECT_EQ (savedPlay (*song), 1.0) << "Space acted behind the terms, or not at all once they were gone";

    // Started again, the song comes back with the transport stopped.
    {
        Standalone program;
        ASSERT_TRUE (program.started);
        Placement place;
        ASSERT_TRUE (waitForWindow (place));
        ASSERT_TRUE (closeWindow (program, place)) << "the window did not close";
    }

    song = savedSong (home);
    ASSERT_NE (song, nullptr);
    EXPECT_EQ (savedPlay (*song), 0.0) << "the program reopened playing";
}

TEST (StandaloneWindow, AtADesktopScaleOfTwoTheFirstWindowFitsTheScreen)
{
    // The framework takes the desktop scale from the desktop's settings, read through
    // gsettings, for screens that state their usable area.
    if (! juce::File ("/usr/bin/gsettings").existsAsFile())
        GTEST_SKIP() << "no gsettings";

    TestHome home (true);
    const auto screen = run ({ "xdotool", "getdisplaygeometry" });
    const juce::Rectangle<int> area (0, 0, screen.getIntValue(),
                                     screen.fromFirstOccurrenceOf (" ", false, false).getIntValue());
    ASSERT_FALSE (area.isEmpty());

    setenv ("GSETTINGS_BACKEND", "keyfile", 1);
    run ({ "gsettings", "set", "org.gnome.desktop.interface", "scaling-factor", "2" });
    run ({ "xprop", "-root", "-f", "_NET_WORKAREA", "32c", "-set", "_NET_WORKAREA",
           "0, 0, " + juce::String (area.getWidth()) + ", " + juce::String (area.getHeight()) });

    Placement place;
    {
        Standalone program;
        unsetenv ("GSETTINGS_BACKEND");
        ASSERT_TRUE (program.started);
        EXPECT_TRUE (waitFor (
            [&]
            {
                place = findWindow();
                return place.window.isNotEmpty() && place.bounds.getWidth() > 1288;
            },
            30000))
            << "the desktop scale did not reach the program";
    }

    run ({ "xprop", "-root", "-remove", "_NET_WORKAREA" });
    EXPECT_TRUE (area.contains (place.bounds)) << place.bounds.toString() << " on " << area.toString();
}
