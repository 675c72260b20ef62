/*
 * Exercises the library browser's filters, search, row painting, clicks and drags. Fixture feeds
 * it a small index of its own, so its rows and styles are known; WiredFixture adds a processor and
 * joins the two with wireLibraryBrowser, which lets a click start a preview or a load. News of
 * previews and imports reaches the rows through show, so tests change the contents or the
 * processor first and call it afterwards. Row clicks and drags are synthetic mouse events sent to
 * the list's row components, while button and combo box handlers are called directly.
 */
#include "ui/LibraryBrowser.h"

#include "editor/ComponentViews.h"
#include "library/Categories.h"
#include "MessagePump.h"
#include "SyntheticMouse.h"
#include "plugin/ImportFixtures.h"
#include "plugin/TestHome.h"
#include "processor/TarvonixLoopsProcessor.h"
#include "ui/LoopsLookAndFeel.h"
#include "tests/support/ProcessorTestAccess.h"

#include <gtest/gtest.h>

namespace
{
// Built-in ids decode from the program's own copies, so they preview and load
// whatever library folder the process found; "ghost_keys" is not installed.
struct Fixture
{
    Fixture()
    {
        folder = home.folder.getChildFile ("library");
        folder.createDirectory();
        // Two entries are special: ghost_keys has a comma in both its style and its style name,
        // and pop_perc has no styleName and a style that differs from its name. The categories are
        // mixed here, so the grouping seen in the list does not come from the index order.
        index = tvl::parseLibraryIndex (juce::JSON::parse (utf8 (R"({ "loops": [
            { "id": "pop_bass", "file": "bass/pop_bass.flac", "name": "Pop · Baixo", "category": "bass",
              "style": "pop", "styleName": "Pop", "bpm": 100, "bars": 4, "key": "C" },
            { "id": "ghost_keys", "file": "keys/ghost.flac", "name": "Fantasma · Teclas", "category": "keys",
              "style": "lofi,chill", "styleName": "Lo-Fi, Chill", "bpm": 80, "bars": 2, "key": "Am" },
            { "id": "pop_drums_A", "file": "drums/pop_drums_A.flac", "name": "Pop · Bateria A", "category": "drums",
              "style": "pop", "styleName": "Pop", "bpm": 100, "bars": 2 },
            { "id": "pop_perc", "file": "perc/pop_perc.flac", "name": "Pop · Percussão", "category": "perc",
              "style": "bare", "bpm": 100, "bars": 2 },
            { "id": "pop_keys_ep", "file": "keys/pop_keys_ep.flac", "name": "Pop · Piano Elétrico", "category": "keys",
              "style": "house", "styleName": "House", "bpm": 100, "bars": 2, "key": "C" } ] })")),
                                        folder);

        browser = std::make_unique<LibraryBrowser> (index);
        browser->setBounds (0, 0, 250, 694);
    }

    void showContents() const { browser->show (contents); }

    // Matches an id or a name, since imported files are rows without an id. The position in rows
    // is also the list's row number, and -1 means that no row currently shown has the label.
    int rowOf (const juce::String& label) const
    {
        for (size_t i = 0; i < browser->rows.size(); ++i)
            if (browser->rows[i].id == label || browser->rows[i].name == label)
                return (int) i;

        return -1;
    }

    juce::StringArray labels() const
    {
        juce::StringArray out;

        for (const auto& row : browser->rows)
            out.add (row.id.isNotEmpty() ? row.id : row.name);

        return out;
    }

    static juce::MouseEvent click (juce::Component& target, int clicks)
    {
        return SyntheticMouse (target).at ({ 20.0f, 10.0f }, juce::ModifierKeys::leftButtonModifier, clicks);
    }

    // The list's own row component (getComponentForRowNumber gives only custom ones).
    juce::Component* rowComponent (int row) const
    {
        // The list keeps components only for rows in or near its visible part. At 450 high it
        // holds ten rows of 42, so the seven rows used here at most need no scrolling.
        for (auto* child : browser->list.getViewport()->getViewedComponent()->getChildren())
            if (browser->list.getRowNumberOfComponent (child) == row)
                return child;

        return nullptr;
    }

