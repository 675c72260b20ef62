#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

// The per-user record that the terms of use were accepted on this computer.
// Nothing is cached: every call opens the file, so another instance's
// acceptance is seen at the next test.
std::unique_ptr<juce::PropertiesFile> openTermsSettings();
bool isTermsAccepted();
void storeTermsAccepted();

inline constexpr const char* termsVersion = "1.0";
