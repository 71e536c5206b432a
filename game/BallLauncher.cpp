/*
 * Turns each recorded beat into at most one launch while the component is enabled. The beat's
 * volume moves the lane, the lane picks a spawn point and a target, and the pool supplies the
 * ball. A missing lane entry, listener or ball ends that launch, and the next beat tries again.
 */
#include "game/BallLauncher.h"

#include "game/Ball.h"
#include "game/LaneWalk.h"
#include "game/ObjectPooler.h"

void BallLauncher::onEnable() { AudioFileEventListener::OnBeatRecognized.subscribe(this, &BallLauncher::LaunchBall); }

void BallLauncher::onDisable() {
    AudioFileEventListener::OnBeatRecognized.unsubscribe(this, &BallLauncher::LaunchBall);
}

void BallLauncher::LaunchBall(const Beat& beat) {
    // The lane moves even if the launch is then skipped. From lane 1 of 3 with last volume 0.2,
    // beats of 0.5 and 0.4 give lanes 2 and 1.
    walkLane(spawnIndex, lastVolume, beat.volume, static_cast<int>(spawnPoints.size()));
    const std::string where = "BallLauncher on \"" + transform().path() + "\": ";
    const size_t i = static_cast<size_t>(spawnIndex);
    if (i >= spawnPoints.size() || i >= targets.size() || !spawnPoints[i] || !targets[i]) {
        if (m_errors.first(this, 1))
            Log::error(where + "lane " + Log::num(spawnIndex) + " needs a spawn point and a target (spawnPoints: " +
                       Log::num(static_cast<int>(spawnPoints.size())) + ", targets: " +
                       Log::num(static_cast<int>(targets.size())) + "); that launch is skipped");
        return;
    }
    AudioFileEventListener* listener = eventListener.get();
    if (!listener) {
        if (m_errors.first(this, 2)) Log::error(where + "eventListener is not set; nothing is launched");
        return;
    }
    const float travelTime = listener->preBeatOffset;
    // The negated test also refuses NaN.
    if (!(travelTime > 0)) {
        if (m_errors.first(this, 3))
            Log::error(where + "the listener's preBeatOffset is " + Log::num(travelTime) +
                       "; a flight needs a time above 0, nothing is launched");
        return;
    }
    ObjectPooler* pool = ObjectPooler::instance.get();
    SceneObject* ball = pool ? pool->GetObject("Ball") : nullptr;
    if (!ball) return;
    // Position and activation come before the launch: the flight starts from where the ball is,
    // and LaunchBall does nothing on an inactive ball.
    ball->transform().setPosition(spawnPoints[i]->position());
    ball->setActive(true);
    if (Ball* b = ball->getComponent<Ball>()) b->LaunchBall(targets[i].get(), travelTime);
    else if (m_errors.first(this, 4)) Log::error(where + "the pool's \"Ball\" has no Ball component");
}

BS_COMPONENT(BallLauncher)
