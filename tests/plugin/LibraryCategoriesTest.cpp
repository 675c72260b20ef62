#include "library/Categories.h"
#include "LibraryTestSupport.h"

#include <gtest/gtest.h>

TEST (LibraryCategories, NamesAndColoursOfEveryIdAndTheFallback)
{
    struct Row
    {
        const char* id;
        const char* name;
        juce::uint32 colour;
    };
    const Row rows[] = {
        { "drums", "Bateria", 0xffe0b062 }, { "perc", "Percussão", 0xffe0895e },     { "bass", "Baixo", 0xffd9737f },
        { "keys", "Teclas", 0xff7fb2e0 },   { "pads", "Pads", 0xffa58bd9 },          { "plucks", "Plucks", 0xff5fc4b8 },
        { "arps", "Arpejos", 0xff9cc46a },  { "user", "Meus arquivos", 0xffc9b27a }, { "midi", "MIDI", 0xffc9a0dc },
        { "", "Todos", 0xffc9b27a },        { "Drums", "Todos", 0xffc9b27a },        { "drums ", "Todos", 0xffc9b27a },
        { "all", "Todos", 0xffc9b27a },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.id);
        EXPECT_EQ (tvl::categoryDisplayName (row.id), utf8 (row.name));
        EXPECT_EQ (tvl::categoryColour (row.id).getARGB(), row.colour);
    }
}

TEST (LibraryCategories, FilterOrderListsTheLibraryCategoriesThenUser)
{
    // StringArray equality compares order as well as content. "midi" stays out of this list
    // although it has a name and colour.
    const juce::StringArray expected { "drums", "perc", "bass", "keys", "pads", "plucks", "arps", "user" };
    EXPECT_EQ (tvl::libraryCategories(), expected);
}
