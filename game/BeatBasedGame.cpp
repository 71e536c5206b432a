/*
 * Drops a pooled orb on a beat, taken from the recorded or the live listener. SpawnOrb steps the
 * lane by volume, places the orb above that lane's ring and gives it the speed that covers the
 * height in the travel time. useAudioFile is read at enable to choose the event and again in
 * StartGame to choose how the sampler plays.
 */
#include "game/BeatBasedGame.h"

#include "audio/AudioEventListener.h"
#include "audio/AudioFileEventListener.h"
#include "audio/AudioSampler.h"
#include "game/LaneWalk.h"
#include "game/ObjectPooler.h"
#include "game/Orb.h"
#include "host/core/Log.h"

void BeatBasedGame::onEnable() {
    if (useAudioFile) {
        AudioFileEventListener::OnBeatRecognized.subscribe(this, &BeatBasedGame::SpawnOrb);
        m_subscribed = Source::Recorded;
    } else {
        AudioEventListener::OnBeatRecognized.subscribe(this, &BeatBasedGame::SpawnOrb);
        m_subscribed = Source::Live;
    }
}

void BeatBasedGame::onDisable() {
    if (m_subscribed == Source::Recorded) AudioFileEventListener::OnBeatRecognized.unsubscribe(this, &BeatBasedGame::SpawnOrb);
    if (m_subscribed == Source::Live) AudioEventListener::OnBeatRecognized.unsubscribe(this, &BeatBasedGame::SpawnOrb);
    // Back to None, so another disable unsubscribes nothing.
    m_subscribed = Source::None;
}

void BeatBasedGame::SpawnOrb(const Beat& beat) {
    // Runs before the checks, so a skipped drop still moves the lane and records the volume.
    walkLane(spawnIndex, lastVolume, beat.volume, static_cast<int>(rings.size()));
    const std::string where = "BeatBasedGame on \"" + transform().path() + "\": ";
    if (!(ballTravelTime > 0)) {
        if (m_errors.first(this, 1))
            Log::error(where + "ballTravelTime is " + Log::num(ballTravelTime) + "; it must be above 0, no orb is dropped");
        return;
    }
    const size_t i = static_cast<size_t>(spawnIndex);
    // With no rings walkLane still gives lane 0, so this test also catches empty lists.
    if (i >= rings.size() || i >= spawnObjects.size()) {
        if (m_errors.first(this, 2))
            Log::error(where + "lane " + Log::num(spawnIndex) + " needs a ring and a spawn object (rings: " +
                       Log::num(static_cast<int>(rings.size())) + ", spawnObjects: " +
                       Log::num(static_cast<int>(spawnObjects.size())) + "); that drop is skipped");
        return;
    }
    Transform* ring = rings[i].get();
    if (!ring) {
        if (m_errors.first(this, 3)) Log::error(where + "ring " + Log::num(spawnIndex) + " is missing; that drop is skipped");
        return;
    }
    ObjectPooler* pool = ObjectPooler::instance.get();
    SceneObject* obj = pool ? pool->GetObject(spawnObjects[i]) : nullptr;
    if (!obj) return; // the pool gives none: nothing is dropped on this beat
    obj->transform().setPosition(ring->position() + Vec3::up() * spawnHeight);
    // The default height 10 over travel time 2 gives speed 5. It is set on every drop, so a reused
    // orb follows the current settings.
    if (Orb* orb = obj->getComponent<Orb>()) orb->speed = spawnHeight / ballTravelTime;
    else if (m_errors.first(this, 4))
        Log::error(where + "pool object \"" + spawnObjects[i] + "\" has no Orb; it will not fall");
    // Activated last, with position and speed already in place.
    obj->setActive(true);
}

void BeatBasedGame::StartGame() {
    AudioSampler* s = AudioSampler::instance.get();
    if (!s) {
        Log::error("BeatBasedGame.StartGame: the scene has no AudioSampler");
        return;
    }
    // Live play passes the fall time to the sampler as its pre-beat offset.
    if (useAudioFile) s->Play();
    else s->PlayWithPreBeatOffset(ballTravelTime);
}

BS_COMPONENT(BeatBasedGame)
