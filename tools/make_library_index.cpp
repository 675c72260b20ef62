// Run from the repository root: g++ -O2 -std=c++17 tools/make_library_index.cpp -o /tmp/mli && /tmp/mli [output path,
// default resources/library-index.json]
//
// Writes the built-in library manifest (74 loops) deterministically: UTF-8
// without BOM (a BOM would make the JSON unparsable after a plain UTF-8 decode),
// CR LF line ends, tab indentation, keys in the order id, file, name, category,
// style, styleName, bpm, bars, key, slicing, mode, samples; loops ordered by
// category folder and by id (byte order) within a category.
// make_builtin_loops.cpp reads this file for its --library mode and refuses to
// run when its styles disagree with it, so this stays the one catalogue.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
// One style row feeds every loop of that style: its tempo, display name and key are copied by
// makeEntry, so changing a row changes the file names and sample counts of all its loops.
struct Style
{
    // Matched with an underscore appended, so an id here must not itself be followed by an
    // underscore at the start of another style's loops.
    const char* id;
    const char* name;
    // Goes into the file name and is the divisor of the length calculation, so it must not be
    // zero.
    int bpm;
    const char* key;
};
// The second half of a loop id. The category chosen here also decides bars, key, slicing and mode
// in makeEntry, not just the folder.
struct PartDef
{
    // Has to equal the whole remainder of the id after the style, inner underscores included, as
    // in "keys_ep".
    const char* part;
    const char* category;
    const char* name;
};

const Style styles[] = {
    { "funk", "Funk", 105, "Em" },     { "funkcarioca", "Funk Carioca", 130, "Gm" },
    { "hiphop", "Hip-Hop", 90, "Dm" }, { "house", "House", 124, "Am" },
    { "lofi", "Lo-Fi", 80, "F" },      { "pop", "Pop", 100, "C" },
    { "rock", "Rock", 120, "E" },      { "samba", "Samba", 100, "D" },
    { "trap", "Trap", 140, "Fm" },
};

// Accented letters are written as UTF-8 byte escapes, so the output does not depend on the source
// encoding. A hex escape swallows every hex digit after it, so a following letter from a to f
// would need a split literal.
const PartDef parts[] = {
    { "drums_A", "drums", "Bateria A" },
    { "drums_B", "drums", "Bateria B" },
    { "perc", "perc", "Percuss\xC3\xA3o" },
    { "bass", "bass", "Baixo" },
    { "sub", "bass", "Sub" },
    { "keys_ep", "keys", "Piano El\xC3\xA9trico" },
    { "keys_organ", "keys", "\xC3\x93rg\xC3\xA3o" },
    { "keys_piano", "keys", "Piano" },
    { "pad", "pads", "Pad" },
    { "pluck", "plucks", "Pluck" },
    { "arp", "arps", "Arpejo" },
};

// The 74 ids of the library, by category folder.
const char* const loopIds[] = {
    // arps
    "funk_arp",
    "hiphop_arp",
    "house_arp",
    "pop_arp",
    "samba_arp",
    // bass
    "funk_bass",
    "funkcarioca_bass",
    "hiphop_bass",
    "house_bass",
    "house_sub",
    "lofi_bass",
    "pop_bass",
    "rock_bass",
    "samba_bass",
    "trap_bass",
    "trap_sub",
    // drums
    "funk_drums_A",
    "funk_drums_B",
    "funkcarioca_drums_A",
    "funkcarioca_drums_B",
    "hiphop_drums_A",
    "hiphop_drums_B",
    "house_drums_A",
    "house_drums_B",
    "lofi_drums_A",
    "lofi_drums_B",
    "pop_drums_A",
    "pop_drums_B",
    "rock_drums_A",
    "rock_drums_B",
    "samba_drums_A",
    "samba_drums_B",
    "trap_drums_A",
    "trap_drums_B",
    // keys
    "funk_keys_ep",
    "funk_keys_organ",
    "funkcarioca_keys_ep",
    "hiphop_keys_ep",
    "hiphop_keys_piano",
    "house_keys_organ",
    "house_keys_piano",
    "lofi_keys_ep",
    "lofi_keys_piano",
    "pop_keys_ep",
    "pop_keys_piano",
    "rock_keys_organ",
    "rock_keys_piano",
    "samba_keys_ep",
    "samba_keys_piano",
    "trap_keys_piano",
    // pads
    "funk_pad",
    "funkcarioca_pad",
    "hiphop_pad",
    "house_pad",
    "lofi_pad",
    "pop_pad",
    "rock_pad",
    "samba_pad",
    "trap_pad",
    // perc
    "funk_perc",
    "funkcarioca_perc",
    "hiphop_perc",
    "house_perc",
    "lofi_perc",
    "pop_perc",
    "rock_perc",
    "samba_perc",
    "trap_perc",
    // plucks
    "funkcarioca_pluck",
    "house_pluck",
    "lofi_pluck",
    "pop_pluck",
    "rock_pluck",
    "trap_pluck",
};

