// Saves the song through the VST3 interface of the built bundle and restores it
// into a second instance, as a host does with a project.
#include "HostSupport.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

namespace
{
struct StateHome : hostsupport::TempHome
{
    StateHome() : hostsupport::TempHome (false) {}
};

std::unique_ptr<juce::AudioPluginInstance> instance()
{
    auto plugin = hostsupport::loadPlugin();

    if (plugin != nullptr)
        plugin->prepareToPlay (48000.0, 512);

    return plugin;
}

juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& p, const juce::String& name)
{
    for (auto* param : p.getParameters())
        if (param->getName (100) == name)
            return param;

    return nullptr;
}

// Lets parameter changes reach the plug-in the way a host delivers them.
void runBlocks (juce::AudioPluginInstance& p, int blocks)
{
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;

    for (int i = 0; i < blocks; ++i)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        buffer.clear();
        p.processBlock (buffer, midi);
    }
}

// The plug-in's own chunk inside what the framework's VST3 host stores.
juce::MemoryBlock componentChunk (juce::AudioPluginInstance& p)
{
    juce::MemoryBlock state;
    p.getStateInformation (state);
    juce::MemoryBlock component;

    if (auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize()))
        if (auto* e = xml->getChildByName ("IComponent"))
            component.fromBase64Encoding (e->getAllSubText());

    return component;
}

juce::String songText (const juce::MemoryBlock& chunk)
{
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize()))
        return xml->toString (juce::XmlElement::TextFormat().singleLine());

    return {};
}

// A song saved while the kit's loops still load marks those tracks fresh (their
// patterns are built when the loop lands), so a round trip compares settled songs.
void runUntilLoaded (juce::AudioPluginInstance& p)
{
    for (int i = 0; i < 2000 && songText (componentChunk (p)).contains ("fresh=\"1\""); ++i)
        runBlocks (p, 1);
}
} // namespace

TEST (Vst3HostState, SecondInstanceRestoresTheSavedSong)
{
    StateHome home;
    auto first = instance();
    ASSERT_NE (first, nullptr);

    auto* volume = parameterNamed (*first, "T2 Volume");
    auto* swing = parameterNamed (*first, "Swing");
    ASSERT_NE (volume, nullptr);
    ASSERT_NE (swing, nullptr);
    volume->setValueNotifyingHost (0.3f);
    swing->setValueNotifyingHost (0.4f);
    runBlocks (*first, 4);
    runUntilLoaded (*first);

    const auto saved = componentChunk (*first);
    ASSERT_GT (saved.getSize(), 9u);
    EXPECT_EQ (juce::String (static_cast<const char*> (saved.getData()), 4), "VC2!");
    const auto song = songText (saved);
    EXPECT_TRUE (song.contains ("<TarvonixLoops version=\"1\" kit=\"0\"")) << song.substring (0, 200);
    const auto swingValue = song.fromFirstOccurrenceOf ("id=\"swing\" value=\"", false, false).getDoubleValue();
    EXPECT_NEAR (swingValue, 0.4, 1.0e-6);

    juce::MemoryBlock whole;
    first->getStateInformation (whole);

    auto second = instance();
    ASSERT_NE (second, nullptr);
    second->setStateInformation (whole.getData(), (int) whole.getSize());
    runBlocks (*second, 4);
    runUntilLoaded (*second);

    EXPECT_EQ (songText (componentChunk (*second)), song);
    // The plug-in snaps the volume to its 0.1 dB grid.
    EXPECT_NEAR (parameterNamed (*second, "T2 Volume")->getValue(), 0.3f, 1.0e-3f);
    EXPECT_NEAR (parameterNamed (*second, "Swing")->getValue(), 0.4f, 1.0e-6f);
    EXPECT_EQ (second->getCurrentProgram(), 0);

    first->releaseResources();
    second->releaseResources();
}