    // What a row of JUCE's list sees from one click, or from the two clicks of a double-click.
    void clickRow (int row, bool doubleClick) const
    {
        // ASSERT_NE leaves this function only, not the calling test, so a missing row is reported
        // and the click skipped.
        auto* component = rowComponent (row);
        ASSERT_NE (component, nullptr) << row;

        const auto first = click (*component, 1);
        component->mouseDown (first);
        component->mouseUp (first);

        if (doubleClick)
        {
            // Both full clicks come before mouseDoubleClick, as they would from a real mouse, so
            // the handling of single clicks runs as well.
            const auto second = click (*component, 2);
            component->mouseDown (second);
            component->mouseUp (second);
            component->mouseDoubleClick (second);
        }
    }

    TestHome home;
    juce::File folder;
    juce::Array<tvl::LibraryEntry> index;
    LibraryContents contents;
    std::unique_ptr<LibraryBrowser> browser;
};

// The browser as the editor wires it to a processor, for previews and loads.
struct WiredFixture : Fixture
{
    // The base is built first, so its TestHome is in place before the processor is made.
    WiredFixture() { wireLibraryBrowser (*browser, processor); }

    // What the editor's refresh hands the browser.
    void update() const { browser->show (libraryContentsOf (processor)); }

    TarvonixLoopsProcessor processor;
};

juce::Colour pixel (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y);
}

void expectNear (juce::Colour actual, juce::Colour expected, const char* what)
{
    EXPECT_TRUE (closeColour (actual, expected, 3))
        << what << ": " << actual.toDisplayString (false) << " for " << expected.toDisplayString (false);
}
} // namespace

TEST (LibraryBrowser, CategoryButtonsFilterLightOneButtonAndSitInAGrid)
{
    Fixture f;
    auto& b = *f.browser;
    f.contents.importedFiles.add (f.home.folder.getChildFile ("kick.wav").getFullPathName());
    f.showContents();

    ASSERT_EQ (b.categoryButtons.size(), 9);
    const juce::StringArray texts { "Todos", "Bateria", utf8 ("Percussão"), "Baixo",        "Teclas",
                                    "Pads",  "Plucks",  "Arpejos",          "Meus arquivos" };

    for (int i = 0; i < 9; ++i)
    {
        auto* button = b.categoryButtons[i];
        EXPECT_EQ (button->getButtonText(), texts[i]);
        EXPECT_EQ (button->getToggleState(), i == 0) << i;
        // 250 wide: an inner area from x 10, buttons 74 wide with gaps of 4, rows 28 apart from y 68.
        EXPECT_EQ (button->getBounds(), juce::Rectangle<int> (10 + 78 * (i % 3), 68 + 28 * (i / 3), 74, 24)) << i;
    }

    EXPECT_EQ (accentOf (*b.categoryButtons[0]), palette::gold);
    EXPECT_EQ (accentOf (*b.categoryButtons[3]), tvl::categoryColour ("bass"));
    EXPECT_EQ (b.categoryButtons[1]->getProperties()["hint"].toString(), "Filtrar por Bateria");
    EXPECT_EQ (b.categoryButtons[8]->getProperties()["hint"].toString(),
               utf8 ("Arquivos que você importou nesta sessão"));

    // The parts stack with gaps of 8: the button grid ends at 148, the style box runs from 156 to
    // 184, the list from 192 to 642 and the import button from 650 to 684, which leaves 10 of the
    // 694 below.
    EXPECT_EQ (b.styleBox.getBounds(), juce::Rectangle<int> (10, 156, 230, 28));
    EXPECT_EQ (b.importButton.getBounds(), juce::Rectangle<int> (10, 650, 230, 34));
    EXPECT_EQ (b.list.getBounds(), juce::Rectangle<int> (10, 192, 230, 450));
    EXPECT_EQ (b.list.getRowHeight(), 42);

    // Imported files come first, then the index grouped by category. Within keys, ghost_keys
    // follows pop_keys_ep although the index lists it first.
    EXPECT_EQ (f.labels(),
               juce::StringArray ({ "kick", "pop_drums_A", "pop_perc", "pop_bass", "pop_keys_ep", "ghost_keys" }));

    b.categoryButtons[8]->onClick(); // "Meus arquivos"
    EXPECT_EQ (f.labels(), juce::StringArray ({ "kick" }));

    b.categoryButtons[4]->onClick(); // "Teclas"
    EXPECT_EQ (f.labels(), juce::StringArray ({ "pop_keys_ep", "ghost_keys" }));

    // onClick was called without a real click, so the button cannot have toggled itself: the
    // handler lights the chosen one and puts the others out.
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ (b.categoryButtons[i]->getToggleState(), i == 4) << i;

    f.contents.importedFiles.clear();
    f.showContents();
    // With no imports this category stays empty and does not fall back to the whole library.
    b.categoryButtons[8]->onClick();
    EXPECT_EQ (b.getNumRows(), 0);

    int imports = 0;
    b.onImport = [&imports] { ++imports; };
    b.importButton.onClick();
    EXPECT_EQ (imports, 1);
}

