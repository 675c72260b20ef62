/*
 * Shows a filtered list of library loops and imported files and reports what the user asks of a
 * row through onPreview, onLoad and onImport. Changes to the search text, category or style lead
 * to refresh(), which has buildLibraryRows make a new rows vector and then updates the list, the
 * count and the buttons. The list reads that vector back through the ListBoxModel methods.
 * Playback state arrives from outside through show(), so a click does not mark a row as playing by
 * itself.
 */
#include "ui/LibraryBrowser.h"
#include "library/Utf8Text.h"

#include "library/Categories.h"
#include "library/ImportFilters.h"
#include "ui/LoopsLookAndFeel.h"

#include <algorithm>

namespace
{
using tvl::utf8;

constexpr int initialRowHeight = 40;
constexpr int gridColumns = 3;
} // namespace

// The browser keeps a reference to the index and reads it again on each refresh, so the array must
// outlive the browser; a temporary must not be passed.
LibraryBrowser::LibraryBrowser (const juce::Array<tvl::LibraryEntry>& libraryIndex) : index (libraryIndex)
{
    searchBox.setTextToShowWhenEmpty (utf8 ("Buscar: estilo, instrumento, BPM, tom…"), palette::dimText);
    searchBox.onTextChange = [this] { refresh(); };
    // Lets Escape and Return travel on to the parent components instead of ending in the search
    // box.
    searchBox.setEscapeAndReturnKeysConsumed (false);
    addAndMakeVisible (searchBox);

    // The empty id comes first and stands for no category filter, the same meaning it has in
    // LibraryFilter.
    juce::StringArray ids { "" };
    ids.addArray (tvl::libraryCategories());

    for (const auto& id : ids)
    {
        auto* button = categoryButtons.add (
            new juce::TextButton (id.isEmpty() ? juce::String ("Todos") : tvl::categoryDisplayName (id)));
        // A click must not flip the button by itself: refresh() sets every toggle state from
        // selectedCategory, which keeps exactly the chosen one lit even when it is clicked twice.
        button->setClickingTogglesState (false);
        // refresh() reads this property back to learn which category the button belongs to.
        button->getProperties().set ("cat", id);
        setAccent (*button, id.isEmpty() ? palette::gold : tvl::categoryColour (id));
        button->onClick = [this, id]
        {
            selectedCategory = id;
            refresh();
        };
        setHint (*button,
                 id == "user" ? utf8 ("Arquivos que você importou nesta sessão")
                              : "Filtrar por " + button->getButtonText());
        addAndMakeVisible (button);
    }

    // JUCE reserves item id 0 for "nothing selected", so this entry takes 1 and the style at
    // position k takes k + 2. selectedStyle() undoes that offset, and the two must change
    // together.
    styleBox.addItem ("Todos os estilos", 1);
    const auto styles = collectLibraryStyles (index);
    styleIds = styles.ids;

    // A style without a name gets no item but keeps its id.
    for (int k = 0; k < styles.ids.size(); ++k)
        if (styles.names[k].isNotEmpty())
            styleBox.addItem (styles.names[k], k + 2);

    styleBox.getProperties().set ("styles", styleIds.joinIntoString (","));
    // Sent without notification because the constructor lists the rows itself once everything is
    // set up.
    styleBox.setSelectedId (1, juce::dontSendNotification);
    styleBox.onChange = [this] { refresh(); };
    addAndMakeVisible (styleBox);

    list.setName ("loops");
    list.setRowHeight (initialRowHeight);
    list.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    list.setOutlineThickness (0);
    // A press only selects and previews when it ends as a click: a drag of the row
    // released over nothing leaves the preview as it was.
    list.setRowSelectedOnMouseDown (false);
    setHint (list,
             utf8 ("Clique para ouvir (pré-escuta) · duplo clique carrega na faixa selecionada · "
                   "arraste para qualquer faixa"));
    addAndMakeVisible (list);

    importButton.setButtonText ("+  IMPORTAR ARQUIVOS");
    importButton.onClick = [this]
    {
        if (onImport)
            onImport();
    };
    setHint (importButton, "Importar WAV, MP3, AIFF, FLAC ou MIDI para a faixa selecionada");
    addAndMakeVisible (importButton);

    // The list asks its model for rows at once, so it gets one only when rows exist.
    list.setModel (this);
    refresh();
}

LibraryBrowser::~LibraryBrowser()
{
    // The list is declared before rows and so is destroyed after it; detaching the model first
    // keeps the list from asking a half-destroyed browser for its rows.
    list.setModel (nullptr);
}