TEST (Vst3HostState, KitOutsideTheListDoesNotReplaceTheSong)
{
    StateHome home;
    auto plugin = instance();
    ASSERT_NE (plugin, nullptr);

    juce::MemoryBlock whole;
    plugin->getStateInformation (whole);
    auto wrapper = juce::AudioProcessor::getXmlFromBinary (whole.getData(), (int) whole.getSize());
    ASSERT_NE (wrapper, nullptr);
    auto* component = wrapper->getChildByName ("IComponent");
    ASSERT_NE (component, nullptr);

    // The song with kit 12, followed by the framework's own trailer, unchanged.
    juce::MemoryBlock chunk;
    chunk.fromBase64Encoding (component->getAllSubText());
    const auto songBytes =
        9 + (size_t) juce::ByteOrder::littleEndianInt (static_cast<const char*> (chunk.getData()) + 4);
    auto song = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
    ASSERT_NE (song, nullptr);
    song->setAttribute ("kit", 12);
    song->setAttribute ("selected", 3);

    juce::MemoryBlock crafted;
    juce::AudioProcessor::copyXmlToBinary (*song, crafted);
    crafted.append (static_cast<const char*> (chunk.getData()) + songBytes, chunk.getSize() - songBytes);
    component->deleteAllTextElements();
    component->addTextElement (crafted.toBase64Encoding());
    juce::MemoryBlock restored;
    juce::AudioProcessor::copyXmlToBinary (*wrapper, restored);

    auto second = instance();
    ASSERT_NE (second, nullptr);
    second->setStateInformation (restored.getData(), (int) restored.getSize());
    runBlocks (*second, 8);

    // Kit 9 would have set the tempo to 80 and loaded other loops.
    EXPECT_EQ (second->getCurrentProgram(), 0);
    const auto text = songText (componentChunk (*second));
    EXPECT_TRUE (text.contains ("kit=\"0\" selected=\"3\"")) << text.substring (0, 120);
    EXPECT_TRUE (text.contains ("<PARAM id=\"bpm\" value=\"100.0\"/>"));
    EXPECT_TRUE (text.contains ("ref=\"pop_drums_A\""));
    second->releaseResources();
}

namespace
{
// Every value the host sees, by name, for the plug-in's own parameters.
std::map<juce::String, float> hostValues (juce::AudioPluginInstance& p)
{
    std::map<juce::String, float> values;

    for (auto* param : p.getParameters())
    {
        const auto name = param->getName (100);

        if (name.startsWith ("T") || name == "Swing" || name == "Tempo (standalone)")
            values[name] = param->getValue();
    }

    return values;
}

// The parameter values a saved song holds, by id.
std::map<juce::String, double> songValues (const juce::MemoryBlock& chunk)
{
    std::map<juce::String, double> values;

    if (auto xml = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize()))
        if (auto* params = xml->getChildByName ("PARAMS"))
            for (auto* param : params->getChildIterator())
                values[param->getStringAttribute ("id")] = param->getDoubleAttribute ("value");

    return values;
}

void setNamed (juce::AudioPluginInstance& p, const juce::String& name, float value)
{
    auto* param = parameterNamed (p, name);
    ASSERT_NE (param, nullptr) << name;
    param->setValue (value);
}
} // namespace

