// The analysis components as scene files describe them: every setting loads under its
// own name, the recording comes in as a text asset, and a bad recording file costs one
// error line without stopping the scene.
#include <fstream>

#include <gtest/gtest.h>

#include "SamplerWorld.h"
#include "audio/AudioEventListener.h"
#include "audio/AudioFileEventListener.h"
#include "audio/AudioRecorder.h"
#include "host/scene/SceneFile.h"
#include "audio/Components.h"

namespace {

// Takes scene text through parse, preload and build. Each EXPECT records a failure without leaving
// the function, so the explicit null return keeps a failed parse from being dereferenced; callers
// must ASSERT the result before using it.
std::unique_ptr<Scene> buildScene(const std::string& text) {
    registerAudioComponents();
    auto src = scenefile::parse(text, "audio_scene.json");
    EXPECT_TRUE(src) << src.error().message();
    if (!src) return nullptr;
    scenefile::preload(**src);
    auto scene = scenefile::build(**src);
    EXPECT_TRUE(scene) << scene.error().message();
    return scene ? std::move(scene.value()) : nullptr;
}

// Works in two stages: first the loaded fields are compared with the text while no engine exists,
// then the same scene runs for one frame to show what the two recordings turn into.
TEST(AudioSceneFile, EverySettingLoadsUnderItsName) {
    testsig::ScratchDir dir;
    AudioData rec(nullptr, 2.0f);
    rec.RecordBeat(0.5f, 0.25f);
    rec.RecordBeat(1.0f, 0.5f);
    const std::string good = dir.file("good.json"), bad = dir.file("bad.json");
    // Each stream is a temporary that closes at the end of its statement, so both files are
    // complete on disk before the scene text naming them is loaded.
    std::ofstream(good) << writeAudioData(rec);
    std::ofstream(bad) << "{\"clipLength\": -1}";
    // The raw string is closed and reopened around each path, which puts the scratch files into
    // the audioFiles list in the order good, bad; the index checks further down depend on that
    // order.
    const std::string text = R"({
      "name": "Audio",
      "objects": [
        { "name": "Silent", "components": [ { "component": "MixerGroup", "volume": 0 } ] },
        { "name": "Song", "components": [
            { "component": "AudioSource", "playOnCreate": false },
            { "component": "AudioSampler", "audioSources": ["Song"],
              "audioFiles": [")" + good + R"(", ")" + bad + R"("],
              "silentAudio": { "audioSources": ["Song"], "silentMixerGroup": "Silent", "useSilentAudio": true },
              "debug": true, "playOnAwake": false, "usingMic": true, "micVolumeThreshold": 0.25,
              "globalSensitivity": 2 },
            { "component": "AudioRecorder" } ] },
        { "name": "Live", "components": [
            { "component": "AudioEventListener", "audioIndex": 1, "preBeatOffset": 0.5,
              "frequencyRange": "Bass", "sampleBufferSize": 20, "beatThreshold": 1.5,
              "automaticThreshold": false, "beatLimiter": 0.2, "automaticLimiter": true, "debug": true,
              "onFrequencyChanged": { "minValue": 2, "maxValue": 3 } } ] },
        { "name": "Replay", "components": [
            { "component": "AudioFileEventListener", "audioIndex": 0, "preBeatOffset": 2,
              "frequencyRange": "UpperMidrange",
              "OnBeat": [ { "target": "Song", "component": "AudioSampler", "method": "Pause" } ] } ] }
      ]
    })";
    // Capturing starts before the scene is built, so the later count of exactly one error covers
    // loading as well as the first frame.
    LogCapture log;
    auto scene = buildScene(text);
    ASSERT_TRUE(scene);
    auto* s = scene->find("Song")->getComponent<AudioSampler>();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->audioSources.size(), 1u);
    ASSERT_EQ(s->audioFiles.size(), 2u);
    EXPECT_TRUE(s->audioFiles[0] && s->audioFiles[0]->ok);
    EXPECT_TRUE(s->silentAudio.useSilentAudio);
    EXPECT_TRUE(s->silentAudio.silentMixerGroup);
    EXPECT_TRUE(s->debug);
    EXPECT_FALSE(s->playOnAwake);
    EXPECT_TRUE(s->usingMic);
    EXPECT_EQ(s->micVolumeThreshold, 0.25f);
    EXPECT_EQ(s->globalSensitivity, 2.0f);
    EXPECT_TRUE(scene->find("Song")->getComponent<AudioRecorder>());

    auto* l = scene->find("Live")->getComponent<AudioEventListener>();
    ASSERT_TRUE(l);
    EXPECT_EQ(l->audioIndex, 1);
    EXPECT_EQ(l->preBeatOffset, 0.5f);
    EXPECT_EQ(l->frequencyRange, FrequencyRange::Bass);
    EXPECT_EQ(l->sampleBufferSize, 20);
    EXPECT_EQ(l->beatThreshold, 1.5f);
    EXPECT_FALSE(l->automaticThreshold);
    // Unlike 0.25, 0.5 or 1.5, 0.2 has no exact binary form, so this equality also needs the
    // loaded number to round to the same float as the literal.
    EXPECT_EQ(l->beatLimiter, 0.2f);
    EXPECT_TRUE(l->automaticLimiter);
    EXPECT_TRUE(l->debug);
    EXPECT_EQ(l->onFrequencyChanged.minValue, 2.0f);
    EXPECT_EQ(l->onFrequencyChanged.maxValue, 3.0f);

    auto* r = scene->find("Replay")->getComponent<AudioFileEventListener>();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->preBeatOffset, 2.0f);
    EXPECT_EQ(r->frequencyRange, FrequencyRange::UpperMidrange);
    EXPECT_EQ(r->OnBeat.size(), 1u);

    // Live: the bad recording is one error line naming its file; the good one is read.
    Engine engine;
    // The engine takes over the scene and leaves this pointer null, so lookups by name have to
    // come before this; s and r still point at components inside the moved scene.
    engine.setScene(std::move(scene));
    engine.frame(1.0 / 60, 0);
    EXPECT_EQ(log.count(LogLevel::Error), 1) << log.joined();
    // Column 16 is where the value starts: the brace is column 1, the quoted key fills 2 to 13,
    // then come the colon and a space.
    EXPECT_TRUE(log.contains("bad.json:1:16: clipLength must be a positive number of seconds, found -1"));
    // The bad file keeps its slot, so recording indices still match the audioFiles order: 0 holds
    // the two recorded beats, 1 an empty recording.
    ASSERT_EQ(s->audioDataCount(), 2);
    EXPECT_EQ(s->GetAudioData(0)->beats.size(), 2u);
    EXPECT_TRUE(s->GetAudioData(1)->beats.empty());
    EXPECT_TRUE(r->hasRecording());
}

// The text is valid JSON, so parsing must succeed and the unknown range name must be refused by
// the build step. The steps are called directly because buildScene would count that refusal as a
// test failure.
TEST(AudioSceneFile, WrongValuesAreLoadErrorsNamingTheField) {
    const char* text = R"({ "name": "Bad", "objects": [ { "name": "L", "components": [
        { "component": "AudioEventListener", "frequencyRange": "Treble" } ] } ] })";
    registerAudioComponents();
    auto src = scenefile::parse(text, "bad_scene.json");
    ASSERT_TRUE(src);
    auto scene = scenefile::build(**src);
    ASSERT_FALSE(scene);
    EXPECT_NE(scene.error().message().find("frequencyRange"), std::string::npos) << scene.error().message();
}

} // namespace
