/*
 * Serves a FLAC stream as a JUCE reader by driving libFLAC, which pulls bytes and pushes samples
 * through static callbacks. Opening decodes only the metadata, which fills the format fields, and
 * the factory refuses a stream where that did not happen. Reading copies from a buffer of decoded
 * samples and steps the decoder when it runs dry; the refill happens inside that step. The buffer
 * holds exactly the samples from bufferedStart up to bufferedEnd, and position is the next one to
 * hand out.
 */
#include "library/FlacReading.h"

#include <FLAC/stream_decoder.h>

#include <algorithm>
#include <limits>
#include <vector>

namespace tvl
{
namespace
{
// Calls that read on without producing a frame or moving through the stream.
constexpr int maxIdleSteps = 16;

class FlacStreamReader final : public juce::AudioFormatReader
{
public:
    explicit FlacStreamReader (juce::InputStream* stream) : juce::AudioFormatReader (stream, "FLAC file")
    {
        decoder = FLAC__stream_decoder_new();

        // Either failure leaves sampleRate at 0, which makes hasHeader false. The last argument
        // comes back as self in each callback.
        if (decoder == nullptr
            || FLAC__stream_decoder_init_stream (decoder, readBytes, seekBytes, tellBytes, streamLength, streamEnded,
                                                 takeFrame, takeMetadata, noteError, this)
                != FLAC__STREAM_DECODER_INIT_STATUS_OK)
            return;

        // Runs takeMetadata and stops ahead of the first audio frame. The result is not looked at,
        // because hasHeader judges by the fields the callback filled.
        FLAC__stream_decoder_process_until_end_of_metadata (decoder);
    }

    ~FlacStreamReader() override
    {
        // The base class deletes input only after this body, so the stream still exists while
        // libFLAC shuts down.
        if (decoder != nullptr)
            FLAC__stream_decoder_delete (decoder);
    }

    bool hasHeader() const noexcept { return sampleRate > 0.0 && numChannels > 0; }

    bool readSamples (int* const* dest, int numDestChannels, int destOffset, juce::int64 start, int numSamples) override
    {
        // Reads that follow on from each other need no seek and keep what is left in the buffer.
        if (start != position && ! seekTo (start))
            ended = true;

        while (numSamples > 0)
        {
            const auto available = bufferedEnd - position;

            if (available > 0)
            {
                const int n = (int) std::min<juce::int64> (available, numSamples);
                // With bufferedStart 4096, bufferedEnd 8192 and position 5000, 3192 samples are
                // available and copying begins at index 904.
                const auto from = (size_t) (position - bufferedStart);

                // Destinations beyond the stream's channels repeat its last one, so mono fills
                // both sides of a stereo request.
                for (int c = 0; c < numDestChannels; ++c)
                    if (dest[c] != nullptr)
                        std::copy_n (buffered[(size_t) std::min (c, (int) buffered.size() - 1)].begin() + (long) from,
                                     n, dest[c] + destOffset);

                position += n;
                destOffset += n;
                numSamples -= n;
                continue;
            }

            if (ended || ! decodeNext())
            {
                // Past the last frame: silence, and the length says where the audio ended.
                for (int c = 0; c < numDestChannels; ++c)
                    if (dest[c] != nullptr)
                        std::fill_n (dest[c] + destOffset, numSamples, 0);

                // The length is only ever lowered here: 2147483647 becomes 100000 when the frames
                // end there.
                lengthInSamples = intactFrames > 0 ? std::min (lengthInSamples, bufferedEnd) : 0;
                return true;
            }
        }

        return true;
    }

private:
    FLAC__StreamDecoder* decoder = nullptr;
    std::vector<std::vector<int>> buffered; // the last frame, left-justified
    juce::int64 bufferedStart = 0, bufferedEnd = 0, position = 0;
    int intactFrames = 0;
    // damaged lasts from noteError to the next takeFrame; produced tells decodeNext that its
    // current step delivered samples.
    bool ended = false, damaged = false, produced = false;

    bool decodeNext()
    {
        // A step may succeed without a frame, for instance while searching for the next sync.
        // Sixteen such steps in a row at an unchanged byte position end the audio, so a stuck
        // decoder cannot loop forever.
        for (int idle = 0; idle < maxIdleSteps; ++idle)
        {
            FLAC__uint64 before = 0;
            FLAC__stream_decoder_get_decode_position (decoder, &before);
            produced = false;

            if (! FLAC__stream_decoder_process_single (decoder))
                break;

            // Tested before the state, so a frame delivered by this step is used whatever state
            // the decoder is in now.
            if (produced)
                return true;

            FLAC__uint64 after = 0;
            FLAC__stream_decoder_get_decode_position (decoder, &after);

            // libFLAC orders its states so that the end of the stream and the errors come after
            // the working ones.
            if (FLAC__stream_decoder_get_state (decoder) >= FLAC__STREAM_DECODER_END_OF_STREAM)
                break;

            // The loop's increment turns this into 0, so any progress restores the full allowance.
            if (after != before)
                idle = -1;
        }

        ended = true;
        return false;
    }

    bool seekTo (juce::int64 target)
    {
        // Set before the seek, because libFLAC may call takeFrame from inside it, with samples
        // that begin at the target.
        bufferedStart = bufferedEnd = position = target;

        // Equal positions make takeFrame erase nothing, so old samples left here would be played
        // as if they were the target's.
        for (auto& channel : buffered)
            channel.clear();

        // A negative target is refused before the cast would turn it into a huge unsigned one.
        return target >= 0 && FLAC__stream_decoder_seek_absolute (decoder, (FLAC__uint64) target);
    }