// The position here is the sort rank. Names must match the categories in parts, and catRank's loop
// bound must match the number of names.
const char* const categoryOrder[] = { "arps", "bass", "drums", "keys", "pads", "perc", "plucks" };

// Plain values that makeEntry fills in one go; main then sorts them and prints them without
// further calculation.
struct Entry
{
    std::string id, file, name, category, style, styleName, key, slicing, mode;
    int bpm = 0, bars = 0;
    long long samples = 0;
};

// Splits an id into style and part by trying each style prefix. "funkcarioca_keys_ep" fails
// "funk_" at the fifth character, matches "funkcarioca_" and leaves "keys_ep". Returns false with
// e untouched when no pair fits, since fields are assigned only after both halves match.
bool makeEntry (const std::string& id, Entry& e)
{
    for (const auto& st : styles)
    {
        const std::string prefix = std::string (st.id) + "_";
        // compare() stops at the end of a shorter id, so an id shorter than the prefix is a plain
        // mismatch, not an out-of-range read.
        if (id.compare (0, prefix.size(), prefix) != 0)
            continue;
        const std::string part = id.substr (prefix.size());
        for (const auto& p : parts)
        {
            if (part != p.part)
                continue;
            e.id = id;
            e.category = p.category;
            e.style = st.id;
            e.styleName = st.name;
            e.name = std::string (st.name) + " \xC2\xB7 " + p.name;
            e.bpm = st.bpm;
            // Drums and percussion share one set of values: two bars, no key, transient slicing.
            // The other categories get four bars and the style's key.
            const bool rhythm = e.category == "drums" || e.category == "perc";
            e.bars = rhythm ? 2 : 4;
            e.key = rhythm ? "" : st.key;
            e.slicing = rhythm ? "transient" : "grid16";
            e.mode = rhythm ? "slice" : "loop";
            // Pitched loops carry the key, as in "bass/house_bass_124bpm_Am.flac"; rhythm loops
            // end at the tempo, as in "drums/funk_drums_A_105bpm.flac".
            e.file = e.category + "/" + id + "_" + std::to_string (e.bpm) + "bpm"
                + (e.key.empty() ? std::string() : "_" + e.key) + ".flac";
            // Bars times four beats, in seconds, at 48000 samples per second. The double factors
            // avoid integer division: 4 bars at 124 bpm give 371612.9, rounded to 371613.
            e.samples = std::llround (e.bars * 4.0 * 60.0 / e.bpm * 48000.0);
            return true;
        }
    }
    return false;
}

std::string quoted (const std::string& s)
{
    std::string out = "\"";
    // The unsigned type matters: where char is signed, UTF-8 bytes from 0x80 up would be negative,
    // pass the test below 0x20 and be escaped one by one.
    for (unsigned char c : s)
    {
        if (c == '"' || c == '\\')
        {
            out += '\\';
            out += (char) c;
        }
        else if (c < 0x20)
        {
            // The escape takes six characters plus the terminator, so eight bytes are enough.
            char buf[8];
            std::snprintf (buf, sizeof buf, "\\u%04x", c);
            out += buf;
        }
        else
            out += (char) c;
    }
    return out + "\"";
}
} // namespace

