/*
 * Looks up a category's colour and display name in one fixed table, whose leading rows also give
 * the browser its filter list in order.
 */
#include "library/Categories.h"

namespace tvl
{
namespace
{
struct Category
{
    const char* id;
    const char* displayName; // UTF-8
    juce::uint32 argb;
};

// Browser order first; "midi" is never listed as a filter.
constexpr Category categories[] = {
    { "drums", "Bateria", 0xffe0b062 }, { "perc", "Percussão", 0xffe0895e },     { "bass", "Baixo", 0xffd9737f },
    { "keys", "Teclas", 0xff7fb2e0 },   { "pads", "Pads", 0xffa58bd9 },          { "plucks", "Plucks", 0xff5fc4b8 },
    { "arps", "Arpejos", 0xff9cc46a },  { "user", "Meus arquivos", 0xffc9b27a }, { "midi", "MIDI", 0xffc9a0dc },
};

// Counts the rows ahead of "midi". A row inserted before it needs this raised by one, or the last
// listed category drops out of the filter.
constexpr int numListedCategories = 8;
constexpr juce::uint32 fallbackColour = 0xffc9b27a;

// Returns null for an unknown id, which each caller turns into its own fallback.
const Category* findCategory (const juce::String& id)
{
    for (const auto& c : categories)
        if (id == c.id)
            return &c;

    return nullptr;
}
} // namespace

juce::Colour categoryColour (const juce::String& categoryId)
{
    const auto* c = findCategory (categoryId);
    return juce::Colour (c != nullptr ? c->argb : fallbackColour);
}

juce::String categoryDisplayName (const juce::String& categoryId)
{
    const auto* c = findCategory (categoryId);
    // The table's names hold accented UTF-8 such as "Percussão", so they need explicit decoding;
    // the plain ASCII fallback does not.
    return c != nullptr ? juce::String::fromUTF8 (c->displayName) : juce::String ("Todos");
}

juce::StringArray libraryCategories()
{
    juce::StringArray ids;

    for (int i = 0; i < numListedCategories; ++i)
        ids.add (categories[i].id);

    return ids;
}
} // namespace tvl