// An item's id is the style's position plus 2, with 1 kept for all styles. The positions are pop
// 0, "lofi,chill" 1, bare 2 and house 3, so House has id 5 although it is the fourth item. The
// joined property reads like five styles but holds four.
TEST (LibraryBrowser, StyleBoxKeepsEveryStylePositionEvenWithCommas)
{
    Fixture f;
    auto& box = f.browser->styleBox;

    ASSERT_EQ (box.getNumItems(), 4);
    EXPECT_EQ (box.getSelectedId(), 1);
    EXPECT_EQ (box.getItemText (0), "Todos os estilos");
    EXPECT_EQ (box.getItemText (1), "Pop");
    EXPECT_EQ (box.getItemText (2), "Lo-Fi, Chill");
    EXPECT_EQ (box.getItemText (3), "House");
    EXPECT_EQ (box.getItemId (3), 5); // "bare" has no name: no item, but its position stays taken
    EXPECT_EQ (box.getProperties()["styles"].toString(), "pop,lofi,chill,bare,house");

    const auto kick = f.home.folder.getChildFile ("kick.wav").getFullPathName();
    f.contents.importedFiles.add (kick);
    f.showContents();

    struct Case
    {
        int itemId;
        juce::StringArray expected;
    };

    // Imported files pass every style filter, so kick is in each result. pop_perc shows only under
    // all styles: its name says Pop but its style is bare, which has no item.
    for (const auto& c :
         std::vector<Case> { { 2, { "kick", "pop_drums_A", "pop_bass" } },
                             { 3, { "kick", "ghost_keys" } },
                             { 5, { "kick", "pop_keys_ep" } },
                             { 1, { "kick", "pop_drums_A", "pop_perc", "pop_bass", "pop_keys_ep", "ghost_keys" } } })
    {
        // Selecting silently and calling onChange by hand runs the handler once and at once, with
        // no message loop.
        box.setSelectedId (c.itemId, juce::dontSendNotification);
        box.onChange();
        EXPECT_EQ (f.labels(), c.expected) << c.itemId;
    }
}

TEST (LibraryBrowser, SearchBoxAndImportsRefreshTheList)
{
    WiredFixture f;
    auto& b = *f.browser;

    EXPECT_EQ (b.searchBox.getTextToShowWhenEmpty(), utf8 ("Buscar: estilo, instrumento, BPM, tom…"));

    // The box reports its changes asynchronously.
    b.searchBox.setText ("  POP   bateria ", true);
    pumpMessages (20);
    // Case and extra spaces do not count, and both words have to match: four entries have Pop in
    // their name, but only pop_drums_A also has Bateria.
    EXPECT_EQ (f.labels(), juce::StringArray ({ "pop_drums_A" }));

    b.searchBox.setText ("", true);
    pumpMessages (20);
    EXPECT_EQ (b.getNumRows(), 5);

    // A file imported onto a track is listed first once the browser refreshes.
    const auto file = f.home.folder.getChildFile ("my groove.wav");
    ASSERT_TRUE (importfixtures::writeWav (file, 2, 48000.0, 16, 4800));
    f.processor.importFile (6, file, false);
    f.update();
    EXPECT_EQ (f.labels()[0], "my groove");
    EXPECT_EQ (b.rows[0].path, file.getFullPathName());
    EXPECT_EQ (b.getTooltipForRow (0), utf8 ("my groove — WAV · seu arquivo"));
    EXPECT_EQ (b.getTooltipForRow (99), "");
}

