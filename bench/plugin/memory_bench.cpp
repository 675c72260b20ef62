// Resident memory as a user grows it, figures only: it never fails. Prints, from the
// process's own VmRSS and VmHWM, the peak of each built-in kit played at 120 BPM in a
// fresh process, the resident size over 50 kit switches (five rounds of all ten), and
// the peak of a host's save and restore: into the same instance, and into a fresh one
// as when a host opens a session. Point TARVONIX_LOOPS_LIBRARY at the full library
// (scripts/install-library.sh makes one) for the figures that matter.
#include "processor/TarvonixLoopsProcessor.h"
#include "tests/support/ProcessorTestAccess.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace
{
struct Memory
{
    double residentMb = 0.0, peakMb = 0.0;
};

// Linux only, like the benchmark.
Memory readMemory()
{
    Memory m;
    std::ifstream status ("/proc/self/status");
    std::string line;

    while (std::getline (status, line))
    {
        if (line.rfind ("VmRSS:", 0) == 0)
            m.residentMb = std::atof (line.c_str() + 6) / 1024.0;
        else if (line.rfind ("VmHWM:", 0) == 0)
            m.peakMb = std::atof (line.c_str() + 6) / 1024.0;
    }

    return m;
}

// Starts a new peak from the resident size now.
void resetPeak()
{
    std::ofstream ("/proc/self/clear_refs") << "5";
}

// Plays blocks paced about as a device would and ticks the timer, until no load, job,
// re-stretch or retired loop is left and the state has stayed so for a while.
void settle (TarvonixLoopsProcessor& processor)
{
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    int quiet = 0;

    for (int tick = 0; tick < 3000 && quiet < 40; ++tick)
    {
        processor.processBlock (buffer, midi);

        if (tick % 3 == 0)
            processor.timerCallback();

        bool busy = processor.isAnyTrackLoading() || ProcessorTestAccess::loadJobs (processor) > 0
            || ! processor.getEngine().retired.empty();

        busy = busy || ProcessorTestAccess::anyRestretchPending (processor);

        quiet = busy ? 0 : quiet + 1;
        juce::Thread::sleep (10);
    }
}

void prepare (TarvonixLoopsProcessor& processor)
{
    processor.prepareToPlay (48000.0, 512);
    processor.setParameterValue ("play", 1.0f);
}

void loadKitAt120 (TarvonixLoopsProcessor& processor, int kit)
{
    processor.loadKit (kit);
    processor.setParameterValue ("bpm", 120.0f);
    settle (processor);
}

// Child: one kit at 120 BPM in a fresh process, then a save and restore into the same
// instance. Prints "kitPeak kitResident restorePeak restoreResident".
int runKit (int kit)
{
    TarvonixLoopsProcessor processor;
    prepare (processor);
    loadKitAt120 (processor, kit);
    const auto loaded = readMemory();

    juce::MemoryBlock state;
    processor.getStateInformation (state);
    resetPeak();
    processor.setStateInformation (state.getData(), (int) state.getSize());
    settle (processor);
    const auto restored = readMemory();

    std::printf ("%.1f %.1f %.1f %.1f\n", loaded.peakMb, loaded.residentMb, restored.peakMb, restored.residentMb);
    return 0;
}

// Child: a fresh instance given a saved state at once, as a host opening a session.
int runOpen (const char* path)
{
    juce::MemoryBlock state;

    if (! juce::File (path).loadFileAsData (state))
        return 1;

    TarvonixLoopsProcessor processor;
    prepare (processor);
    processor.setStateInformation (state.getData(), (int) state.getSize());
    settle (processor);
    const auto m = readMemory();
    std::printf ("%.1f %.1f\n", m.peakMb, m.residentMb);
    return 0;
}

// Child: writes kit's song at 120 BPM as a host would save it.
int runSave (int kit, const char* path)
{
    TarvonixLoopsProcessor processor;
    prepare (processor);
    loadKitAt120 (processor, kit);
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return juce::File (path).replaceWithData (state.getData(), state.getSize()) ? 0 : 1;
}

int runSwitches()
{
    TarvonixLoopsProcessor processor;
    prepare (processor);
    settle (processor);
    std::printf ("%-34s %8.1f MB (peak %.1f)\n", "after kit 0 at start", readMemory().residentMb, readMemory().peakMb);

    double afterFirstRound = 0.0;

    for (int round = 0; round < 5; ++round)
    {
        for (int kit = 0; kit < TarvonixLoopsProcessor::numKits; ++kit)
        {
            processor.loadKit (kit);
            settle (processor);
        }

        const auto m = readMemory();

        if (round == 0)
            afterFirstRound = m.residentMb;

        char label[64];
        std::snprintf (label, sizeof (label), "after %d switches", (round + 1) * TarvonixLoopsProcessor::numKits);
        std::printf ("%-34s %8.1f MB (peak %.1f)\n", label, m.residentMb, m.peakMb);

        if (round == 4)
            std::printf ("%-34s %8.2f x (goal <= 1.2 x, and <= 160 MB)\n", "50 switches / first round",
                         afterFirstRound > 0.0 ? m.residentMb / afterFirstRound : 0.0);
    }

    return 0;
}

std::string runChild (const std::string& self, const std::string& arguments)
{
    std::string out;

    if (FILE* pipe = popen ((self + " " + arguments).c_str(), "r"))
    {
        char buffer[256];

        while (std::fgets (buffer, sizeof (buffer), pipe) != nullptr)
            out += buffer;

        pclose (pipe);
    }

    return out;
}
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;

    if (argc >= 3 && std::strcmp (argv[1], "kit") == 0)
        return runKit (std::atoi (argv[2]));

    if (argc >= 3 && std::strcmp (argv[1], "open") == 0)
        return runOpen (argv[2]);

    if (argc >= 4 && std::strcmp (argv[1], "save") == 0)
        return runSave (std::atoi (argv[2]), argv[3]);

    if (argc >= 2 && std::strcmp (argv[1], "switches") == 0)
        return runSwitches();

    const char* library = std::getenv ("TARVONIX_LOOPS_LIBRARY");
    std::printf ("library: %s\n", library != nullptr ? library : "(built-in loops only)");

    if (std::ifstream loadavg ("/proc/loadavg"); loadavg)
    {
        std::string line;
        std::getline (loadavg, line);
        std::printf ("load average: %s\n", line.c_str());
    }

    const std::string self =
        juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName().toStdString();
    const auto stateFile = juce::File::createTempFile ("state");

    std::printf (
        "\nper kit, at 120 BPM, each in a fresh process (MB; goals: peak <= 120, restore peak <= 1.3 x kit)\n");
    std::printf ("%-5s %10s %10s %14s %10s %14s %10s\n", "kit", "peak", "resident", "restore peak", "ratio",
                 "open peak", "ratio");

    for (int kit = 0; kit < TarvonixLoopsProcessor::numKits; ++kit)
    {
        double kitPeak = 0, kitResident = 0, restorePeak = 0, restoreResident = 0, openPeak = 0, openResident = 0;
        std::sscanf (runChild (self, "kit " + std::to_string (kit)).c_str(), "%lf %lf %lf %lf", &kitPeak, &kitResident,
                     &restorePeak, &restoreResident);
        runChild (self, "save " + std::to_string (kit) + " " + stateFile.getFullPathName().toStdString());
        std::sscanf (runChild (self, "open " + stateFile.getFullPathName().toStdString()).c_str(), "%lf %lf", &openPeak,
                     &openResident);

        std::printf ("%-5d %10.1f %10.1f %14.1f %10.2f %14.1f %10.2f\n", kit, kitPeak, kitResident, restorePeak,
                     kitPeak > 0 ? restorePeak / kitPeak : 0.0, openPeak, kitPeak > 0 ? openPeak / kitPeak : 0.0);
    }

    stateFile.deleteFile();

    std::printf ("\nkit switches, one process\n");
    std::fflush (stdout);
    std::printf ("%s", runChild (self, "switches").c_str());
    return 0;
}
