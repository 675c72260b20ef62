/*
 * Keeps the acceptance in a per-user XML settings file; reading and writing share one set of
 * options and so meet at the same file, and a stored version counts as accepted when it equals the
 * current one exactly.
 */
#include "consent/TermsRecord.h"

std::unique_ptr<juce::PropertiesFile> openTermsSettings()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Tarvonix Zovad";
    options.folderName = "Tarvonix";
    options.filenameSuffix = ".settings";
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    return std::make_unique<juce::PropertiesFile> (options);
}

bool isTermsAccepted()
{
    const auto settings = openTermsSettings();
    return settings->getValue ("termsVersion") == termsVersion;
}

void storeTermsAccepted()
{
    const auto settings = openTermsSettings();
    settings->setValue ("termsVersion", termsVersion);
    settings->setValue ("termsAcceptedAt", juce::Time::getCurrentTime().toISO8601 (true));
    // Writes at once instead of waiting out the 3000 ms delay from the options.
    settings->saveIfNeeded();
}
