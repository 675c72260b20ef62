#include "processor/TarvonixLoopsProcessor.h"
#include "processor/SongLimits.h"

#include "library/LibraryLimits.h"
#include "processor/StateXml.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
#include <thread>
#include <utility>

namespace
{
constexpr juce::uint32 binaryXmlMagic = 0x21324356; // "VC2!" read as a little-endian word
constexpr int stateVersion = 1;

constexpr int digitsPerStep = 8;
constexpr int noteDecimals = 4;

// Every number goes through a double, so that "nan", "inf" or "1e300" in a
// chunk can never reach an undefined conversion to int.
bool finiteNumber (const juce::var& value, double& result)
{
    if (value.isString())
        result = value.toString().getDoubleValue();
    else if (value.isInt() || value.isInt64() || value.isDouble() || value.isBool())
        result = (double) value;
    else
        return false;

    return std::isfinite (result);
}

int toInt (double value)
{
    return (int) std::clamp (std::trunc (value), (double) INT_MIN, (double) INT_MAX);
}

// Text becomes an int as the framework's var conversion makes it, from its
// leading decimal digits ("1e1" is 1), but held inside int instead of wrapping.
int leadingInt (const juce::String& text)
{
    auto p = text.getCharPointer().findEndOfWhitespace();
    const bool negative = *p == '-';

    if (negative || *p == '+')
        ++p;

    juce::int64 value = 0;

    for (; *p >= '0' && *p <= '9'; ++p)
        value = std::min (value * 10 + (juce::int64) (*p - '0'), (juce::int64) INT_MAX + 1);

    return (int) std::clamp (negative ? -value : value, (juce::int64) INT_MIN, (juce::int64) INT_MAX);
}

double readDouble (const juce::ValueTree& tree, const juce::Identifier& key, double fallback)
{
    double value = 0.0;
    return finiteNumber (tree.getProperty (key), value) ? value : fallback;
}

int readInt (const juce::ValueTree& tree, const juce::Identifier& key, int fallback)
{
    const auto& property = tree.getProperty (key);
    double value = 0.0;

    if (! finiteNumber (property, value))
        return fallback;

    return property.isString() ? leadingInt (property.toString()) : toInt (value);
}

bool readBool (const juce::ValueTree& tree, const juce::Identifier& key, bool fallback)
{
    const auto& value = tree.getProperty (key);

    if (value.isString())
    {
        const auto text = value.toString().trim();

        if (text.equalsIgnoreCase ("true") || text.equalsIgnoreCase ("yes"))
            return true;
    }

    double number = 0.0;

    if (! finiteNumber (value, number))
        return fallback;

    return value.isString() ? leadingInt (value.toString()) != 0 : number != 0.0;
}

int textToInt (const juce::String& text, int fallback)
{
    return std::isfinite (text.getDoubleValue()) ? leadingInt (text) : fallback;
}

int clampSlot (int slot)
{
    return std::clamp (slot, 0, tvl::numSlots - 1);
}

juce::String chainText (const std::vector<int>& slots)
{
    juce::StringArray parts;

    for (const int slot : slots)
        parts.add (juce::String (slot));

    return parts.joinIntoString (",");
}

// Reads at most a full song order however long the text is.
int parseChain (const juce::String& text, int (&slots)[tvl::maxChainLength])
{
    int count = 0;
    auto p = text.getCharPointer();

    while (count < tvl::maxChainLength && ! p.isEmpty())
    {
        const auto start = p;

        while (! p.isEmpty() && *p != ',')
            ++p;

        if (p != start)
            slots[count++] = clampSlot (textToInt (juce::String (start, p), 0));

        if (! p.isEmpty())
            ++p;
    }

    return count;
}

juce::String notesText (const std::vector<tvl::MidiNote>& notes)
{
    // A stream grows geometrically; appending to a String copies it every time.
    juce::MemoryOutputStream text;

    for (const auto& n : notes)
        text << juce::String (n.startBeat, noteDecimals) << "," << juce::String (n.lengthBeats, noteDecimals) << ","
             << juce::String (n.note) << "," << juce::String (n.velocity) << ";";

    return text.toUTF8();
}

// Groups of start, length, note and velocity; a group that is not exactly four
// fields, or whose timing is unusable, is skipped.
std::vector<tvl::MidiNote> parseNotes (const juce::String& text)
{
    std::vector<tvl::MidiNote> notes;
    auto p = text.getCharPointer();

    while (! p.isEmpty() && (int) notes.size() < tvl::maxMidiNotes)
    {
        juce::String fields[4];
        int numFields = 0;
        auto fieldStart = p;

        for (;;)
        {
            const bool endOfGroup = p.isEmpty() || *p == ';';

            if (endOfGroup || *p == ',')
            {
                if (numFields < 4)
                    fields[numFields] = juce::String (fieldStart, p);

                ++numFields;

                if (endOfGroup)
                    break;

                ++p;
                fieldStart = p;
                continue;
            }

            ++p;
        }

        if (! p.isEmpty())
            ++p;

        if (numFields != 4)
            continue;

        tvl::MidiNote note;
        note.startBeat = fields[0].getDoubleValue();
        note.lengthBeats = fields[1].getDoubleValue();

        if (! std::isfinite (note.startBeat) || note.startBeat < 0.0 || ! std::isfinite (note.lengthBeats)
            || note.lengthBeats <= 0.0)
            continue;

        note.note = std::clamp (textToInt (fields[2], 60), 0, 127);
        note.velocity = std::clamp (textToInt (fields[3], 100), 1, 127);
        notes.push_back (note);
    }

    return notes;
}

// Keeps only parameters this processor has, each once (the later value wins, as
// it would inside the parameter tree), with a finite value inside its range.
juce::ValueTree checkedParameters (const juce::ValueTree& source, juce::AudioProcessorValueTreeState& parameters)
{
    static const juce::Identifier paramType ("PARAM"), idKey ("id"), valueKey ("value");

    juce::ValueTree result (parameters.state.getType());
    std::map<juce::String, juce::ValueTree> seen;

    for (const auto& child : source)
    {
        if (! child.hasType (paramType))
            continue;

        const auto id = child.getProperty (idKey).toString();
        auto* param = parameters.getParameter (id);

        if (param == nullptr)
            continue;

        double value = 0.0;

        if (! finiteNumber (child.getProperty (valueKey), value))
            value = param->convertFrom0to1 (param->getDefaultValue());

        const auto& range = param->getNormalisableRange();
        // Stored as the parameter tree itself stores a value, a float widened.
        const double stored = (double) (float) std::clamp (value, (double) range.start, (double) range.end);

        if (auto it = seen.find (id); it != seen.end())
        {
            it->second.setProperty (valueKey, stored, nullptr);
            continue;
        }

        juce::ValueTree copy (paramType);
        copy.setProperty (idKey, id, nullptr);
        copy.setProperty (valueKey, stored, nullptr);
        result.appendChild (copy, nullptr);
        seen.emplace (id, copy);
    }

    return result;
}

juce::String checkedType (const juce::String& type)
{
    using Record = TarvonixLoopsProcessor::TrackRecord;
    return type == Record::typeLibrary || type == Record::typeFile || type == Record::typeMidi ? type : juce::String();
}
} // namespace

