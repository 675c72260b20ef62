#pragma once

#include "editor/TarvonixLoopsEditor.h"
#include "MessagePump.h"
#include "plugin/LoopFixtures.h"
#include "plugin/TestHome.h"
#include "tests/support/ProcessorTestAccess.h"

#include <memory>

namespace editortest
{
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
    explicit EditorFixture (bool acceptTerms = true) : home (acceptTerms)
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
        auto& record = ProcessorTestAccess::trackRecord (processor, track);
        record.type = loop != nullptr ? (loop->isMidi ? "midi" : "file") : "";
        record.loopBpm = 120.0;
        record.loopBeats = loop != nullptr ? loop->lengthBeats : 0.0;
        record.sliceCount = loop != nullptr ? (int) loop->sliceStarts.size() : 0;
        processor.getEngine().setTrackLoop (track, std::move (loop));

        for (int s = 0; s < tvl::numSlots; ++s)
            processor.getEngine().setPattern (track, s, pattern);

        processor.getUndoManager().clearUndoHistory();
        processor.sendChangeMessage();
        settle();
    }

    /** Delivers the change messages and the posted clicks. */
    void settle() { pumpMessages (15); }

    tvl::Pattern pattern (int track, int slot) const { return processor.getEngine().getPattern (track, slot); }
    int slot (int track) const { return processor.getEngine().activeSlot[track].load(); }
    juce::String undoName() { return processor.getUndoManager().getUndoDescription(); }

    TestHome home;
    TarvonixLoopsProcessor processor;
    std::unique_ptr<TarvonixLoopsEditor> editor;
};
} // namespace editortest