    static FLAC__StreamDecoderReadStatus readBytes (const FLAC__StreamDecoder*, FLAC__byte* data, size_t* bytes,
                                                    void* self)
    {
        auto& in = *static_cast<FlacStreamReader*> (self)->input;
        // JUCE reads take an int count, so a larger request is cut; libFLAC accepts fewer bytes
        // than it asked for.
        const int want = (int) std::min<size_t> (*bytes, (size_t) std::numeric_limits<int>::max());
        const int got = in.isExhausted() ? 0 : in.read (data, want);
        *bytes = (size_t) std::max (0, got);
        return got > 0 ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
    }

    static FLAC__StreamDecoderSeekStatus seekBytes (const FLAC__StreamDecoder*, FLAC__uint64 offset, void* self)
    {
        auto& in = *static_cast<FlacStreamReader*> (self)->input;
        return in.setPosition ((juce::int64) offset) ? FLAC__STREAM_DECODER_SEEK_STATUS_OK
                                                     : FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
    }

    // libFLAC works out its decode position from this, which decodeNext needs to notice progress.
    static FLAC__StreamDecoderTellStatus tellBytes (const FLAC__StreamDecoder*, FLAC__uint64* offset, void* self)
    {
        *offset = (FLAC__uint64) static_cast<FlacStreamReader*> (self)->input->getPosition();
        return FLAC__STREAM_DECODER_TELL_STATUS_OK;
    }

    static FLAC__StreamDecoderLengthStatus streamLength (const FLAC__StreamDecoder*, FLAC__uint64* length, void* self)
    {
        const auto total = static_cast<FlacStreamReader*> (self)->input->getTotalLength();

        // JUCE gives a negative length when it is unknown.
        if (total < 0)
            return FLAC__STREAM_DECODER_LENGTH_STATUS_UNSUPPORTED;

        *length = (FLAC__uint64) total;
        return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
    }

    static FLAC__bool streamEnded (const FLAC__StreamDecoder*, void* self)
    {
        return static_cast<FlacStreamReader*> (self)->input->isExhausted();
    }

    static FLAC__StreamDecoderWriteStatus takeFrame (const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                     const FLAC__int32* const data[], void* self)
    {
        auto& r = *static_cast<FlacStreamReader*> (self);
        const auto length = (int) frame->header.blocksize;
        const int channels = (int) std::min<unsigned> (frame->header.channels, r.numChannels);
        // JUCE expects integer samples at the top of 32 bits: a 16-bit stream shifts by 16, so 1
        // becomes 65536. Shifting as unsigned keeps negative samples well defined.
        const int shift = 32 - (int) r.bitsPerSample;

        // The frame follows the one before, whatever number its header carries. A
        // step may hand over more than one frame: what is not yet read stays.
        const auto consumed =
            (long) std::clamp<juce::int64> (r.position - r.bufferedStart, 0, r.bufferedEnd - r.bufferedStart);
        // At least one channel, since readSamples indexes up to size() - 1.
        r.buffered.resize ((size_t) std::max (1u, r.numChannels));

        for (int c = 0; c < (int) r.buffered.size(); ++c)
        {
            auto& out = r.buffered[(size_t) c];
            out.erase (out.begin(), out.begin() + consumed);

            // A frame with fewer channels than the stream header stated gets zeros in the rest, so
            // that all channels stay equally long.
            for (int i = 0; i < length; ++i)
                out.push_back (c < channels ? (int) ((juce::uint32) data[c][i] << shift) : 0);
        }

        // Moves on by what was erased, so index 0 still stands for bufferedStart.
        r.bufferedStart += consumed;
        r.bufferedEnd += length;
        // A damaged frame keeps its place in time but does not count as intact.
        r.intactFrames += r.damaged ? 0 : 1;
        r.damaged = false;
        r.produced = true;
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }

    static void takeMetadata (const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* self)
    {
        // The metadata is a union, and stream_info is valid only for this type.
        if (metadata->type != FLAC__METADATA_TYPE_STREAMINFO)
            return;

        auto& r = *static_cast<FlacStreamReader*> (self);
        const auto& info = metadata->data.stream_info;
        r.sampleRate = info.sample_rate;
        r.numChannels = info.channels;
        r.bitsPerSample = info.bits_per_sample;
        r.usesFloatingPointData = false;

        // No total said: as long as the caller reads, until the frames run out.
        r.lengthInSamples = info.total_samples > 0 ? (juce::int64) info.total_samples
                                                   : (juce::int64) std::numeric_limits<juce::int32>::max();
    }

    static void noteError (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus status, void* self)
    {
        // The decoder hands on a frame that failed its checksum as silence.
        if (status == FLAC__STREAM_DECODER_ERROR_STATUS_FRAME_CRC_MISMATCH)
            static_cast<FlacStreamReader*> (self)->damaged = true;
    }
};
} // namespace

std::unique_ptr<juce::AudioFormatReader> createFlacReader (std::unique_ptr<juce::InputStream> stream)
{
    if (stream == nullptr)
        return {};

    // The reader owns the stream from here, so the early return below frees both.
    auto reader = std::make_unique<FlacStreamReader> (stream.release());

    if (! reader->hasHeader())
        return {};

    return reader;
}
} // namespace tvl
