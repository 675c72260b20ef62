#include "library/AudioFileReading.h"

#include "library/EmbeddedResources.h"
#include "library/FlacReading.h"
#include "library/LibraryIndex.h"
#include "library/LibraryLimits.h"
#include "library/RegularFile.h"
#include "library/Mp3Gapless.h"
#include "library/PcmDataStart.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>

namespace tvl
{
namespace
{
juce::String invalidAudioText()
{
    return juce::String::fromUTF8 ("Arquivo vazio ou inválido");
}
juce::String unknownFormatText()
{
    return juce::String::fromUTF8 ("Formato não reconhecido");
}

// The bit test rather than std::isfinite, which fast-math builds may fold away.
float finiteOrZero (float sample) noexcept
{
    uint32_t bits;
    std::memcpy (&bits, &sample, sizeof (bits));
    return (bits & 0x7f800000u) == 0x7f800000u ? 0.0f : sample;
}

// Frames to read, or -1 when the reader's claims are unusable. Computed in 64
// bits: a corrupt header can claim any rate and length.
int64_t framesToRead (const juce::AudioFormatReader& reader, double maxSeconds)
{
    const double rate = reader.sampleRate;

    if (! (rate >= minSampleRate && rate <= maxSampleRate) || reader.lengthInSamples < minAcceptedFrames
        || reader.numChannels > static_cast<unsigned int> (maxReaderChannels))
        return -1;

    const double limit = maxSeconds > 0.0 ? std::floor (rate * maxSeconds) : 0.0;
    const int64_t frames =
        static_cast<double> (reader.lengthInSamples) <= limit ? reader.lengthInSamples : static_cast<int64_t> (limit);

    if (frames < minAcceptedFrames || frames > maxDecodedFrames)
        return -1;

    return frames;
}

// The channel that holds the right side. Vorbis orders three and more channels
// left, centre, right (then the rest); the other formats put the right second.
int rightChannelOf (const juce::AudioFormatReader& reader)
{
    const int channels = static_cast<int> (reader.numChannels);

    if (channels <= 1)
        return 0;

    const bool vorbisCentre = reader.getFormatName() == "Ogg-Vorbis file" && channels != 2 && channels != 4;
    return vorbisCentre ? 2 : 1;
}

std::unique_ptr<juce::AudioFormatReader> createReader (const juce::File& file, double maxSeconds)
{
    if (file.hasFileExtension ("mp3"))
        return createMp3Reader (file, maxSeconds);

    // JUCE's WAV format does not claim ".wave", though the import filter offers it.
    if (file.hasFileExtension ("wave"))
    {
        auto stream = file.createInputStream();

        if (stream == nullptr)
            return {};

        juce::WavAudioFormat wav;
        return std::unique_ptr<juce::AudioFormatReader> (wav.createReaderFor (stream.release(), true));
    }

    // The framework's FLAC reader trusts the stream header's length and seeks for
    // every block past the real end, which on noise takes minutes.
    if (file.hasFileExtension ("flac"))
        return createFlacReader (file.createInputStream());

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    return std::unique_ptr<juce::AudioFormatReader> (formats.createReaderFor (file));
}
} // namespace

std::shared_ptr<Audio> readAudio (std::unique_ptr<juce::AudioFormatReader> reader, juce::String& error,
                                  double maxSeconds, const std::function<bool()>& shouldStop)
{
    if (reader == nullptr)
    {
        error = unknownFormatText();
        return {};
    }

    const auto frames = framesToRead (*reader, maxSeconds);

    if (frames < 0)
    {
        error = invalidAudioText();
        return {};
    }

    const int rightChannel = rightChannelOf (*reader);
    const int channels = rightChannel + 1;

    try
    {
        auto audio = std::make_shared<Audio>();
        audio->sampleRate = reader->sampleRate;

        // A compressed stream's claimed length is only a claim: room for what its size
        // can plausibly hold, growing while more really decodes. The decoder lowers
        // its length once the frames run out.
        int64_t reserve = frames;
        if (reader->input != nullptr && reader->getFormatName() != "WAV file" && reader->getFormatName() != "AIFF file"
            && reader->input->getTotalLength() > 0)
            reserve = std::min<int64_t> (frames, reader->input->getTotalLength() * reservedFramesPerCompressedByte);

        audio->left.reserve (static_cast<size_t> (reserve));
        audio->right.reserve (static_cast<size_t> (reserve));

        // Read in blocks straight into the result, so a decode never holds a
        // second full-length copy.
        constexpr int blockFrames = 32768;
        juce::AudioBuffer<float> block (channels, (int) std::min<int64_t> (blockFrames, frames));
        int64_t start = 0;

        while (start < std::min<int64_t> (frames, reader->lengthInSamples))
        {
            if (shouldStop != nullptr && shouldStop())
                return {};

            const int n = (int) std::min<int64_t> (blockFrames, frames - start);
            block.clear();
            reader->read (&block, 0, n, start, true, true);
            const int kept = (int) std::clamp<int64_t> (reader->lengthInSamples - start, 0, n);

            const auto size = static_cast<size_t> (start + kept);
            if (size > audio->left.capacity())
            {
                const auto grown = std::min (static_cast<size_t> (frames), std::max (size, 2 * audio->left.capacity()));
                audio->left.reserve (grown);
                audio->right.reserve (grown);
            }

            const float* l = block.getReadPointer (0);
            const float* r = block.getReadPointer (rightChannel);

            for (int i = 0; i < kept; ++i)
            {
                audio->left.push_back (finiteOrZero (l[i]));
                audio->right.push_back (finiteOrZero (r[i]));
            }

            start += n;
        }

        if ((int64_t) audio->left.size() < minAcceptedFrames)
        {
            error = invalidAudioText();
            return {};
        }

        audio->left.shrink_to_fit();
        audio->right.shrink_to_fit();
        audio->numSamples = static_cast<int> (audio->left.size());
        return audio;
    }
    catch (const std::exception&) // out of memory; nothing else is expected
    {
        error = invalidAudioText();
        return {};
    }
}

std::shared_ptr<Audio> readAudioFile (const juce::File& file, juce::String& error, double maxSeconds,
                                      const std::function<bool()>& shouldStop)
{
    if (file.getFullPathName().isEmpty() || ! file.existsAsFile())
    {
        error = juce::String::fromUTF8 ("Arquivo não encontrado: ") + file.getFileName();
        return {};
    }

    // Opening a FIFO or a device may never return, and would hold a loader thread.
    if (! isRegularFile (file))
    {
        error = invalidAudioText();
        return {};
    }

    auto reader = createReader (file, maxSeconds);

    // A data chunk claiming more than the file holds would be allocated in full, and a
    // placeholder size (a file written to a pipe) would read the header as samples.
    // The samples run from where the data chunk really starts to the end of the file.
    if (reader != nullptr)
    {
        const auto format = reader->getFormatName();
        const bool pcm = format == "WAV file" || format == "AIFF file";
        const auto bytesPerFrame = (juce::int64) reader->numChannels * (juce::int64) (reader->bitsPerSample / 8);

        if (pcm && bytesPerFrame > 0)
        {
            juce::int64 start = format == "WAV file" ? 44 : 54; // the smallest header of each
            juce::FileInputStream stream (file);

            if (stream.openedOk())
                start = std::max<juce::int64> (start, pcmDataStart (stream));

            reader->lengthInSamples =
                std::min (reader->lengthInSamples, std::max<juce::int64> (0, file.getSize() - start) / bytesPerFrame);
        }
    }

    return readAudio (std::move (reader), error, maxSeconds, shouldStop);
}

std::shared_ptr<Audio> readLibraryLoop (const LibraryEntry& entry, juce::String& error,
                                        const std::function<bool()>& shouldStop)
{
    const auto file = libraryFileFor (getLibraryFolder(), entry.file);

    if (isRegularFile (file))
        if (auto audio = readAudioFile (file, error, libraryLoopMaxSeconds, shouldStop))
            return audio;

    if (shouldStop != nullptr && shouldStop())
        return {};

    if (entry.builtIn)
    {
        const auto resource = getEmbeddedResource (builtInLoopResourceName (entry.id).toRawUTF8());

        if (resource.exists())
        {
            // The stream reads the embedded bytes in place; the reader owns and deletes it.
            if (auto reader = createFlacReader (std::make_unique<juce::MemoryInputStream> (
                    resource.data, static_cast<size_t> (resource.size), false)))
                return readAudio (std::move (reader), error, libraryLoopMaxSeconds, shouldStop);
        }
    }

    error = juce::String::fromUTF8 ("Loop da biblioteca não instalado: ") + entry.name;
    return {};
}
} // namespace tvl
