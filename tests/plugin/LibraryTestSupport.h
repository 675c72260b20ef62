#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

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

inline juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}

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
