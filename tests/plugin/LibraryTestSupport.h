#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include "library/Utf8Text.h"

#include <cstdlib>
#include <functional>
#include <memory>

// Points TARVONIX_LOOPS_LIBRARY at a fresh folder for one test. The folder sits
// inside a scratch root, so a test can also place files just outside it.
struct ScopedLibraryFolder
{
    ScopedLibraryFolder()
    {
        const char* old = std::getenv (variable);
        hadPrevious = old != nullptr;
        previous = hadPrevious ? old : "";

        root = juce::File::createTempFile ("library-root");
        folder = root.getChildFile ("Zovad Library");
        folder.createDirectory();
        point (folder.getFullPathName());
    }

    ~ScopedLibraryFolder()
    {
        if (hadPrevious)
            setenv (variable, previous.toRawUTF8(), 1);
        else
            unsetenv (variable);

        root.deleteRecursively();
    }

    static void point (const juce::String& value) { setenv (variable, value.toRawUTF8(), 1); }

    // A file in the library folder, its parent folders created.
    juce::File file (const juce::String& relativePath) const
    {
        const auto f = folder.getChildFile (relativePath);
        f.getParentDirectory().createDirectory();
        return f;
    }

    void writeIndex (const juce::String& json) const { folder.getChildFile ("index.json").replaceWithText (json); }

    static constexpr const char* variable = "TARVONIX_LOOPS_LIBRARY";
    juce::File root, folder;
    juce::String previous;
    bool hadPrevious = false;
};

using tvl::utf8;

// Writes a file with one of JUCE's writers; sample (channel, frame) gives the data.
inline bool writeAudio (juce::AudioFormat& format, const juce::File& file, double rate, int channels, int bits,
                        int frames, const std::function<float (int, int)>& sample, int quality = 0)
{
    file.deleteFile();
    file.getParentDirectory().createDirectory();
    auto stream = std::make_unique<juce::FileOutputStream> (file);

    if (! stream->openedOk())
        return false;

    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (stream.get(), rate, static_cast<unsigned int> (channels), bits, {}, quality));

    if (writer == nullptr)
        return false;

    stream.release(); // the writer owns it now

    juce::AudioBuffer<float> buffer (channels, frames);

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            buffer.setSample (c, i, sample (c, i));

    return writer->writeFromAudioSampleBuffer (buffer, 0, frames);
}

inline bool writeWav (const juce::File& file, double rate, int channels, int bits, int frames,
                      const std::function<float (int, int)>& sample)
{
    juce::WavAudioFormat wav;
    return writeAudio (wav, file, rate, channels, bits, frames, sample);
}

/** The bytes of a 16-bit stereo WAV as ffmpeg writes it to a pipe: the RIFF and
    data sizes left as placeholders, and a LIST tag of tagBytes (26 gives ffmpeg's
    own 78-byte header) before the data. */
inline juce::MemoryBlock pipedWavBytes (double rate, int frames, size_t tagBytes,
                                        const std::function<float (int, int)>& sample)
{
    const auto chunk = [] (juce::MemoryOutputStream& out, const char* id, const juce::MemoryBlock& body)
    {
        out.write (id, 4);
        out.writeInt ((int) body.getSize());
        out.write (body.getData(), body.getSize());
        if ((body.getSize() & 1) != 0)
            out.writeByte (0);
    };

    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    out.writeInt (-1); // placeholder
    out.write ("WAVE", 4);

    juce::MemoryOutputStream fmt;
    fmt.writeShort (1);
    fmt.writeShort (2);
    fmt.writeInt ((int) rate);
    fmt.writeInt ((int) rate * 4);
    fmt.writeShort (4);
    fmt.writeShort (16);
    chunk (out, "fmt ", fmt.getMemoryBlock());

    juce::MemoryBlock tag;
    tag.append ("INFOISFT", 8);
    const auto text = juce::String ("Lavf60.16.100").paddedRight (' ', (int) tagBytes - 13);
    const auto textBytes = (juce::uint32) text.length() + 1;
    tag.append (&textBytes, 4);
    tag.append (text.toRawUTF8(), textBytes);
    chunk (out, "LIST", tag);

    out.write ("data", 4);
    out.writeInt (-1); // placeholder

    for (int i = 0; i < frames; ++i)
        for (int channel = 0; channel < 2; ++channel)
            out.writeShort ((short) juce::roundToInt (sample (channel, i) * 32767.0f));

    return out.getMemoryBlock();
}
