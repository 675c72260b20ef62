#pragma once

#include "editor/TarvonixLoopsEditor.h"
#include "MessagePump.h"
#include "plugin/TestHome.h"

#include <memory>

namespace editortest
{
// A silent loop at 120 BPM with evenly spaced slices.
inline std::shared_ptr<tvl::LoopData> audioLoop (double beats, int slices = 4)
{
    auto audio = std::make_shared<tvl::Audio>();
    audio->numSamples = (int) (beats * 0.5 * audio->sampleRate);
    audio->left.assign ((size_t) audio->numSamples, 0.0f);
    audio->right = audio->left;

    auto loop = std::make_shared<tvl::LoopData>();
    loop->original = audio;
    loop->bpm = 120.0;
    loop->lengthBeats = beats;

    for (int i = 0; i < slices; ++i)
        loop->sliceStarts.push_back (i * audio->numSamples / slices);

    return loop;
}

inline std::shared_ptr<tvl::LoopData> midiClip()
{
    auto loop = std::make_shared<tvl::LoopData>();
    loop->isMidi = true;
    loop->notes.push_back ({ 0.0, 1.0, 60, 100 });
    return loop;
}

inline tvl::Pattern patternWithSteps (std::initializer_list<int> on, int length = 16)
{
    tvl::Pattern p;
    p.length = length;
    int slice = 0;

    for (int s : on)
    {
        auto& step = p.steps[(size_t) s];
        step.on = true;
        step.slice = slice++ % 4;
        step.velocity = 60 + s;
    }

    return p;
}

/** A processor whose tracks are set by hand, and its editor. The processor's
    timer is stopped, so the first kit's background loads never land on top of
    what a test puts on the tracks (nor clear its undo history).
*/
struct EditorFixture
{
    EditorFixture()
    {
        processor.stopTimer();
        editor = std::make_unique<TarvonixLoopsEditor> (processor);
        settle();
    }

    ~EditorFixture()
    {
        editor.reset();
        settle();
    }

    /** An audio loop on the track, with this pattern in every slot. */
    void putLoop (int track, std::shared_ptr<tvl::LoopData> loop, const tvl::Pattern& pattern = {})
    {
        auto& record = processor.tracks[(size_t) track];
        record.type = loop != nullptr ? (loop->isMidi ? "midi" : "file") : "";
        record.loopBpm = 120.0;
        record.loopBeats = loop != nullptr ? loop->lengthBeats : 0.0;
        record.sliceCount = loop != nullptr ? (int) loop->sliceStarts.size() : 0;
        processor.engine.setTrackLoop (track, std::move (loop));

        for (int s = 0; s < tvl::numSlots; ++s)
            processor.engine.setPattern (track, s, pattern);

        processor.undoManager.clearUndoHistory();
        processor.sendChangeMessage();
        settle();
    }

    /** Delivers the change messages and the posted clicks. */
    void settle() { pumpMessages (15); }

    tvl::Pattern pattern (int track, int slot) const { return processor.engine.getPattern (track, slot); }
    int slot (int track) const { return processor.engine.activeSlot[track].load(); }
    juce::String undoName() const { return processor.undoManager.getUndoDescription(); }

    TestHome home { true };
    TarvonixLoopsProcessor processor;
    std::unique_ptr<TarvonixLoopsEditor> editor;
};
} // namespace editortest
