/*
 * Covers how acceptance of the terms is kept in a settings file under HOME. A test builds its
 * TestHome before touching the record, then either stores through storeTermsAccepted or plants a
 * file by hand, and reads the answer back with isTermsAccepted or as XML.
 */
#include "consent/TermsRecord.h"
#include "TestHome.h"

#include <gtest/gtest.h>

TEST (TermsRecord, AbsentUntilStoredAndThenSeenByEveryTest)
{
    TestHome home;
    EXPECT_FALSE (isTermsAccepted());
    EXPECT_FALSE (home.settingsFile().exists()) << "a test never writes the file";

    storeTermsAccepted();
    EXPECT_TRUE (home.settingsFile().existsAsFile());
    EXPECT_TRUE (isTermsAccepted());

    const auto xml = juce::parseXML (home.settingsFile());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PROPERTIES");
}

TEST (TermsRecord, OnlyTheExactVersionCounts)
{
    // The comparison is on text: 1.00 equals 1.0 as a number and still does not count, nor does a
    // trailing space.
    for (const char* version : { "1.00", "1.0 ", "2.0", "", "1" })
    {
        TestHome home;
        home.writeTermsVersion (version);
        EXPECT_FALSE (isTermsAccepted()) << "'" << version << "'";
    }

    TestHome home;
    home.writeTermsVersion ("1.0");
    EXPECT_TRUE (isTermsAccepted());
}

TEST (TermsRecord, BrokenFileReadsAsNotAccepted)
{
    TestHome home;
    home.settingsFile().getParentDirectory().createDirectory();
    // The text stops right after val=, so the XML has no complete version to read.
    home.settingsFile().replaceWithText ("<PROPERTIES><VALUE name=\"termsVersion\" val=");
    EXPECT_FALSE (isTermsAccepted());
}

TEST (TermsRecord, StoringTwiceKeepsOneVersionAndTheLaterTime)
{
    TestHome home;
    storeTermsAccepted();
    const auto first = openTermsSettings()->getValue ("termsAcceptedAt");
    // Without the pause both stores could fall in one millisecond and give equal times, failing
    // the inequality below.
    juce::Thread::sleep (5);
    storeTermsAccepted();

    const auto xml = juce::parseXML (home.settingsFile());
    ASSERT_NE (xml, nullptr);
    int versions = 0;
    for (auto* v : xml->getChildWithTagNameIterator ("VALUE"))
        versions += v->getStringAttribute ("name") == "termsVersion" ? 1 : 0;
    EXPECT_EQ (versions, 1);

    const auto second = openTermsSettings()->getValue ("termsAcceptedAt");
    EXPECT_NE (first, second);
    EXPECT_TRUE (juce::Time::fromISO8601 (second) >= juce::Time::fromISO8601 (first));
    EXPECT_TRUE (second.containsChar ('T'));
}