juce::String TarvonixLoopsProcessor::encodePattern (const tvl::Pattern& pattern)
{
    static const char hexDigits[] = "0123456789abcdef";
    char text[tvl::maxSteps * digitsPerStep + 1];

    for (int i = 0; i < tvl::maxSteps; ++i)
    {
        const auto word = pattern.steps[(size_t) i].pack();

        for (int d = 0; d < digitsPerStep; ++d)
            text[i * digitsPerStep + d] = hexDigits[(word >> (4 * (digitsPerStep - 1 - d))) & 0xfu];
    }

    text[tvl::maxSteps * digitsPerStep] = 0;
    return juce::String (text);
}

tvl::Pattern TarvonixLoopsProcessor::decodePattern (const juce::String& hex, int length)
{
    tvl::Pattern pattern;
    pattern.length = tvl::snapPatternLength (length);
    auto p = hex.getCharPointer();

    for (int i = 0; i < tvl::maxSteps; ++i)
    {
        // Characters that are not hexadecimal digits still count towards the group.
        juce::uint32 word = 0;
        int taken = 0;
        auto q = p;

        for (; taken < digitsPerStep && ! q.isEmpty(); ++taken)
        {
            const int digit = juce::CharacterFunctions::getHexDigitValue (q.getAndAdvance());

            if (digit >= 0)
                word = (word << 4) | (juce::uint32) digit;
        }

        if (taken < digitsPerStep)
            break;

        p = q;
        pattern.steps[(size_t) i] = tvl::Step::unpack (word);
    }

    return pattern;
}

