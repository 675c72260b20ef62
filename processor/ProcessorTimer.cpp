#include "processor/TarvonixLoopsProcessor.h"

#include "consent/TermsRecord.h"

void TarvonixLoopsProcessor::timerCallback()
{
    engine.releaseRetired();

    // An acceptance given in another instance unmutes this one.
    const auto now = juce::Time::getMillisecondCounter();

    if (! termsAccepted.load() && now - lastTermsCheckMs >= 2000)
    {
        lastTermsCheckMs = now;

        if (isTermsAccepted())
            termsAccepted.store (true);
    }
}