void LibraryBrowser::show (const LibraryContents& newContents)
{
    // Both comparisons need the old contents, so they come before the assignment.
    const bool filesChanged = newContents.importedFiles != contents.importedFiles;
    const bool previewChanged = newContents.previewKey != contents.previewKey;
    contents = newContents;

    // refresh() repaints the list as well, so a change of both needs only this branch. A new
    // preview key alone alters how rows look, not which rows exist.
    if (filesChanged)
        refresh();
    else if (previewChanged)
        list.repaint();
}

void LibraryBrowser::refresh()
{
    rows = buildLibraryRows (index, contents.importedFiles, { selectedCategory, selectedStyle(), searchBox.getText() });
    list.updateContent();
    list.repaint();
    // The count sits in the header, outside the list.
    repaint (headerTextArea());

    for (auto* button : categoryButtons)
        button->setToggleState (button->getProperties()["cat"].toString() == selectedCategory,
                                juce::dontSendNotification);
}

juce::String LibraryBrowser::selectedStyle() const
{
    // Undoes the offset of the item ids: id 3 gives position 1, the second style, while id 1 (all
    // styles) gives -1 and id 0 gives -2, both of which end as the empty string that means no
    // style filter.
    const auto position = styleBox.getSelectedId() - 2;
    return juce::isPositiveAndBelow (position, styleIds.size()) ? styleIds[position] : juce::String();
}

const LibraryBrowser::Row* LibraryBrowser::rowAt (int row) const
{
    // The pointer leads into rows and is dead once refresh() assigns a new vector, so callers use
    // it at once and do not store it. A row number outside the list gives null.
    return juce::isPositiveAndBelow (row, (int) rows.size()) ? &rows[(size_t) row] : nullptr;
}

juce::Rectangle<int> LibraryBrowser::headerTextArea() const
{
    const auto inset = juce::roundToInt (14.0f * scale);
    return { inset, 0, getWidth() - 2 * inset, std::min (getHeight(), juce::roundToInt (30.0f * scale)) };
}

void LibraryBrowser::paint (juce::Graphics& g)
{
    drawPanel (g, getLocalBounds().toFloat().reduced (1.0f), 10.0f * scale, 1.0f * scale);

    const auto header = headerTextArea();
    g.setColour (palette::gold);
    g.setFont (uiFont (11.0f * scale, juce::Font::bold).withExtraKerningFactor (0.14f));
    g.drawText ("BIBLIOTECA", header, juce::Justification::centredLeft, true);

    g.setColour (palette::dimText);
    g.setFont (uiFont (10.0f * scale, juce::Font::plain));
    g.drawText (juce::String ((int) rows.size()) + " itens", header, juce::Justification::centredRight, true);
}

void LibraryBrowser::resized()
{
    const auto s = [this] (float size) { return juce::roundToInt (size * scale); };
    auto area = getLocalBounds().reduced (s (10));

    // With the inset of 10 this ends at 30 unscaled pixels, the height of headerTextArea();
    // changing one means changing the other.
    area.removeFromTop (s (20)); // header, painted
    searchBox.setBounds (area.removeFromTop (s (30)));
    searchBox.applyFontToAllText (uiFont (13.0f * scale, juce::Font::plain));
    area.removeFromTop (s (8));

    const auto h = s (24);
    const auto g = s (4);
    const auto w = (area.getWidth() - 2 * g) / gridColumns;
    // Rounds up so that a partly filled last row counts: 10 buttons in 3 columns give (10 + 2) / 3
    // = 4 rows.
    const auto gridRows = (categoryButtons.size() + gridColumns - 1) / gridColumns;

    for (int i = 0; i < categoryButtons.size(); ++i)
    {
        const juce::Rectangle<int> cell (area.getX() + (w + g) * (i % gridColumns),
                                         area.getY() + (h + g) * (i / gridColumns), w, h);
        // Clips the cell to the space left, so buttons in a very low column shrink to nothing
        // instead of spilling past its edge.
        categoryButtons[i]->setBounds (cell.getIntersection (area));
    }

    // Each grid row already includes a gap below it; the extra g doubles the last one. At scale 1,
    // four rows take 28 * 4 + 4 = 116 pixels.
    area.removeFromTop ((h + g) * gridRows + g);
    styleBox.setBounds (area.removeFromTop (s (28)));
    area.removeFromTop (s (8));
    // Taken from the bottom before the list gets its bounds, so the list receives whatever height
    // remains in between.
    importButton.setBounds (area.removeFromBottom (s (34)));
    area.removeFromBottom (s (8));
    list.setBounds (area);
    // Replaces the constructor's initial height; the minimum of 1 keeps the height positive at
    // tiny scales.
    list.setRowHeight (std::max (1, s (42)));
}

int LibraryBrowser::getNumRows()
{
    return (int) rows.size();
}

