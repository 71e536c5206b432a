// Ball launch: on every recorded beat a pooled "Ball" flies from one lane's spawn point
// to that lane's target in exactly the listener's lead time, arriving on the beat.
#pragma once

#include <vector>

#include "audio/AudioData.h"
#include "audio/AudioFileEventListener.h"
#include "host/core/Log.h"
#include "host/scene/Scene.h"

class BallLauncher : public Behaviour {
public:
    Ref<AudioFileEventListener> eventListener;
    std::vector<Ref<Transform>> spawnPoints;
    std::vector<Ref<Transform>> targets;

    void LaunchBall(const Beat& beat);

    void onEnable() override;
    void onDisable() override;

    int lane() const { return spawnIndex; }

    static void Describe(ComponentType<BallLauncher>& t) {
        t.field("eventListener", &BallLauncher::eventListener)
            .field("spawnPoints", &BallLauncher::spawnPoints)
            .field("targets", &BallLauncher::targets);
    }

private:
    int spawnIndex = 0;
    float lastVolume = 0;
    LogOnce m_errors;
};
