// Orb drop: on every beat an orb from the pool falls from `spawnHeight` above one of the
// rings and reaches the ring's height `ballTravelTime` after the beat event.
#pragma once

#include <string>
#include <vector>

#include "audio/AudioData.h"
#include "host/core/Log.h"
#include "host/scene/Scene.h"

class BeatBasedGame : public Behaviour {
public:
    float ballTravelTime = 2;
    std::vector<std::string> spawnObjects; // pool name per ring
    std::vector<Ref<Transform>> rings;     // lanes, lowest index first
    float spawnHeight = 10;
    bool useAudioFile = true; // recorded beats instead of live detection

    void SpawnOrb(const Beat& beat);
    void StartGame();

    void onEnable() override;
    void onDisable() override;

    int lane() const { return spawnIndex; }

    static void Describe(ComponentType<BeatBasedGame>& t) {
        t.field("ballTravelTime", &BeatBasedGame::ballTravelTime)
            .field("spawnObjects", &BeatBasedGame::spawnObjects)
            .field("rings", &BeatBasedGame::rings)
            .field("spawnHeight", &BeatBasedGame::spawnHeight)
            .field("useAudioFile", &BeatBasedGame::useAudioFile)
            .method("StartGame", &BeatBasedGame::StartGame);
    }

private:
    enum class Source { None, Recorded, Live };
    int spawnIndex = 0;
    float lastVolume = 0;
    // The event subscribed at enable: the setting may change before disable.
    Source m_subscribed = Source::None;
    LogOnce m_errors;
};