int main (int argc, char** argv)
{
    const std::string outPath = argc > 1 ? argv[1] : "resources/library-index.json";

    std::vector<Entry> entries;
    for (const char* id : loopIds)
    {
        Entry e;
        if (! makeEntry (id, e))
        {
            std::fprintf (stderr, "unknown style or part in id %s\n", id);
            // Leaves before the output is opened, so an earlier manifest stays as it was.
            return 1;
        }
        entries.push_back (e);
    }

    auto catRank = [] (const std::string& c)
    {
        for (int i = 0; i < 7; ++i)
            if (c == categoryOrder[i])
                return i;
        // An unlisted category would sort after the listed ones.
        return 99;
    };
    // Ids compare by byte value, so "funk_bass" comes before "funkcarioca_bass" because the
    // underscore is lower than "c".
    std::stable_sort (entries.begin(), entries.end(),
                      [&] (const Entry& a, const Entry& b)
                      {
                          const int ra = catRank (a.category), rb = catRank (b.category);
                          return ra != rb ? ra < rb : a.id < b.id;
                      });

    // Adding or removing an id means changing this number and its message too.
    if (entries.size() != 74)
    {
        std::fprintf (stderr, "expected 74 loops, have %zu\n", entries.size());
        return 1;
    }

    std::string j;
    // Every line ends in CRLF.
    const auto line = [&j] (const std::string& text)
    {
        j += text;
        j += "\r\n";
    };
    line ("{");
    line ("\t\"version\": 1,");
    line ("\t\"author\": "
          + quoted ("Tarvonix Tecnologia Musical Ltda. \xE2\x80\x94 biblioteca de loops sintetizados do Tarvonix Zovad")
          + ",");
    line ("\t\"sampleRate\": 48000,");
    line ("\t\"loops\": [");
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const Entry& e = entries[i];
        line ("\t\t{");
        line ("\t\t\t\"id\": " + quoted (e.id) + ",");
        line ("\t\t\t\"file\": " + quoted (e.file) + ",");
        line ("\t\t\t\"name\": " + quoted (e.name) + ",");
        line ("\t\t\t\"category\": " + quoted (e.category) + ",");
        line ("\t\t\t\"style\": " + quoted (e.style) + ",");
        line ("\t\t\t\"styleName\": " + quoted (e.styleName) + ",");
        line ("\t\t\t\"bpm\": " + std::to_string (e.bpm) + ",");
        line ("\t\t\t\"bars\": " + std::to_string (e.bars) + ",");
        line ("\t\t\t\"key\": " + quoted (e.key) + ",");
        line ("\t\t\t\"slicing\": " + quoted (e.slicing) + ",");
        line ("\t\t\t\"mode\": " + quoted (e.mode) + ",");
        line ("\t\t\t\"samples\": " + std::to_string (e.samples));
        // JSON allows no comma after the last element.
        line (i + 1 < entries.size() ? "\t\t}," : "\t\t}");
    }
    line ("\t]");
    line ("}");

    // Binary mode keeps the CR LF pairs as built; text mode on Windows would add a second CR.
    // fopen creates no folders, so the target folder must exist.
    FILE* f = std::fopen (outPath.c_str(), "wb");
    if (f == nullptr)
    {
        std::fprintf (stderr, "cannot write %s\n", outPath.c_str());
        return 1;
    }
    const bool ok = std::fwrite (j.data(), 1, j.size(), f) == j.size();
    // fclose comes first in the condition so the file is closed even after a short write. Its
    // result counts because buffered data may fail only at this point.
    if (std::fclose (f) != 0 || ! ok)
    {
        std::fprintf (stderr, "write failed: %s\n", outPath.c_str());
        return 1;
    }
    std::printf ("%s: %zu loops, %zu bytes\n", outPath.c_str(), entries.size(), j.size());
    return 0;
}