// A host that reopens a session sets the program it remembers (from its own
// thread), then the values it saved, then the chunk: what plays and what the host
// reads back is the chunk's mix, not the program's.
TEST (Vst3HostState, ReopeningKeepsTheUsersMixWhateverTheOrder)
{
    StateHome home;
    auto first = instance();
    ASSERT_NE (first, nullptr);

    first->setCurrentProgram (2);
    runBlocks (*first, 20);
    setNamed (*first, "T1 Volume", 0.5f);
    setNamed (*first, "T1 Filter", 0.3f);
    setNamed (*first, "T2 Mute", 0.0f);
    setNamed (*first, "T3 Mute", 1.0f);
    runBlocks (*first, 20);

    const auto savedValues = hostValues (*first);
    juce::MemoryBlock whole;
    first->getStateInformation (whole);
    const auto savedSong = songValues (componentChunk (*first));
    ASSERT_NEAR (savedSong.at ("t1_filter"), -0.4, 1.0e-6);
    ASSERT_EQ (savedSong.at ("t2_mute"), 0.0);
    ASSERT_EQ (savedSong.at ("t3_mute"), 1.0);

    auto second = instance();
    ASSERT_NE (second, nullptr);
    second->setCurrentProgram (2);

    for (const auto& [name, value] : savedValues)
        setNamed (*second, name, value);

    second->setStateInformation (whole.getData(), (int) whole.getSize());
    runBlocks (*second, 60);

    const auto restoredSong = songValues (componentChunk (*second));

    for (const auto& [id, value] : savedSong)
        EXPECT_NEAR (restoredSong.at (id), value, 1.0e-4) << id;

    // The plug-in snaps the volume to its 0.1 dB grid.
    for (const auto& [name, value] : hostValues (*second))
        EXPECT_NEAR (value, savedValues.at (name), 1.0e-3f) << name;

    first->releaseResources();
    second->releaseResources();
}

// Automation and scripts send a program and values together: the values stay.
TEST (Vst3HostState, ValuesSetRightAfterAProgramChangeStay)
{
    StateHome home;
    auto plugin = instance();
    ASSERT_NE (plugin, nullptr);
    runBlocks (*plugin, 4);

    plugin->setCurrentProgram (2);
    setNamed (*plugin, "T1 Volume", 0.5f);
    setNamed (*plugin, "T1 Pan", 0.25f);
    setNamed (*plugin, "T1 Filter", 0.3f);
    setNamed (*plugin, "T3 Mute", 1.0f);
    runBlocks (*plugin, 60);

    const auto song = songValues (componentChunk (*plugin));
    EXPECT_NEAR (song.at ("t1_pan"), -0.5, 1.0e-4);
    EXPECT_NEAR (song.at ("t1_filter"), -0.4, 1.0e-4);
    EXPECT_EQ (song.at ("t3_mute"), 1.0);
    // What the kit sets and the host did not touch is the kit's.
    EXPECT_EQ (song.at ("t2_mute"), 1.0);
    EXPECT_NEAR (song.at ("bpm"), 90.0, 1.0e-4);

    EXPECT_NEAR (parameterNamed (*plugin, "T1 Volume")->getValue(), 0.5f, 1.0e-3f);
    EXPECT_NEAR (parameterNamed (*plugin, "T1 Pan")->getValue(), 0.25f, 1.0e-4f);
    EXPECT_NEAR (parameterNamed (*plugin, "T3 Mute")->getValue(), 1.0f, 1.0e-4f);
    EXPECT_EQ (plugin->getCurrentProgram(), 2);
    plugin->releaseResources();
}

// A headless export: the host restores a session and bounces offline at once from
// its own thread, never running its message loop. The plug-in's own message thread
// puts the song in place, so the very first block already plays it.
TEST (Vst3HostState, AnOfflineBounceRightAfterARestoreSoundsFromItsFirstBlock)
{
    hostsupport::TempHome home (true);
    auto first = instance();
    ASSERT_NE (first, nullptr);
    setNamed (*first, "Play (internal)", 1.0f);
    runBlocks (*first, 4);
    runUntilLoaded (*first);

    juce::MemoryBlock whole;
    first->getStateInformation (whole);

    auto second = instance();
    ASSERT_NE (second, nullptr);
    second->setNonRealtime (true);
    second->setStateInformation (whole.getData(), (int) whole.getSize());

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    second->processBlock (buffer, midi);
    EXPECT_GT (buffer.getMagnitude (0, 512), 1.0e-4f);

    first->releaseResources();
    second->releaseResources();
}