juce::ValueTree TarvonixLoopsProcessor::buildStateTree()
{
    juce::ValueTree root ("TarvonixLoops");
    root.setProperty ("version", stateVersion, nullptr);
    root.setProperty ("kit", currentKit.load(), nullptr);
    root.setProperty ("selected", (int) engine.selectedTrack.load(), nullptr);
    root.setProperty ("song", engine.songMode.load(), nullptr);
    root.appendChild (parameters.copyState(), nullptr);

    for (int t = 0; t < tvl::numTracks; ++t)
    {
        const auto& record = tracks[(size_t) t];
        juce::ValueTree track ("Track");
        track.setProperty ("i", t, nullptr);
        track.setProperty ("type", record.type, nullptr);
        track.setProperty ("ref", record.ref, nullptr);
        track.setProperty ("name", record.name, nullptr);
        track.setProperty ("cat", record.category, nullptr);
        track.setProperty ("slicing", record.slicing, nullptr);
        track.setProperty ("sens", (double) record.sensitivity, nullptr);
        track.setProperty ("bpmOv", record.bpmOverride, nullptr);
        track.setProperty ("beatsOv", record.beatsOverride, nullptr);
        track.setProperty ("mode", trackMode[t].load(), nullptr);
        track.setProperty ("stretch", trackStretch[t].load(), nullptr);
        track.setProperty ("synth", trackSynth[t].load(), nullptr);
        track.setProperty ("slot", clampSlot (engine.activeSlot[t].load()), nullptr);
        track.setProperty ("chain", chainText (getChain (t)), nullptr);

        if (record.loading && record.freshPatterns)
            track.setProperty ("fresh", true, nullptr);

        if (record.type == TrackRecord::typeMidi)
        {
            track.setProperty ("midiBeats", record.midiBeats, nullptr);
            track.setProperty ("notes", notesText (record.midiNotes), nullptr);
        }

        for (int s = 0; s < tvl::numSlots; ++s)
        {
            const auto pattern = engine.getPattern (t, s);
            juce::ValueTree pat ("Pat");
            pat.setProperty ("s", s, nullptr);
            pat.setProperty ("len", pattern.length, nullptr);
            pat.setProperty ("d", encodePattern (pattern), nullptr);
            track.appendChild (pat, nullptr);
        }

        root.appendChild (track, nullptr);
    }

    return root;
}

namespace
{
// The last child naming a track is the one that counts.
std::array<juce::ValueTree, tvl::numTracks> trackChildren (const juce::ValueTree& tree)
{
    std::array<juce::ValueTree, tvl::numTracks> children;

    for (const auto& child : tree)
        if (child.hasType ("Track"))
            if (const int i = readInt (child, "i", -1); i >= 0 && i < tvl::numTracks)
                children[(size_t) i] = child;

    return children;
}
} // namespace

bool TarvonixLoopsProcessor::isCompleteSong (const juce::ValueTree& tree)
{
    if (! tree.hasType ("TarvonixLoops"))
        return false;

    // Every saved song holds all eight; a song without them is a damaged one,
    // and applying it would clear the tracks it lacks.
    const auto children = trackChildren (tree);
    return std::all_of (children.begin(), children.end(), [] (const juce::ValueTree& c) { return c.isValid(); });
}

void TarvonixLoopsProcessor::beginSongSwap()
{
    songSwap.store (true);

    // A block that started before the flag may still read the old song; one that
    // starts after it renders silence. So wait until no block runs or a later one
    // has begun; bounded, for a host that stalls its callback.
    const auto started = blocksStarted.load();
    const auto until = juce::Time::getMillisecondCounter() + swapWaitMs;

    while (rendering.load() && blocksStarted.load() == started)
    {
        if (juce::Time::getMillisecondCounter() >= until)
        {
            swapWaitsGivenUp.fetch_add (1);
            return;
        }

        std::this_thread::yield();
    }
}

void TarvonixLoopsProcessor::endSongSwap()
{
    {
        // The song a host thread left is in place, unless it has given another meanwhile.
        const std::lock_guard<std::recursive_mutex> lock (songLock);

        if (! pendingRestore.isValid() && pendingKit < 0)
            songPending.store (false);
    }

    songSwap.store (false);
}

