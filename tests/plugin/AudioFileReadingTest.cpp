/*
 * Checks how audio files become two channels of float samples, and which message the user gets
 * when that fails. The tests write real files into a scratch folder, mostly from a formula of
 * channel and frame, decode them and recompute the formula to compare, so a shifted, swapped or
 * missing sample shows up. Good files of each format come first, then limits on length and rate,
 * then damaged files and headers that claim more than the file holds, where the allocation is
 * checked too. The last tests cover the null reader and the choice between a library folder's file
 * and the embedded copy.
 */
#include "library/AudioFileReading.h"
#include "library/EmbeddedResources.h"
#include "LibraryTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// Depends on nothing but channel and frame, so expected values can be recomputed at any point.
// Channel 0 advances 0.05 radians per frame and channel 1 0.07, which makes swapped channels
// visible, and the 0.5 peak stays clear of clipping.
float tone (int channel, int frame)
{
    return 0.5f * (float) std::sin (frame * (0.05 + 0.02 * channel));
}

// Expected when a file is recognised but its content can't be used: no frames, too few of them, or
// a sample rate out of range.
juce::String invalidText()
{
    return utf8 ("Arquivo vazio ou inválido");
}
// Expected when no reader accepts the file, be it for its extension or its content.
juce::String unknownText()
{
    return utf8 ("Formato não reconhecido");
}

// MPEG-1 layer III frames at 128 kbit/s, 44100 Hz, mono, with empty side
// information: every frame decodes to 1152 frames of silence.
void writeSilentMp3 (const juce::File& file, int numFrames)
{
    juce::MemoryBlock bytes;
    // The division gives 417.96, cut down to 417 because no frame carries a padding byte.
    constexpr int frameBytes = 417; // 144 x 128000 / 44100, no padding

    for (int f = 0; f < numFrames; ++f)
    {
        const unsigned char header[] = { 0xff, 0xfb, 0x90, 0xc0 };
        bytes.append (header, sizeof (header));
        // The remaining 413 bytes of the frame, zero-filled by the true. The next header must
        // start exactly 417 bytes after this one, where the decoder looks for it.
        juce::MemoryBlock zeros (frameBytes - sizeof (header), true);
        bytes.append (zeros.getData(), zeros.getSize());
    }

    file.replaceWithData (bytes.getData(), bytes.getSize());
}

// A canonical 44-byte WAV header with whatever fields a corrupt file might claim.
juce::MemoryBlock wavHeader (int channels, int rate, int bits, juce::uint32 dataBytes)
{
    // Writes the header alone; callers append whatever samples they want, which need not match
    // dataBytes. writeInt and writeShort store the low byte first, as WAV requires.
    juce::MemoryOutputStream out;
    // Bytes per frame: 2 channels of 16 bits give 4.
    const int blockAlign = channels * bits / 8;
    out.write ("RIFF", 4);
    // Added in 64 bits and capped at the largest 32-bit value. A claim of 0xfffffff0 plus 36 would
    // otherwise wrap round to 20.
    out.writeInt ((int) (juce::uint32) std::min<juce::uint64> (0xffffffffu, 36u + (juce::uint64) dataBytes));
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort (1);
    out.writeShort ((short) channels);
    out.writeInt (rate);
    out.writeInt (rate * blockAlign);
    out.writeShort ((short) blockAlign);
    out.writeShort ((short) bits);
    out.write ("data", 4);
    out.writeInt ((int) dataBytes);
    return out.getMemoryBlock();
}

// Gives the tests a default limit of 120 seconds, so only those concerned with length have to name
// one.
std::shared_ptr<tvl::Audio> decode (const juce::File& file, juce::String& error, double maxSeconds = 120.0)
{
    return tvl::readAudioFile (file, error, maxSeconds);
}
} // namespace

