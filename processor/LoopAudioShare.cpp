/*
 * Two tables of weak references, a map by key and a list scanned in order, give back buffers that
 * are still alive. A caller tries a find method first and, on null, makes the audio and passes it
 * to the matching keep method. Only the keep methods drop dead entries.
 */
#include "processor/LoopAudioShare.h"

#include <algorithm>

void LoopAudioShare::forgetExpired()
{
    for (auto it = decoded.begin(); it != decoded.end();)
        it = it->second.expired() ? decoded.erase (it) : std::next (it);

    // Either end dying makes an entry useless: no live original can match it, or there is no audio
    // to return.
    stretched.erase (std::remove_if (stretched.begin(), stretched.end(),
                                     [] (const Stretched& s) { return s.original.expired() || s.audio.expired(); }),
                     stretched.end());
}

std::shared_ptr<tvl::Audio> LoopAudioShare::findDecoded (const juce::String& key)
{
    const std::lock_guard<std::mutex> guard (lock);
    const auto it = decoded.find (key);
    return it != decoded.end() ? it->second.lock() : nullptr;
}

std::shared_ptr<tvl::Audio> LoopAudioShare::keepDecoded (const juce::String& key, std::shared_ptr<tvl::Audio> audio)
{
    const std::lock_guard<std::mutex> guard (lock);
    forgetExpired();
    // A new key gets an empty reference here, whose lock below gives null, so the first audio is
    // stored.
    auto& kept = decoded[key];

    if (auto earlier = kept.lock())
        return earlier;

    kept = audio;
    return audio;
}

std::shared_ptr<tvl::Audio> LoopAudioShare::findStretched (const std::shared_ptr<tvl::Audio>& original, int outCount,
                                                           double tempo, double pitch, double rate)
{
    const std::lock_guard<std::mutex> guard (lock);

    // Values must match exactly: a copy made at tempo 120.0 is not found for 120.01.
    for (const auto& s : stretched)
        if (s.outCount == outCount && s.tempo == tempo && s.pitch == pitch && s.rate == rate
            && s.original.lock() == original)
            if (auto audio = s.audio.lock())
                return audio;

    return nullptr;
}

void LoopAudioShare::keepStretched (const std::shared_ptr<tvl::Audio>& original, int outCount, double tempo,
                                    double pitch, double rate, const std::shared_ptr<tvl::Audio>& audio)
{
    const std::lock_guard<std::mutex> guard (lock);
    forgetExpired();
    stretched.push_back ({ original, audio, outCount, tempo, pitch, rate });
}
