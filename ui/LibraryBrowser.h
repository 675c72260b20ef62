#pragma once

#include "library/LibraryIndex.h"
#include "ui/LibraryRows.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

/** What the library column lists beside the index, and which row plays. */
struct LibraryContents
{
    juce::StringArray importedFiles; // full paths, in import order
    juce::String previewKey;         // previewKeyOf the row previewing; empty: none
};

/** The library column: search, category and style filters over the library
    index and the imported files. A click asks to preview a row, a double-click
    asks to load it onto the selected track, and rows drag onto tracks. Message
    thread only.
*/
class LibraryBrowser final : public juce::Component,
                             public juce::ListBoxModel
{
public:
    using Row = LibraryRow;

    /** Builds the children and lists the rows. The index is the process-wide one
        unless a test passes its own.
    */
    explicit LibraryBrowser (const juce::Array<tvl::LibraryEntry>& index = tvl::getLibraryIndex());
    ~LibraryBrowser() override;

    /** Takes new contents: the rows are rebuilt when the imported files changed,
        and the list repainted when the previewing row changed.
    */
    void show (const LibraryContents& newContents);

    /** Rebuilds the rows from the index, the imported files and the filters, and
        updates the list, the item count and the category buttons.
    */
    void refresh();

    void paint (juce::Graphics& g) override;
    void resized() override;

    int getNumRows() override;
    void paintListBoxItem (int rowNumber, juce::Graphics& g, int width, int height, bool rowIsSelected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent& e) override;
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent& e) override;
    juce::var getDragSourceDescription (const juce::SparseSet<int>& rowsToDescribe) override;
    juce::String getTooltipForRow (int row) override;

    std::function<void()> onImport;
    /** A click on an available row that can be heard: start its preview, or stop it when it plays. */
    std::function<void (const Row&)> onPreview;
    /** A double-click on an available row: load it onto the selected track. */
    std::function<void (const Row&)> onLoad;
    float scale = 1.0f;
    juce::TextEditor searchBox;
    juce::OwnedArray<juce::TextButton> categoryButtons;
    juce::ComboBox styleBox;
    juce::ListBox list;
    juce::TextButton importButton;
    std::vector<Row> rows;
    juce::String selectedCategory;

private:
    const Row* rowAt (int row) const;
    juce::Rectangle<int> headerTextArea() const;
    juce::String selectedStyle() const;

    const juce::Array<tvl::LibraryEntry>& index;
    LibraryContents contents;
    // Kept as an array: a style id of a hand-edited index may hold a comma.
    juce::StringArray styleIds;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LibraryBrowser)
};