void LibraryBrowser::paintListBoxItem (int rowNumber, juce::Graphics& g, int width, int height, bool rowIsSelected)
{
    const auto* row = rowAt (rowNumber);

    if (row == nullptr)
        return;

    const auto s = scale;
    const auto a = juce::Rectangle<float> ((float) width, (float) height).reduced (2.0f * s);
    const auto colour = tvl::categoryColour (row->category);
    // A preview key is never empty, since it is a non-empty id or starts with "file:", so an empty
    // contents.previewKey marks no row as playing.
    const auto playing = previewKeyOf (*row) == contents.previewKey;

    if (playing || rowIsSelected)
    {
        g.setColour (playing ? colour.withAlpha (0.16f) : palette::gold.withAlpha (0.08f));
        g.fillRoundedRectangle (a, 6.0f * s);
    }

    g.setColour (row->available ? colour : colour.withAlpha ((juce::uint8) 0x59));
    g.fillRoundedRectangle (6.0f * s, 8.0f * s, 3.0f * s, std::max (0.0f, (float) height - 16.0f * s), 1.5f * s);

    // The rightmost 28 units hold the play or stop mark. At scale 1 a row 300 wide gives an area
    // from 2 to 298, a slice from 270, and text from 16 to 270. The min keeps the slice inside a
    // narrower row.
    const auto buttonSlice = a.withLeft (a.getRight() - std::min (a.getWidth(), 28.0f * s));
    const auto box =
        juce::Rectangle<float> (20.0f * s, 20.0f * s).withCentre ({ buttonSlice.getCentreX(), a.getCentreY() });

    if (playing)
    {
        g.setColour (colour);
        g.fillRoundedRectangle (box.reduced (5.0f * s), 1.5f * s);
    }
    else
    {
        juce::Path triangle;
        triangle.addTriangle (box.getX() + 6.0f * s, box.getY() + 4.0f * s, box.getX() + 6.0f * s,
                              box.getBottom() - 4.0f * s, box.getX() + 16.0f * s, box.getCentreY());
        g.setColour (palette::mutedText.withAlpha (row->available ? 0.8f : 0.3f));
        g.fillPath (triangle);
    }

    const auto textLeft = a.getX() + 14.0f * s;
    auto text =
        juce::Rectangle<float> (textLeft, a.getY(), std::max (0.0f, buttonSlice.getX() - textLeft), a.getHeight());
    // removeFromTop also shrinks text, which leaves the lower 48 percent for the detail line drawn
    // further down.
    const auto nameArea = text.removeFromTop (a.getHeight() * 0.52f);

    g.setColour (palette::text.withAlpha (row->available ? 0.95f : 0.4f));
    g.setFont (uiFont (12.5f * s, juce::Font::bold));
    g.drawFittedText (row->name, nameArea.toNearestInt(), juce::Justification::bottomLeft, 1, 0.85f);

    g.setColour (row->available ? palette::mutedText : palette::mutedText.withAlpha ((juce::uint8) 0x80));
    g.setFont (uiFont (10.5f * s, juce::Font::plain));
    g.drawFittedText (row->available ? row->detail : row->detail + utf8 (" · não instalado"), text.toNearestInt(),
                      juce::Justification::topLeft, 1, 0.85f);
}

void LibraryBrowser::listBoxItemClicked (int rowNumber, const juce::MouseEvent& e)
{
    // JUCE's list reports the second click of a double-click here as well; the
    // double-click handler owns that gesture.
    if (e.getNumberOfClicks() > 1)
        return;

    const auto* row = rowAt (rowNumber);

    if (row == nullptr || ! row->available)
        return;

    // A loop has an id and can be previewed; an imported file only when it is audio. An imported
    // MIDI file therefore stays silent on a click but still loads on a double-click.
    if ((row->id.isNotEmpty() || tvl::isAudioFile (juce::File (row->path))) && onPreview)
        onPreview (*row);

    list.repaint();
}

void LibraryBrowser::listBoxItemDoubleClicked (int rowNumber, const juce::MouseEvent&)
{
    const auto* row = rowAt (rowNumber);

    if (row == nullptr || ! row->available)
        return;

    if (onLoad)
        onLoad (*row);
}

juce::var LibraryBrowser::getDragSourceDescription (const juce::SparseSet<int>& rowsToDescribe)
{
    // Only the first row of the set is dragged. An empty var, also returned for an unavailable
    // row, tells JUCE not to start a drag.
    const auto* row = rowsToDescribe.isEmpty() ? nullptr : rowAt (rowsToDescribe[0]);
    return row != nullptr ? dragDescriptionOf (*row) : juce::var();
}

juce::String LibraryBrowser::getTooltipForRow (int rowNumber)
{
    const auto* row = rowAt (rowNumber);
    return row != nullptr ? row->name + utf8 (" — ") + row->detail : juce::String();
}