TEST (AudioFileReading, DecodesEveryImportFormat)
{
    ScopedLibraryFolder scratch;
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;

    struct Case
    {
        const char* name;
        juce::AudioFormat* format;
        double rate;
        int channels, bits;
        float tolerance;
    };
    // The tolerance follows the sample format: one 16-bit step is about 3e-5 and one 24-bit step
    // about 1.2e-7, 32-bit float must come back exactly, and lossy Vorbis gets 0.05. The names
    // vary the extension too, with upper case, .wave and .aif.
    const Case cases[] = {
        { "pcm16.wav", &wav, 44100.0, 1, 16, 1.0e-4f },      { "pcm24.wav", &wav, 48000.0, 2, 24, 1.0e-6f },
        { "float.wav", &wav, 48000.0, 2, 32, 0.0f },         { "upper.WAV", &wav, 22050.0, 2, 16, 1.0e-4f },
        { "long-name.wave", &wav, 48000.0, 2, 24, 1.0e-6f }, { "pcm24.aiff", &aiff, 48000.0, 2, 24, 1.0e-6f },
        { "pcm16.aif", &aiff, 32000.0, 1, 16, 1.0e-4f },     { "pcm24.flac", &flac, 48000.0, 2, 24, 1.0e-6f },
        { "vorbis.ogg", &ogg, 44100.0, 2, 16, 0.05f },
    };

    constexpr int frames = 12000;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = scratch.root.getChildFile (c.name);
        ASSERT_TRUE (writeAudio (*c.format, file, c.rate, c.channels, c.bits, frames, tone, c.format == &ogg ? 8 : 0));

        // Filled in beforehand, so the check below can tell an untouched text from one that was
        // cleared.
        juce::String error = "kept";
        const auto audio = decode (file, error);
        ASSERT_NE (audio, nullptr) << error;
        EXPECT_EQ (error, "kept") << "success leaves the text alone";
        EXPECT_EQ (audio->sampleRate, c.rate);
        EXPECT_EQ (audio->numSamples, frames);
        ASSERT_EQ (audio->left.size(), (size_t) frames);
        ASSERT_EQ (audio->right.size(), (size_t) frames);

        float worst = 0.0f;
        for (int i = 0; i < frames; ++i)
        {
            worst = std::max (worst, std::abs (audio->left[(size_t) i] - tone (0, i)));
            // A mono file has no second channel, so its right side is compared with channel 0.
            worst = std::max (worst, std::abs (audio->right[(size_t) i] - tone (c.channels > 1 ? 1 : 0, i)));
        }
        EXPECT_LE (worst, c.tolerance);
    }

    // JUCE has no MP3 writer; a hand-made stream shows the decoder is built in.
    const auto mp3 = scratch.root.getChildFile ("silence.mp3");
    writeSilentMp3 (mp3, 40);
    juce::String error;
    const auto audio = decode (mp3, error);
    ASSERT_NE (audio, nullptr) << error;
    EXPECT_EQ (audio->sampleRate, 44100.0);
    // Allows the decoder to lose up to two of the 40 frames at the ends of the stream.
    EXPECT_GE (audio->numSamples, 38 * 1152);
    EXPECT_LE (audio->numSamples, 40 * 1152);
    EXPECT_EQ (audio->left, audio->right);
}

TEST (AudioFileReading, MonoFillsBothChannelsAndFurtherChannelsAreDropped)
{
    ScopedLibraryFolder scratch;
    const auto mono = scratch.root.getChildFile ("mono.wav");
    // Written with 24 bits so that the tolerance of 1e-6 below can be met.
    ASSERT_TRUE (writeWav (mono, 48000.0, 1, 24, 2000, tone));

    juce::String error;
    auto audio = decode (mono, error);
    ASSERT_NE (audio, nullptr) << error;
    EXPECT_EQ (audio->left, audio->right);
    EXPECT_NEAR (audio->left[100], tone (0, 100), 1.0e-6f);

    const auto six = scratch.root.getChildFile ("six.wav");
    // Each channel holds its own constant, 0.1 to 0.6, so the values read back tell which channels
    // were kept: 0.1 and 0.2 are the first two, with nothing mixed in from the rest.
    ASSERT_TRUE (writeWav (six, 48000.0, 6, 16, 2000, [] (int channel, int) { return 0.1f * (float) (channel + 1); }));
    audio = decode (six, error);
    ASSERT_NE (audio, nullptr) << error;
    EXPECT_NEAR (audio->left[500], 0.1f, 1.0e-4f);
    EXPECT_NEAR (audio->right[500], 0.2f, 1.0e-4f);
}