bool TarvonixLoopsProcessor::applyStateTree (const juce::ValueTree& tree)
{
    if (! isCompleteSong (tree))
        return false;

    {
        const std::lock_guard<std::recursive_mutex> lock (songLock);
        pendingRestore = {};
        pendingKit = -1;
    }

    // The parameters change with the song, inside the same silent swap.
    beginSongSwap();
    applyStateParameters (tree);
    applyStateTracks (tree);
    endSongSwap();
    sendChangeMessage();
    return true;
}

void TarvonixLoopsProcessor::applyStateParameters (const juce::ValueTree& tree)
{
    // Outside the song lock: replacing the parameters tells the host.
    if (const auto params = tree.getChildWithName (parameters.state.getType()); params.isValid())
        parameters.replaceState (checkedParameters (params, parameters));
}

void TarvonixLoopsProcessor::keepRestoredValues (const std::vector<juce::RangedAudioParameter*>& written,
                                                 juce::uint32 restoresSeen)
{
    juce::ValueTree restore;

    {
        const std::lock_guard<std::recursive_mutex> lock (songLock);

        if (hostRestores.load() != restoresSeen)
            restore = pendingRestore.createCopy();
    }

    if (written.empty() || ! restore.isValid())
        return;

    // The host thread may still be setting these: each write is one parameter's own,
    // never the parameter tree's.
    const auto params = checkedParameters (restore.getChildWithName (parameters.state.getType()), parameters);

    for (auto* param : written)
        if (const auto child = params.getChildWithProperty ("id", param->getParameterID()); child.isValid())
            param->setValueNotifyingHost (param->convertTo0to1 ((float) (double) child.getProperty ("value")));
}

void TarvonixLoopsProcessor::applyStateTracks (const juce::ValueTree& tree)
{
    const auto children = trackChildren (tree);
    const std::lock_guard<std::recursive_mutex> lock (songLock);

    // A kit outside the list is ignored: the host would otherwise load a kit over this song.
    if (const int kit = readInt (tree, "kit", 0); kit >= 0 && kit < numKits)
        currentKit = kit;

    engine.selectedTrack.store (std::clamp (readInt (tree, "selected", 0), 0, tvl::numTracks - 1));
    engine.songMode.store (readBool (tree, "song", false));

    for (int t = 0; t < tvl::numTracks; ++t)
    {
        auto& record = tracks[(size_t) t];
        const auto& child = children[(size_t) t];
        TrackRecord fresh;
        // A load still running for the track must not be applied over the restored song.
        fresh.generation = record.generation + 1;
        const auto previous = std::exchange (record, std::move (fresh));
        loadSink->latestGeneration[t].store (record.generation);

        record.type = checkedType (child.getProperty ("type").toString());
        record.ref = child.getProperty ("ref").toString();
        record.name = child.getProperty ("name").toString();
        record.category = child.getProperty ("cat").toString();
        record.slicing = std::clamp (readInt (child, "slicing", 0), 0, 3);
        record.sensitivity = (float) std::clamp (readDouble (child, "sens", 0.5), 0.0, 1.0);
        record.bpmOverride = songlimits::boundTempoOverride (readDouble (child, "bpmOv", 0.0));
        record.beatsOverride = songlimits::boundBeatsOverride (readDouble (child, "beatsOv", 0.0));

        const bool sameSource = record.keepsLoopOf (previous);

        if (sameSource)
            record.loadedFrom = previous.loadedFrom;

        trackMode[t].store (
            std::clamp (readInt (child, "mode", 0), (int) tvl::TrackMode::Steps, (int) tvl::TrackMode::Loop));
        trackStretch[t].store (std::clamp (readInt (child, "stretch", 0), 0, 1));
        trackSynth[t].store (std::clamp (readInt (child, "synth", 0), 0, 3));
        engine.activeSlot[t].store (clampSlot (readInt (child, "slot", 0)));

        int chain[tvl::maxChainLength] {};
        const int chainLength = parseChain (child.getProperty ("chain").toString(), chain);

        // Entries before the length, so the audio thread never walks stale ones.
        for (int i = 0; i < chainLength; ++i)
            engine.chain[t][i].store (chain[i]);

        engine.chainLength[t].store (chainLength);

        for (const auto& pat : child)
        {
            if (! pat.hasType ("Pat"))
                continue;

            const int slot = readInt (pat, "s", -1);

            if (slot >= 0 && slot < tvl::numSlots)
                engine.setPattern (t, slot, decodePattern (pat.getProperty ("d").toString(), readInt (pat, "len", 16)));
        }

        if (record.type == TrackRecord::typeMidi)
        {
            record.midiBeats =
                std::clamp (readDouble (child, "midiBeats", 4.0), songlimits::minBeats, songlimits::maxBeats);
            record.midiNotes = parseNotes (child.getProperty ("notes").toString());

            auto loop = std::make_shared<tvl::LoopData>();
            loop->isMidi = true;
            loop->notes = record.midiNotes;
            // The engine expects a clip in time order; the record keeps the saved order.
            std::stable_sort (loop->notes.begin(), loop->notes.end(),
                              [] (const tvl::MidiNote& a, const tvl::MidiNote& b)
                              { return a.startBeat < b.startBeat; });
            loop->lengthBeats = record.midiBeats;
            loop->midiLengthBeats = record.midiBeats;
            loop->name = record.name.toStdString();
            record.loopBeats = record.midiBeats;
            engine.setTrackLoop (t, std::move (loop));
        }
        else if (record.type == TrackRecord::typeLibrary || record.type == TrackRecord::typeFile)
        {
            // The previous song's loop must not play this song's patterns: unless it is
            // the same audio cut the same way, the track is silent until its loop lands
            // (for good when the file has gone).
            if (! sameSource)
                engine.setTrackLoop (t, nullptr);

            // Patterns, slot, song order and mode stay as restored when the load lands,
            // unless the song was saved before its loop had built them.
            startLoad (t, readBool (child, "fresh", false), nullptr, {}, false);
        }
        else
        {
            engine.setTrackLoop (t, nullptr);
        }
    }

    undoManager.clearUndoHistory();
}

void TarvonixLoopsProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::ValueTree tree;

    {
        // A restore or program change not yet applied is the song the host gave last.
        const std::lock_guard<std::recursive_mutex> lock (songLock);
        tree = pendingRestore.isValid() ? pendingRestore.createCopy()
            : pendingKit >= 0           ? buildKitStateTree (pendingKit)
                                        : buildStateTree();
    }

    if (auto xml = tree.createXml())
        copyXmlToBinary (*xml, destData);
}

void TarvonixLoopsProcessor::handleAsyncUpdate()
{
    juce::ValueTree restore;
    int kit = -1;
    juce::uint32 restoresSeen = 0;

    {
        const std::lock_guard<std::recursive_mutex> lock (songLock);
        std::swap (restore, pendingRestore);
        std::swap (kit, pendingKit);
        restoresSeen = hostRestores.load();
    }

    if (restore.isValid() || kit >= 0)
    {
        beginSongSwap();

        if (restore.isValid())
        {
            applyStateTracks (restore);
        }
        else
        {
            const auto written = applyKitParameters (kit, true, &restoresSeen);
            loadKitTracks (kit);
            keepRestoredValues (written, restoresSeen);
        }

        endSongSwap();
        publishTrackActivity();
        sendChangeMessage();
    }
}

void TarvonixLoopsProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // JUCE's binary XML, read here rather than by getXmlFromBinary so that the
    // text is checked before the recursive parser sees it.
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != binaryXmlMagic)
        return;

    const auto declared = juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

    // A chunk shorter than its own length field is a cut one.
    if (declared == 0 || declared > (juce::uint32) (sizeInBytes - 8))
        return;

    const int length = (int) declared;

    if (length > maxStateTextBytes)
        return;

    const auto xml = parseStateXml (juce::String::fromUTF8 (static_cast<const char*> (data) + 8, length));

    if (xml == nullptr)
        return;

    auto tree = juce::ValueTree::fromXml (*xml);

    if (! isCompleteSong (tree))
        return;

    // The standalone program gets its last song back but opens stopped, so nothing
    // sounds by itself; a host's restore keeps the transport the host asks for.
    if (wrapperType == wrapperType_Standalone)
        if (auto play = tree.getChildWithName (parameters.state.getType()).getChildWithProperty ("id", "play");
            play.isValid())
            play.setProperty ("value", 0.0, nullptr);

    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        applyStateTree (tree);
        return;
    }

    // From a host thread: the parameters at once (so a later change by the host stays,
    // and the host reads back this song's values), the tracks on the message thread;
    // never wait for it here. Silent from before the values change until the tracks
    // follow them.
    {
        const std::lock_guard<std::recursive_mutex> lock (songLock);
        songPending.store (true);
        pendingRestore = tree;
        pendingKit = -1;
        hostRestores.fetch_add (1);
    }

    applyStateParameters (tree);

    triggerAsyncUpdate();
}