TEST (LibraryBrowser, RowPaintingShowsStripeIconAndState)
{
    WiredFixture f;
    auto& b = *f.browser;
    const int width = 230, height = 42;

    const auto paintRow = [&] (int row, bool selected)
    {
        juce::Image image (juce::Image::ARGB, width, height, true);
        juce::Graphics g (image);
        g.fillAll (juce::Colours::black);
        b.paintListBoxItem (row, g, width, height, selected);
        return image;
    };

    const auto bass = f.rowOf ("pop_bass");
    const auto ghost = f.rowOf ("ghost_keys");
    const auto bassColour = tvl::categoryColour ("bass");
    const auto keysColour = tvl::categoryColour ("keys");
    const auto black = juce::Colours::black;

    // The playing state belongs to the processor, so each change of preview is followed by update
    // before the row is painted.
    f.processor.togglePreviewLibraryLoop ("pop_bass");
    ASSERT_EQ (f.processor.getPreviewKey(), "pop_bass");
    f.update();

    // Probes at scale 1: (4, 21) inside the row but left of the stripe, (7, 21) on
    // the stripe, (214, 21) the centre of the stop square, (213, 21) inside the play triangle.
    auto image = paintRow (bass, false);
    expectNear (pixel (image, 4, 21), black.overlaidWith (bassColour.withAlpha (0.16f)), "playing background");
    expectNear (pixel (image, 7, 21), bassColour, "stripe");
    expectNear (pixel (image, 214, 21), bassColour, "stop square");

    f.processor.stopPreview();
    f.update();
    image = paintRow (bass, true);
    expectNear (pixel (image, 4, 21), black.overlaidWith (palette::gold.withAlpha (0.08f)), "selected background");
    expectNear (pixel (image, 213, 21), black.overlaidWith (palette::mutedText.withAlpha (0.8f)), "play triangle");

    image = paintRow (ghost, false);
    expectNear (pixel (image, 4, 21), black, "no background");
    // The dim stripe uses alpha 0x59, which is 89 of 255 or about 35 percent, and the triangle
    // drops from 0.8 to 0.3 for a loop that is not installed.
    expectNear (pixel (image, 7, 21), black.overlaidWith (keysColour.withAlpha ((juce::uint8) 0x59)), "dim stripe");
    expectNear (pixel (image, 213, 21), black.overlaidWith (palette::mutedText.withAlpha (0.3f)), "dim triangle");

    // A row number outside the list paints nothing.
    image = paintRow (99, true);
    expectNear (pixel (image, 4, 21), black, "outside");
    expectNear (pixel (image, 7, 21), black, "outside");
}