// The pairs sit right on the lower limits: 16 frames are refused and 17 accepted, 7999 Hz is
// refused and 8000 accepted. At the top, 768 kHz passes and 1 MHz doesn't.
TEST (AudioFileReading, RejectsFilesTooShortOrTooSlowOrTooFast)
{
    ScopedLibraryFolder scratch;

    struct Case
    {
        double rate;
        int frames;
        bool accepted;
    };
    const Case cases[] = { { 48000.0, 16, false },    { 48000.0, 17, true },  { 48000.0, 0, false },
                           { 7999.0, 1000, false },   { 8000.0, 1000, true }, { 768000.0, 1000, true },
                           { 1000000.0, 1000, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz, " + juce::String (c.frames) + " frames");
        const auto file = scratch.root.getChildFile ("short.wav");
        ASSERT_TRUE (writeWav (file, c.rate, 2, 16, c.frames, tone));

        juce::String error;
        const auto audio = decode (file, error);

        if (c.accepted)
        {
            ASSERT_NE (audio, nullptr) << error;
            EXPECT_EQ (audio->numSamples, c.frames);
            EXPECT_EQ (audio->sampleRate, c.rate);
        }
        else
        {
            EXPECT_EQ (audio, nullptr);
            // Too short and out of range share one message, so the text alone doesn't tell which
            // limit was hit.
            EXPECT_EQ (error, invalidText());
        }
    }
}

TEST (AudioFileReading, ReadsAtMostTheCallersMaximum)
{
    ScopedLibraryFolder scratch;
    const auto file = scratch.root.getChildFile ("long.wav");
    // 200 seconds, longer than the first two limits tried below and shorter than the third. The
    // value repeats every 100 frames, so any single frame can be predicted.
    ASSERT_TRUE (writeWav (file, 44100.0, 1, 16, 200 * 44100, [] (int, int i) { return (i % 100) * 0.001f; }));

    juce::String error;
    const auto audio = decode (file, error, 30.0);
    ASSERT_NE (audio, nullptr) << error;
    EXPECT_EQ (audio->numSamples, 30 * 44100);
    EXPECT_EQ (audio->left.size(), (size_t) (30 * 44100));
    // The last frame read is 1322999, whose remainder of 99 gives 0.099. Reading one frame too
    // many or too few would change it.
    EXPECT_NEAR (audio->left.back(), ((30 * 44100 - 1) % 100) * 0.001f, 1.0e-4f);

    EXPECT_EQ (decode (file, error, 120.0)->numSamples, 120 * 44100);
    // With a limit beyond the end of the file, the file's own length decides.
    EXPECT_EQ (decode (file, error, 1000.0)->numSamples, 200 * 44100);
}

TEST (AudioFileReading, NonFiniteSamplesBecomeZero)
{
    ScopedLibraryFolder scratch;
    // Two ordinary values between the special ones show that neighbours of a replaced sample stay
    // intact.
    const float values[] = { 0.5f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(), -0.25f };
    const auto file = scratch.root.getChildFile ("nan.wav");
    // 32-bit samples are stored as floats, so NaN and infinity survive in the file. The right
    // channel runs one step ahead: frame 0 holds 0.5 on the left and NaN on the right, so each
    // channel has to be cleaned independently.
    ASSERT_TRUE (writeWav (file, 48000.0, 2, 32, 100, [&] (int channel, int i) { return values[(i + channel) % 5]; }));

    juce::String error;
    const auto audio = decode (file, error);
    ASSERT_NE (audio, nullptr) << error;

    for (int i = 0; i < 100; ++i)
    {
        for (int channel = 0; channel < 2; ++channel)
        {
            const float expected = std::isfinite (values[(i + channel) % 5]) ? values[(i + channel) % 5] : 0.0f;
            // Exact equality also catches a NaN that slipped through, since NaN equals nothing.
            EXPECT_EQ ((channel == 0 ? audio->left : audio->right)[(size_t) i], expected) << i;
        }
    }
}

TEST (AudioFileReading, MissingBrokenAndForeignFilesGiveTheirMessage)
{
    ScopedLibraryFolder scratch;
    const auto& root = scratch.root;

    // 4800 frames of 16-bit stereo with the canonical 44-byte header, so a cut
    // lands where the test says.
    juce::MemoryBlock goodBytes = wavHeader (2, 48000, 16, 4800 * 4);
    for (int i = 0; i < 4800; ++i)
        for (int channel = 0; channel < 2; ++channel)
        {
            // The tone peaks at 0.5, so the scaled value stays well inside the 16-bit range.
            const auto s = (juce::int16) juce::roundToInt (tone (channel, i) * 32767.0f);
            // Appends the two bytes in the machine's own order, which is WAV's order on
            // little-endian machines.
            goodBytes.append (&s, 2);
        }
    // A valid header with an empty data chunk: a reader opens it, so the expected message is the
    // one for invalid content, not the one for an unknown format.
    const auto noData = wavHeader (2, 48000, 16, 0);

    const auto writeBytes = [&] (const char* name, const void* data, size_t size)
    {
        const auto f = root.getChildFile (name);
        // appendData adds to an existing file, so a leftover of the same name has to go first.
        f.deleteFile();
        f.create(); // replaceWithData deletes the file when given no bytes
        f.appendData (data, size);
        return f;
    };

    juce::MemoryBlock garbage (5000);
    // The fixed seed makes the noise the same in every run.
    juce::Random rng (7);
    for (size_t i = 0; i < garbage.getSize(); ++i)
        garbage[i] = (char) rng.nextInt (256);

    // A folder with an audio extension must be reported as not found instead of being opened.
    root.getChildFile ("folder.wav").createDirectory();

    // The missing-file message ends in the file's name, which is blank for a default-constructed
    // File. The 20-byte cut stops just before the format fields. The last two rows hold a
    // perfectly good WAV under a name without a known audio extension and are refused all the
    // same.
    const std::pair<juce::File, juce::String> cases[] = {
        { root.getChildFile ("nada.wav"), utf8 ("Arquivo não encontrado: nada.wav") },
        { root.getChildFile ("folder.wav"), utf8 ("Arquivo não encontrado: folder.wav") },
        { juce::File(), utf8 ("Arquivo não encontrado: ") },
        { writeBytes ("garbage.wav", garbage.getData(), garbage.getSize()), unknownText() },
        { writeBytes ("garbage.flac", garbage.getData(), garbage.getSize()), unknownText() },
        { writeBytes ("garbage.ogg", garbage.getData(), garbage.getSize()), unknownText() },
        { writeBytes ("garbage.aiff", garbage.getData(), garbage.getSize()), unknownText() },
        { writeBytes ("empty.wav", "", 0), unknownText() },
        { writeBytes ("header-cut.wav", goodBytes.getData(), 20), unknownText() },
        { writeBytes ("no-data.wav", noData.getData(), noData.getSize()), invalidText() },
        { writeBytes ("wav-inside.txt", goodBytes.getData(), goodBytes.getSize()), unknownText() },
        { writeBytes ("wav-inside", goodBytes.getData(), goodBytes.getSize()), unknownText() },
    };

    for (const auto& [file, message] : cases)
    {
        SCOPED_TRACE (file.getFullPathName());
        juce::String error;
        EXPECT_EQ (decode (file, error), nullptr);
        EXPECT_EQ (error, message);
    }

    // Data cut short is read as far as the file goes, whatever the header claims.
    const auto cut = writeBytes ("data-cut.wav", goodBytes.getData(), 44 + 4 * 1000);
    juce::String error;
    const auto audio = decode (cut, error);
    ASSERT_NE (audio, nullptr) << error;
    // 4000 bytes of data at 4 bytes per frame are 1000 frames, although the header still claims
    // 4800.
    EXPECT_EQ (audio->numSamples, 1000);
    // The last frame is compared because a wrong offset or a zero-filled tail would show there.
    EXPECT_NEAR (audio->left[999], tone (0, 999), 1.0e-4f);
    EXPECT_NEAR (audio->right[999], tone (1, 999), 1.0e-4f);
}

TEST (AudioFileReading, CorruptHeadersAreRefusedBeforeAllocating)
{
    ScopedLibraryFolder scratch;
    const auto write = [&] (const char* name, const juce::MemoryBlock& header)
    {
        const auto f = scratch.root.getChildFile (name);
        juce::MemoryBlock bytes (header);
        // The length is passed explicitly because the bytes are zeros, which would end an ordinary
        // string at once.
        bytes.append ("\0\0\0\0\0\0\0\0", 8);
        f.replaceWithData (bytes.getData(), bytes.getSize());
        return f;
    };

    juce::String error;

    // An 8-bit mono data chunk claiming 4 GB holds the 8 bytes that follow it:
    // too few frames to use, however long the caller would read.
    const auto huge = write ("huge.wav", wavHeader (1, 48000, 8, 0xfffffff0u));
    // With a limit of a billion seconds the caller's maximum can't be what keeps the read small;
    // the 8 frames really present must be.
    EXPECT_EQ (decode (huge, error, 1.0e9), nullptr);
    EXPECT_EQ (error, invalidText());

    // 4 KB claiming 4 GB at 768 kHz: 1024 frames are allocated, not two minutes of them.
    juce::MemoryBlock fourKilobytes (wavHeader (2, 768000, 16, 0xfffffff0u));
    // 4096 bytes at 4 bytes per frame are the 1024 frames expected below. Two minutes at 768 kHz
    // would be 92,160,000.
    juce::MemoryBlock data (4096);
    juce::Random (5).fillBitsRandomly (data.getData(), data.getSize());
    fourKilobytes.append (data.getData(), data.getSize());
    const auto lying = scratch.root.getChildFile ("lying.wav");
    lying.replaceWithData (fourKilobytes.getData(), fourKilobytes.getSize());
    error.clear();
    const auto small = decode (lying, error, 120.0);
    ASSERT_NE (small, nullptr) << error;
    EXPECT_EQ (small->numSamples, 1024);
    // The vector's length is checked as well as numSamples, since the samples are held in the
    // vector.
    EXPECT_EQ (small->left.size(), 1024u);

    error.clear();
    // The claimed rate of 2 GHz is far above the accepted range, so the file is refused whatever
    // its length.
    EXPECT_EQ (decode (write ("rate.wav", wavHeader (2, 2000000000, 16, 0x7ffffff0u)), error), nullptr);
    EXPECT_EQ (error, invalidText());

    // JUCE's WAV reader never advances through frames wider than its scratch block.
    error.clear();
    // 2000 channels of 32 bits make frames of 8000 bytes, with 8 bytes of data behind the header.
    EXPECT_EQ (decode (write ("wide.wav", wavHeader (2000, 48000, 32, 0x7ffffff0u)), error), nullptr);
    EXPECT_EQ (error, invalidText());
}

// Files as other tools write them: ffmpeg writing to a pipe cannot go back to fill
// in the sizes, so they stay placeholders, and a tag chunk may come before the data.
TEST (AudioFileReading, StreamedHeadersLongerThanCanonicalReadTheirTrueLength)
{
    ScopedLibraryFolder scratch;
    constexpr int frames = 4800;

    const std::pair<const char*, juce::MemoryBlock> cases[] = {
        { "piped.wav", pipedWavBytes (48000.0, frames, 26, tone) }, // the 78-byte header ffmpeg writes
        { "piped-tag.wav", pipedWavBytes (48000.0, frames, 4096, tone) },
    };

    for (const auto& [name, bytes] : cases)
    {
        SCOPED_TRACE (name);
        const auto file = scratch.root.getChildFile (name);
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));

        juce::String error;
        const auto audio = decode (file, error);
        ASSERT_NE (audio, nullptr) << error;
        // Has to be exact: the sizes in the header are placeholders, so the count must come from
        // where the data starts and where the file ends.
        EXPECT_EQ (audio->numSamples, frames);
        // Checked at the last frame, because counting extra header bytes as samples would shift
        // everything after them.
        EXPECT_NEAR (audio->left[frames - 1], tone (0, frames - 1), 1.0e-4f);
        EXPECT_NEAR (audio->right[frames - 1], tone (1, frames - 1), 1.0e-4f);
    }
}

