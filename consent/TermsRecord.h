#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

// The per-user record that the terms of use were accepted on this computer.
// Nothing is cached: every call opens the file, so another instance's
// acceptance is seen at the next test. All three: message thread; file access.

/** A fresh settings object for the record, read from disk as it is made. */
std::unique_ptr<juce::PropertiesFile> openTermsSettings();
/** True exactly when the file holds the current terms version; never writes it. */
bool isTermsAccepted();
/** Writes the current version and the local time of acceptance, saved at once. */
void storeTermsAccepted();

inline constexpr const char* termsVersion = "1.0";
