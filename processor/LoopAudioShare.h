#pragma once

#include "engine/Audio.h"

#include <juce_core/juce_core.h>

#include <map>
#include <memory>
#include <mutex>
#include <vector>

/** The decoded and stretched audio that loops still alive hold, found again by what
    it was made from. A load of a source some track already holds (a restored song,
    a kit that shares a loop with the last one) takes the same buffers instead of a
    second copy beside them: audio never changes once made, so sharing it changes
    nothing that plays. Holds no audio itself, only weak references.

    Loader threads and the message thread; each call holds its own lock briefly and
    never while decoding or stretching.
*/
class LoopAudioShare final
{
public:
    /** The decoded audio last kept under this key while any loop still holds it, or null. */
    std::shared_ptr<tvl::Audio> findDecoded (const juce::String& key);

    /** Keeps audio under key; returns the audio to use, which is one an equal load kept
        meanwhile, so that two loads of one source made at once still end up shared. */
    std::shared_ptr<tvl::Audio> keepDecoded (const juce::String& key, std::shared_ptr<tvl::Audio> audio);

    /** The stretched copy of original made for exactly this length, tempo, pitch and
        rate while any loop still holds it, or null. */
    std::shared_ptr<tvl::Audio> findStretched (const std::shared_ptr<tvl::Audio>& original, int outCount, double tempo,
                                               double pitch, double rate);

    void keepStretched (const std::shared_ptr<tvl::Audio>& original, int outCount, double tempo, double pitch,
                        double rate, const std::shared_ptr<tvl::Audio>& stretched);

private:
    struct Stretched
    {
        std::weak_ptr<tvl::Audio> original, audio;
        int outCount = 0;
        double tempo = 0.0, pitch = 0.0, rate = 0.0;
    };

    // Called with the lock held.
    void forgetExpired();

    std::mutex lock;
    std::map<juce::String, std::weak_ptr<tvl::Audio>> decoded;
    std::vector<Stretched> stretched;
};