// Total sample counts that lie, files cut short and noise behind a valid header:
// what is decoded, and what is allocated for it, follows the frames really there.
TEST (FlacLength, FollowsTheFramesInTheFileNotTheHeader)
{
    ScopedLibraryFolder scratch;
    // 40960 frames. Being a whole number of the writer's blocks, it leaves no short block at the
    // end.
    constexpr int frames = 10 * 4096; // the writer's frames hold 4096 each
    // A repeatable pattern between -0.5 and 0.5 that jumps from frame to frame. It compresses
    // poorly and evenly, so half the bytes hold roughly half the frames, and a shift by one frame
    // no longer matches.
    const auto noise = [] (int channel, int i)
    { return (float) ((i * 7919 + channel * 104729) % 2001 - 1000) / 2000.0f; };

    juce::FlacAudioFormat flac;
    const auto source = scratch.root.getChildFile ("source.flac");
    ASSERT_TRUE (writeAudio (flac, source, 48000.0, 2, 16, frames, noise));
    juce::MemoryBlock good;
    ASSERT_TRUE (source.loadFileAsData (good));
    // The byte offsets used below are counted from this marker, so the file has to begin with it.
    ASSERT_EQ (juce::String (static_cast<const char*> (good.getData()), 4), "fLaC");

    // STREAMINFO starts 8 bytes in; its 36-bit total sits in the low nibble of byte 21 and bytes 22 to 25.
    const auto claiming = [] (juce::MemoryBlock bytes, juce::uint64 total)
    {
        auto* b = static_cast<juce::uint8*> (bytes.getData());
        // The upper nibble belongs to another field and is kept; the lower one takes the top 4
        // bits of the 36-bit total.
        b[21] = (juce::uint8) ((b[21] & 0xf0) | ((total >> 32) & 0x0f));
        // The other 32 bits go in with the highest byte first. 5760000 is 0x57e400, so bytes 22 to
        // 25 become 00, 57, e4 and 00. The block was passed by value, which leaves good unchanged
        // for the other cases.
        for (int i = 0; i < 4; ++i)
            b[22 + i] = (juce::uint8) (total >> (8 * (3 - i)));
        return bytes;
    };
    // Copies the first size bytes, so size must not exceed the length of the source.
    const auto cut = [] (const juce::MemoryBlock& bytes, size_t size)
    { return juce::MemoryBlock (bytes.getData(), size); };

    // 42 bytes are the 4-byte marker, the 4-byte block header and the 34 bytes of STREAMINFO.
    juce::MemoryBlock garbage (cut (claiming (good, (1ull << 36) - 1), 42)); // the header alone
    juce::MemoryBlock random (100 * 1024);
    juce::Random (11).fillBitsRandomly (random.getData(), random.getSize());
    garbage.append (random.getData(), random.getSize());

    auto damaged = good;
    // Flips four bits halfway through the file, well behind the header and inside the coded audio.
    static_cast<char*> (damaged.getData())[good.getSize() / 2] ^= 0x55; // one frame fails its checksum

    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
        int frames; // decoded; -1: fewer, a whole number of frames; 0: refused as empty
    };
    // The second and third rows claim far more than the 40960 frames present, and a total of 0 is
    // FLAC's way of saying the length is unknown. All of them have to decode to the same length as
    // the file as written.
    const Case cases[] = {
        { "as written", good, frames },
        { "claims 2^36 - 1 samples", claiming (good, (1ull << 36) - 1), frames },
        { "claims 120 s at 48 kHz", claiming (good, 120 * 48000), frames },
        { "does not say", claiming (good, 0), frames },
        { "cut in half", cut (good, good.getSize() / 2), -1 },
        { "one frame damaged", damaged, frames },
        { "100 KB of noise behind a valid header", garbage, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto file = scratch.root.getChildFile ("case.flac");
        ASSERT_TRUE (file.replaceWithData (c.bytes.getData(), c.bytes.getSize()));

        juce::String error;
        const auto audio = decode (file, error);

        if (c.frames == 0)
        {
            EXPECT_EQ (audio, nullptr);
            EXPECT_EQ (error, invalidText());
            // Nothing was decoded, so the remaining checks would follow a null pointer.
            continue;
        }

        ASSERT_NE (audio, nullptr) << error;

        if (c.frames > 0)
        {
            EXPECT_EQ (audio->numSamples, c.frames);
        }
        else
        {
            // A block cut in the middle is dropped whole. Together the three checks allow 3 to 6
            // blocks, from 12288 to 24576 frames, around the 20480 that half the file would hold.
            EXPECT_EQ (audio->numSamples % 4096, 0);
            EXPECT_GE (audio->numSamples, frames / 2 - 2 * 4096);
            EXPECT_LE (audio->numSamples, frames / 2 + 4096);
        }

        // Every sample where it belongs: only the damaged frame and the one it runs
        // into may differ, as silence.
        int wrong = 0;
        // Counts the mismatches instead of failing on each, so that the damaged case can be given
        // an allowance. The comparison is by position: audio that moved up to close a gap would
        // count as wrong from there on.
        for (int i = 0; i < audio->numSamples; ++i)
            if (std::abs (audio->left[(size_t) i] - noise (0, i)) > 1.0e-4f
                || std::abs (audio->right[(size_t) i] - noise (1, i)) > 1.0e-4f)
                ++wrong;
        // The damaged case is recognised by its bytes and may lose two blocks, 8192 frames. The
        // others must match throughout.
        EXPECT_LE (wrong, c.bytes == damaged ? 2 * 4096 : 0);

        // Spare capacity would mean the memory was sized by the header's claim instead of by the
        // frames found.
        EXPECT_EQ (audio->left.capacity(), (size_t) audio->numSamples);
        EXPECT_EQ (audio->right.capacity(), (size_t) audio->numSamples);
    }
}