TEST (LibraryBrowser, ClicksPreviewAndDoubleClicksLoadOntoTheSelectedTrack)
{
    WiredFixture f;
    auto& b = *f.browser;
    auto& p = f.processor;

    const auto wav = f.home.folder.getChildFile ("mine.wav");
    const auto midi = f.home.folder.getChildFile ("clip.mid");
    ASSERT_TRUE (importfixtures::writeWav (wav, 2, 48000.0, 16, 4800));
    ASSERT_TRUE (importfixtures::writeMidi (midi, { { 0.0, 60 } }, 1));
    // Added straight to the processor's list, so both files get rows while the tracks stay as kit
    // 0 left them.
    ProcessorTestAccess::importedFiles (p).add (wav.getFullPathName());
    ProcessorTestAccess::importedFiles (p).add (midi.getFullPathName());
    f.update();
    ASSERT_EQ (
        f.labels(),
        juce::StringArray ({ "mine", "clip", "pop_drums_A", "pop_perc", "pop_bass", "pop_keys_ep", "ghost_keys" }));

    f.clickRow (f.rowOf ("pop_bass"), false);
    EXPECT_EQ (p.getPreviewKey(), "pop_bass");
    f.clickRow (f.rowOf ("pop_perc"), false);
    EXPECT_EQ (p.getPreviewKey(), "pop_perc");
    f.clickRow (f.rowOf ("pop_perc"), false); // now the selected row: JUCE reports it on mouse-up
    EXPECT_EQ (p.getPreviewKey(), "");

    f.clickRow (f.rowOf ("mine"), false);
    EXPECT_EQ (p.getPreviewKey(), "file:" + wav.getFullPathName());

    // MIDI and uninstalled rows do not preview and leave the preview running.
    f.clickRow (f.rowOf ("clip"), false);
    f.clickRow (f.rowOf ("ghost_keys"), false);
    f.clickRow (f.rowOf ("ghost_keys"), true);
    EXPECT_EQ (p.getPreviewKey(), "file:" + wav.getFullPathName());
    EXPECT_EQ (p.trackRecord (0).ref, "pop_drums_A"); // kit 0, untouched

    // The second click of a double-click is not a click of its own.
    p.togglePreviewLibraryLoop ("pop_bass");
    // If this call counted as a click it would toggle pop_bass off again.
    b.listBoxItemClicked (f.rowOf ("pop_bass"), f.click (b.list, 2));
    EXPECT_EQ (p.getPreviewKey(), "pop_bass");

    p.selectTrack (5);
    // The first click moves the preview from pop_bass to pop_keys_ep, the second is ignored, and
    // the double-click then loads the loop onto track 5 and ends the preview.
    f.clickRow (f.rowOf ("pop_keys_ep"), true);
    EXPECT_EQ (p.getPreviewKey(), "");
    EXPECT_EQ (p.getEngine().previewLoop, nullptr);
    EXPECT_EQ (p.trackRecord (5).type, "lib");
    EXPECT_EQ (p.trackRecord (5).ref, "pop_keys_ep");

    p.selectTrack (6);
    f.clickRow (f.rowOf ("mine"), true);
    EXPECT_EQ (p.getPreviewKey(), "");
    EXPECT_EQ (p.trackRecord (6).type, "file");
    EXPECT_EQ (p.trackRecord (6).ref, wav.getFullPathName());

    p.selectTrack (7);
    // A MIDI file cannot be previewed but does load, and its track gets a type of its own.
    f.clickRow (f.rowOf ("clip"), true);
    EXPECT_EQ (p.trackRecord (7).type, "midi");
}

TEST (LibraryBrowser, ADraggedRowReleasedOverNothingLeavesThePreviewAlone)
{
    WiredFixture f;
    auto& p = f.processor;
    // The release point lies 400 from the row's left edge, outside the 230 wide list and the 250
    // wide browser, so no drop target is under it.
    const auto dragAway = [&] (const char* label)
    {
        auto* row = f.rowComponent (f.rowOf (label));
        ASSERT_NE (row, nullptr);
        SyntheticMouse mouse (*row);
        mouse.press ({ 20.0f, 10.0f });
        mouse.dragTo ({ 400.0f, 10.0f });
        mouse.release ({ 400.0f, 10.0f });
    };

    dragAway ("pop_bass");
    EXPECT_EQ (p.getPreviewKey(), "");

    f.clickRow (f.rowOf ("pop_perc"), false);
    ASSERT_EQ (p.getPreviewKey(), "pop_perc");
    // With pop_perc playing, the first drag could start another preview and the second could stop
    // this one, as clicks would; neither may happen.
    dragAway ("pop_bass");
    dragAway ("pop_perc");
    EXPECT_EQ (p.getPreviewKey(), "pop_perc");
}

TEST (LibraryBrowser, DragDescriptionsOnlyForAvailableRows)
{
    Fixture f;
    auto& b = *f.browser;
    const auto path = f.home.folder.getChildFile ("loop.flac").getFullPathName();
    f.contents.importedFiles.add (path);
    f.showContents();

    // Builds the row selection that JUCE passes when a drag starts. A negative row gives an empty
    // set, and the range end is exclusive, so row to row + 1 is a single row.
    const auto describe = [&] (int row)
    {
        juce::SparseSet<int> set;

        if (row >= 0)
            set.addRange ({ row, row + 1 });

        return b.getDragSourceDescription (set);
    };

    EXPECT_EQ (describe (f.rowOf ("pop_bass")), juce::var ("lib:pop_bass"));
    EXPECT_EQ (describe (f.rowOf ("loop")), juce::var ("file:" + path));
    // A void description tells JUCE's list to start no drag; a loop that is not installed, an
    // empty selection and a row past the end all get one.
    EXPECT_TRUE (describe (f.rowOf ("ghost_keys")).isVoid());
    EXPECT_TRUE (describe (-1).isVoid());
    EXPECT_TRUE (describe (99).isVoid());
}