TEST (AudioFileReading, ReaderIsTakenEvenWhenNull)
{
    juce::String error;
    // A null reader gives the same message as an unknown format, so the result of a failed format
    // lookup can be handed over without a check of its own.
    EXPECT_EQ (tvl::readAudio (nullptr, error, 30.0), nullptr);
    EXPECT_EQ (error, unknownText());
}

// Follows the order of sources: a decodable file in the library folder, then the embedded copy for
// built-in entries, then the message that the loop isn't installed.
TEST (AudioFileReading, LibraryLoopFromTheFolderElseTheEmbeddedCopy)
{
    ScopedLibraryFolder library;
    juce::FlacAudioFormat flac;

    // One entry is marked built in and the other isn't. With their files in place both load the
    // same way; the flag matters once a file is missing or broken.
    tvl::LibraryEntry bass;
    bass.id = "pop_bass";
    bass.name = utf8 ("Pop · Baixo");
    bass.file = "bass/pop_bass_100bpm_C.flac";
    bass.builtIn = true;

    tvl::LibraryEntry funk;
    funk.id = "funk_bass";
    funk.name = utf8 ("Funk · Baixo");
    funk.file = "bass/funk_bass_105bpm_Em.flac";

    // The folder's file wins, whatever the flags say.
    ASSERT_TRUE (writeAudio (flac, library.file (bass.file), 48000.0, 2, 24, 4000, tone));
    ASSERT_TRUE (writeAudio (flac, library.file (funk.file), 48000.0, 2, 24, 3000, tone));

    juce::String error;
    auto audio = tvl::readLibraryLoop (bass, error);
    ASSERT_NE (audio, nullptr) << error;
    EXPECT_EQ (audio->numSamples, 4000);
    audio = tvl::readLibraryLoop (funk, error);
    ASSERT_NE (audio, nullptr) << error;
    EXPECT_EQ (audio->numSamples, 3000);

    // Neither built in nor decodable: not installed.
    library.file (funk.file).replaceWithText ("not audio");
    error.clear();
    // An undecodable file gives the same message as a deleted one, with the entry's display name
    // and not a complaint about the format.
    EXPECT_EQ (tvl::readLibraryLoop (funk, error), nullptr);
    EXPECT_EQ (error, utf8 ("Loop da biblioteca não instalado: Funk · Baixo"));
    library.file (funk.file).deleteFile();
    error.clear();
    EXPECT_EQ (tvl::readLibraryLoop (funk, error), nullptr);
    EXPECT_EQ (error, utf8 ("Loop da biblioteca não instalado: Funk · Baixo"));

    // Built in, with the folder's copy missing or broken: the embedded copy.
    const std::pair<tvl::LibraryEntry, int> builtIns[] = {
        { bass, 460800 },
        { []
          {
              tvl::LibraryEntry e;
              // This entry is given no file path, so the folder has nothing to offer and the
              // embedded copy is used in both passes.
              e.id = "pop_drums_A";
              e.name = utf8 ("Pop · Bateria A");
              e.builtIn = true;
              return e;
          }(),
          230400 },
    };

    // The first pass deletes the folder's copy and the second puts unreadable text in its place;
    // both must fall through to the embedded loop.
    for (int broken = 0; broken < 2; ++broken)
    {
        if (broken == 1)
            library.file (bass.file).replaceWithText ("not audio");
        else
            library.file (bass.file).deleteFile();

        for (const auto& [entry, frames] : builtIns)
        {
            SCOPED_TRACE (entry.id + (broken == 1 ? " (broken file)" : " (no file)"));
            error.clear();
            audio = tvl::readLibraryLoop (entry, error);

            // Whether the loop is embedded depends on the build, so the test asks for the resource
            // itself. Without it, even a built-in entry has to report that it isn't installed.
            if (! tvl::getEmbeddedResource (tvl::builtInLoopResourceName (entry.id).toRawUTF8()).exists())
            {
                EXPECT_EQ (audio, nullptr);
                EXPECT_EQ (error, utf8 ("Loop da biblioteca não instalado: ") + entry.name);
                continue;
            }

            ASSERT_NE (audio, nullptr) << error;
            EXPECT_EQ (audio->sampleRate, 48000.0);
            // 460800 frames at 48 kHz are 9.6 seconds, or 16 beats at the 100 BPM in the bass
            // file's name; the drum loop is half as long.
            EXPECT_EQ (audio->numSamples, frames);
        }
    }
}
