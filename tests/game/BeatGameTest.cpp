// The beat games: lanes walked by loudness, orbs falling on the sampler clock, rings
// scoring on their key, balls flying to targets that flash.
#include "audio/AudioEventListener.h"
#include "audio/AudioFileEventListener.h"
#include "audio/AudioSampler.h"
#include "game/Ball.h"
#include "game/BallLauncher.h"
#include "game/BeatBasedGame.h"
#include "game/CubeTarget.h"
#include "game/Orb.h"
#include "game/Ring.h"
#include "host/input/Input.h"
#include "host/physics/BoxCollider.h"
#include "host/physics/RigidBody.h"
#include "host/physics/SphereCollider.h"
#include "tests/game/GameFixture.h"

namespace {
// Only the volume is filled in, because the lanes are chosen by comparing one beat's volume with
// the last.
Beat beat(float volume) {
    Beat b;
    b.volume = volume;
    return b;
}
} // namespace

// Shared set-up for the beat games. Beats are raised by hand on the listeners' static events, so
// no audio has to play, and audioFrames() stands in for the sampler's clock. Since those events
// are shared by the whole process, a game that is finished with should be switched off before more
// beats are raised.
class BeatGameTest : public GameTest {
protected:
    // Rings along X at height 0, one unit apart.
    BeatBasedGame* game(int rings, int spawnObjects) {
        // The game listens from the moment it is added, so tests can raise beats without running a
        // frame first. The lists are filled right after, before any beat arrives. Passing fewer
        // spawn objects than rings leaves the upper lanes without one.
        auto* g = scene->createObject("Game")->addComponent<BeatBasedGame>();
        // Ring i stands at x = 3 * i, so the x of a dropped orb tells its lane: 6 means lane 2.
        for (int i = 0; i < rings; ++i) g->rings.push_back(&scene->createObject("Ring" + std::to_string(i), Vec3{float(i) * 3, 0, 0}, Quat{})->transform());
        for (int i = 0; i < spawnObjects; ++i) g->spawnObjects.push_back("Orb");
        return g;
    }
    SceneObject* orbTemplate() {
        return makeTemplate("OrbT", [](SceneObject* t) {
            t->addComponent<SphereCollider>()->radius = 0.2f;
            // Kinematic, so gravity leaves the orb alone and its height depends only on the
            // sampler's updates.
            t->addComponent<RigidBody>()->isKinematic = true;
            t->addComponent<Orb>();
        });
    }
    // One frame of the sampler's clock: raises its update event, then runs the frame.
    void audioFrames(int n, float dt = 0.02f) {
        for (int i = 0; i < n; ++i) {
            // The event gets the time at which the step begins: 0, then 0.02, and so on.
            AudioSampler::AudioUpdate.raise(m_audioTime, dt);
            m_audioTime += dt;
            frames(1, dt);
        }
    }
    // Kept between calls, so a second audioFrames() goes on where the first stopped.
    float m_audioTime = 0;
};

// One walk: lanes[i] is the lane expected right after the beat with volumes[i]. The walk starts at
// lane 0, and a first beat counts as louder than silence.
struct LaneCase {
    const char* what;
    int rings;
    std::vector<float> volumes;
    std::vector<int> lanes;
};

// A louder beat climbs one lane; an equal or quieter one falls one, and both ends hold. With 0.2,
// 0.5, 0.5, 0.1 the lane goes 1, 2, then back to 1 because equal is not louder, then 0. No pool is
// loaded, so only the walk is tested.
TEST_F(BeatGameTest, LanesClimbOnLouderBeatsAndFallOtherwise) {
    const LaneCase cases[] = {
        {"equal steps down", 4, {0.2f, 0.5f, 0.5f, 0.1f}, {1, 2, 1, 0}},
        {"top holds while rising", 3, {0.1f, 0.2f, 0.3f, 0.4f, 0.5f}, {1, 2, 2, 2, 2}},
        {"bottom holds while falling", 3, {0.5f, 0.4f, 0.3f}, {1, 0, 0}},
        {"one ring", 1, {0.3f, 0.6f, 0.1f}, {0, 0, 0}},
    };
    for (const LaneCase& c : cases) {
        BeatBasedGame* g = game(c.rings, c.rings);
        std::vector<int> got;
        for (float v : c.volumes) {
            AudioFileEventListener::OnBeatRecognized.raise(beat(v));
            got.push_back(g->lane());
        }
        EXPECT_EQ(got, c.lanes) << c.what;
        // Switched off so that it does not react to the beats of the next case.
        g->object().setActive(false);
    }
}

TEST_F(BeatGameTest, LauncherWalksItsSpawnPointsTheSameWay) {
    auto* l = scene->createObject("Launcher")->addComponent<BallLauncher>();
    for (int i = 0; i < 4; ++i) {
        l->spawnPoints.push_back(&scene->createObject("S")->transform());
        l->targets.push_back(&scene->createObject("T")->transform());
    }
    LogCapture cap; // no listener set: one error, the walk still goes on
    std::vector<int> got;
    for (float v : {0.2f, 0.5f, 0.5f, 0.1f}) {
        // Each of the four beats fails for lack of a listener, yet the lane is advanced first and
        // the problem is logged only once.
        AudioFileEventListener::OnBeatRecognized.raise(beat(v));
        got.push_back(l->lane());
    }
    EXPECT_EQ(got, (std::vector<int>{1, 2, 1, 0}));
    EXPECT_EQ(cap.count(LogLevel::Error), 1);
}

TEST_F(BeatGameTest, OrbFallsAtSpawnHeightOverTravelTimeAndLeavesBelowMinusTwo) {
    ObjectPooler* p = pooler({group("Orb", orbTemplate(), 2)});
    loadPool(p);
    game(1, 1);
    AudioFileEventListener::OnBeatRecognized.raise(beat(1));
    SceneObject* orb = nullptr;
    // The pool keeps a group's objects under its first child; the one that is active is the orb
    // just dropped.
    for (Transform* c : p->transform().child(0)->children())
        if (c->object().isActive()) orb = &c->object();
    ASSERT_NE(orb, nullptr);
    // Speed is the spawn height over the travel time: 10 units in 2 seconds.
    EXPECT_FLOAT_EQ(orb->getComponent<Orb>()->speed, 5.0f);
    EXPECT_NEAR(orb->transform().position().y, 10.0f, 1e-5f);
    // 100 updates of 0.02 s at speed 5 cover 10 units, from the spawn height down to the ring at
    // 0.
    audioFrames(100); // 2 s of sampler clock
    EXPECT_NEAR(orb->transform().position().y, 0.0f, 1e-3f);
    // Paused sampler: no updates, the orb hangs in the air.
    frames(30);
    // Those frames ran without an AudioUpdate. An orb that fell by frame time would have dropped 3
    // units here.
    EXPECT_NEAR(orb->transform().position().y, 0.0f, 1e-3f);
    audioFrames(19); // 0.38 s more: height -1.9
    // The limit is tested from both sides: -1.9 is still in play, and two more updates of 0.1
    // units reach -2.1.
    EXPECT_TRUE(orb->isActive());
    audioFrames(2); // 0.42 s: below -2
    EXPECT_FALSE(orb->isActive()); // back in the pool
}

// Orbs join the update event when they are activated and leave it when they return to the pool,
// and here both happen while that event is being raised. The event is raised directly with no
// frames run, so every movement comes from it.
TEST_F(BeatGameTest, OrbsSubscribeAndLeaveDuringTheUpdateRaiseSafely) {
    ObjectPooler* p = pooler({group("Orb", orbTemplate(), 3)});
    loadPool(p);
    BeatBasedGame* g = game(1, 1);
    g->spawnHeight = 0.01f;
    g->ballTravelTime = 0.001f; // 10 units/s: below -2 within a few updates
    // A beat raised from inside the sampler's update, as the listeners do.
    int beats = 0;
    AudioSampler::AudioUpdate.subscribe(&beats, [&](float, float) {
        // Only the first two updates raise a beat, with volumes 1 and 2 since beats has already
        // been incremented when it is read.
        if (beats++ < 2) AudioFileEventListener::OnBeatRecognized.raise(beat(float(beats)));
    });
    AudioSampler::AudioUpdate.raise(0, 0.02f);
    // The orb activated inside the raise joins from the next raise on: not moved yet.
    std::vector<SceneObject*> active;
    for (Transform* c : p->transform().child(0)->children())
        if (c->object().isActive()) active.push_back(&c->object());
    ASSERT_EQ(active.size(), 1u);
    EXPECT_NEAR(active[0]->transform().position().y, 0.01f, 1e-6f);
    // The first orb now falls 10 * 0.02 = 0.2 units to -0.19, below zero but still above the
    // limit, so it stays active.
    AudioSampler::AudioUpdate.raise(0.02f, 0.02f); // second beat joins, first falls
    EXPECT_LT(active[0]->transform().position().y, 0.0f);
    // These steps are 2 units each: the first orb leaves on the first one, at -2.19. The second is
    // then at -1.99 and leaves on the next, so the list of subscribers shrinks during two separate
    // raises.
    for (int i = 0; i < 20; ++i) AudioSampler::AudioUpdate.raise(0.04f + i * 0.02f, 0.2f);
    for (Transform* c : p->transform().child(0)->children()) EXPECT_FALSE(c->object().isActive());
    // The handler refers to a local counter and the event outlives the test, so it has to be
    // removed before returning.
    AudioSampler::AudioUpdate.unsubscribe(&beats);
}

TEST_F(BeatGameTest, DisableRemovesTheHandlerFromTheEventSubscribedAtEnable) {
    BeatBasedGame* g = game(1, 1);
    EXPECT_TRUE(AudioFileEventListener::OnBeatRecognized.isSubscribed(g, &BeatBasedGame::SpawnOrb));
    // The flag changes while the game is still subscribed to the file event. Disabling must remove
    // the handler from there, not from the event the flag now points to.
    g->useAudioFile = false;
    g->setEnabled(false);
    EXPECT_FALSE(AudioFileEventListener::OnBeatRecognized.isSubscribed(g, &BeatBasedGame::SpawnOrb));
    EXPECT_FALSE(AudioEventListener::OnBeatRecognized.isSubscribed(g, &BeatBasedGame::SpawnOrb));
    g->setEnabled(true);
    // Enabling reads the flag anew, so this time the game joins the other listener's event.
    EXPECT_TRUE(AudioEventListener::OnBeatRecognized.isSubscribed(g, &BeatBasedGame::SpawnOrb));
    g->setEnabled(false);
    EXPECT_FALSE(AudioEventListener::OnBeatRecognized.isSubscribed(g, &BeatBasedGame::SpawnOrb));
}

TEST_F(BeatGameTest, ShortListsAndBadTravelTimeAreOneErrorAndNoDrop) {
    ObjectPooler* p = pooler({group("Orb", orbTemplate(), 2)});
    loadPool(p);
    {
        BeatBasedGame* g = game(3, 1); // lanes 1 and 2 have no spawn object
        // Each block has its own capture, so one block's error cannot hide or add to the other's.
        LogCapture cap;
        // The rising volumes lead to lanes 1, 2 and 2, none of which has a spawn object: three
        // failed drops, one logged error, and the lane still moves.
        for (float v : {0.1f, 0.2f, 0.3f}) AudioFileEventListener::OnBeatRecognized.raise(beat(v));
        EXPECT_EQ(cap.count(LogLevel::Error), 1);
        EXPECT_EQ(g->lane(), 2);
        g->object().setActive(false);
    }
    {
        BeatBasedGame* g = game(1, 1);
        // The speed is the height divided by this time, so zero gives no usable speed and the drop
        // is refused.
        g->ballTravelTime = 0;
        LogCapture cap;
        AudioFileEventListener::OnBeatRecognized.raise(beat(0.5f));
        AudioFileEventListener::OnBeatRecognized.raise(beat(0.6f));
        EXPECT_EQ(cap.count(LogLevel::Error), 1);
        g->object().setActive(false);
    }
    // Nothing was dropped.
    int active = 0;
    // A bool adds 0 or 1, so this counts the active orbs.
    for (Transform* c : p->transform().child(0)->children()) active += c->object().isActive();
    EXPECT_EQ(active, 0);
}

TEST_F(BeatGameTest, NoPoolMeansNoDrop) {
    BeatBasedGame* g = game(2, 2);
    LogCapture cap;
    // Without a pool the beat still moves the lane, and the drop is skipped without an error.
    AudioFileEventListener::OnBeatRecognized.raise(beat(0.5f));
    EXPECT_EQ(g->lane(), 1);
    EXPECT_EQ(cap.count(LogLevel::Error), 0);
}

// ---- rings -----------------------------------------------------------------------------

class RingTest : public BeatGameTest {
protected:
    // Builds a trigger ring twice the normal size, which makes the highlight's growth easy to tell
    // from a reset to 1, and a pool with a single effect. The base set-up runs first because it
    // provides the scene used here.
    void SetUp() override {
        BeatGameTest::SetUp();
        ringObj = scene->createObject("Ring", Vec3{0, 0, 0}, Quat{});
        ringObj->transform().setLocalScale({2, 2, 2});
        ringObj->addComponent<BoxCollider>()->isTrigger = true;
        sprite = ringObj->addComponent<SpriteRenderer>();
        ring = ringObj->addComponent<Ring>();
        ring->key = "j";
        ring->readyColor = Color{1, 0, 0, 1};
        ring->successEffect = "Fx";
        pool = pooler({group("Fx", plainTemplate("FxT"), 1)});
        loadPool(pool);
    }
    // An object that can enter the ring but has no Orb component: it stays where it is put, and
    // the test decides when it enters or leaves.
    SceneObject* orbAt(const std::string& name, Vec3 at) {
        SceneObject* o = scene->createObject(name, at, Quat{});
        o->addComponent<SphereCollider>()->radius = 0.2f;
        o->addComponent<RigidBody>()->isKinematic = true;
        return o;
    }
    // Holds the key for one frame and then marks it released without running another, so that a
    // following press() is a new press and no extra physics step slips in.
    void press(Key k) {
        Input::beginPoll();
        Input::setKey(k, true);
        frames(1);
        Input::beginPoll();
        Input::setKey(k, false);
    }
    SceneObject* ringObj = nullptr;
    SpriteRenderer* sprite = nullptr;
    Ring* ring = nullptr;
    ObjectPooler* pool = nullptr;
};

TEST_F(RingTest, EnteringMakesItReadyAndItsKeyScores) {
    press(Key::J); // idle: nothing happens
    // The pool's only effect is still inactive, so the press on an idle ring played nothing.
    EXPECT_FALSE(pool->GetObject("Fx")->isActive());
    SceneObject* orb = orbAt("Orb", {0, 0.5f, 0});
    // Entering is reported by the physics step, so the ring is not ready until a frame has run.
    frames(1);
    EXPECT_TRUE(ring->ready());
    EXPECT_EQ(ring->lastEntered(), orb);
    EXPECT_EQ(sprite->color, (Color{1, 0, 0, 1}));
    // Highlighting scales by 1.25, taking 2 to 2.5; scoring must bring back exactly 2.
    EXPECT_EQ(ringObj->transform().localScale(), (Vec3{2.5f, 2.5f, 2.5f}));
    press(Key::K); // another key does not score
    EXPECT_TRUE(orb->isActive());
    press(Key::J);
    EXPECT_FALSE(orb->isActive());
    EXPECT_FALSE(ring->ready());
    EXPECT_EQ(sprite->color, Color::white());
    EXPECT_EQ(ringObj->transform().localScale(), (Vec3{2, 2, 2}));
    SceneObject* fx = &pool->transform().child(0)->child(0)->object();
    EXPECT_TRUE(fx->isActive());
    // The effect appears at the ring, not where the orb was, which is half a unit higher.
    EXPECT_EQ(fx->transform().position(), ringObj->transform().position());
    // The orb's leaving, reported on the next step, keeps the ring idle.
    frames(2);
    EXPECT_FALSE(ring->ready());
}

TEST_F(RingTest, BecomesIdleWhenTheFirstOfTwoLeaves) {
    SceneObject* a = orbAt("A", {0, 0.5f, 0});
    frames(1);
    SceneObject* b = orbAt("B", {0, -0.5f, 0});
    frames(1);
    EXPECT_EQ(ring->lastEntered(), b);
    // A leaves while B is still inside. The ring does not count its visitors: any leaving makes it
    // idle and clears the last entered object, even though that was B.
    a->transform().setPosition({0, 10, 0});
    frames(1);
    EXPECT_FALSE(ring->ready());
    EXPECT_EQ(ring->lastEntered(), nullptr);
}

TEST_F(RingTest, ScoringAnOrbDestroyedMeanwhileIsSafe) {
    SceneObject* a = orbAt("A", {0, 0.5f, 0});
    frames(1);
    scene->destroy(a);
    frames(1);
    // The orb the ring last saw no longer exists when the key arrives. The ring must come out idle
    // without relying on it.
    press(Key::J);
    EXPECT_FALSE(ring->ready());
}

// ---- ball and target -------------------------------------------------------------------

TEST_F(BeatGameTest, BallFlightFollowsTheCurveForExactlyTheTravelTime) {
    SceneObject* target = scene->createObject("Target", Vec3{10, 0, 0}, Quat{});
    SceneObject* bo = scene->createObject("Ball", Vec3{0, 0, 0}, Quat{});
    auto* ball = bo->addComponent<Ball>();
    ball->flightPath = Curve::linear(0, 0, 1, 1);
    ball->amplitude = 2;
    frames(1);
    ball->LaunchBall(&target->transform(), 1.0f);
    EXPECT_EQ(bo->transform().position(), Vec3{}); // u = 0 placed at once
    frames(10); // placed again after each step: u = 0.2
    Vec3 p = bo->transform().position();
    EXPECT_NEAR(p.x, 2.0f, 1e-4f);
    EXPECT_NEAR(p.y, 0.4f, 1e-4f);
    // The end point is fixed at launch, so moving the target now must not bend the flight.
    target->transform().setPosition({0, 0, 50}); // not followed
    // 40 frames would finish the flight; the other 20 show that the ball stays where it was last
    // placed.
    frames(60);
    p = bo->transform().position();
    EXPECT_NEAR(p.x, 9.8f, 1e-3f); // last placement at u = 0.98: not snapped
    EXPECT_NEAR(p.y, 1.96f, 1e-3f);
    // A new launch abandons nothing but starts from where the ball is now.
    SceneObject* t2 = scene->createObject("T2", Vec3{9.8f, 1.96f, 10}, Quat{});
    ball->LaunchBall(&t2->transform(), 0.5f);
    frames(5);
    // Starts from wherever the second flight has brought the ball, and takes the target's moved
    // position, z = 50, because it is read at launch.
    ball->LaunchBall(&target->transform(), 1.0f);
    Vec3 restart = bo->transform().position();
    frames(50);
    // 50 frames again end at u = 0.98, now measured from the restart point.
    EXPECT_NEAR(bo->transform().position().z, restart.z + (50 - restart.z) * 0.98f, 1e-2f);
}

TEST_F(BeatGameTest, ABallRelaunchedInFlightStopsTheFirstFlight) {
    SceneObject* far = scene->createObject("Far", Vec3{20, 0, 0}, Quat{});
    SceneObject* near = scene->createObject("Near", Vec3{0, 0, 4}, Quat{});
    SceneObject* bo = scene->createObject("Ball", Vec3{0, 0, 0}, Quat{});
    auto* ball = bo->addComponent<Ball>();
    ball->flightPath = Curve::linear(0, 0, 1, 0); // flat
    frames(1);
    ball->LaunchBall(&far->transform(), 2.0f); // 2 s towards x = 20
    frames(10);                                // 0.2 s: at x = 2
    EXPECT_NEAR(bo->transform().position().x, 2.0f, 1e-3f);
    ball->LaunchBall(&near->transform(), 0.2f); // 0.2 s from (2, 0, 0) towards (0, 0, 4)
    frames(10);
    const Vec3 landed = bo->transform().position(); // last placement at u = 0.9
    // Ten frames of 0.02 s fill the 0.2 s flight, and the last placement is at 0.18 / 0.2 = 0.9.
    // So x goes from 2 to 0.2 and z reaches 3.6.
    EXPECT_NEAR(landed.x, 2.0f - 2.0f * 0.9f, 1e-3f);
    EXPECT_NEAR(landed.z, 4.0f * 0.9f, 1e-3f);
    frames(100); // the first flight would have 1.6 s to go: nothing moves the ball now
    // Compared exactly, since a leftover first flight would keep pulling the ball towards x = 20.
    EXPECT_EQ(bo->transform().position(), landed);
}

TEST_F(BeatGameTest, LauncherThrowsAPooledBallOverTheListenersLead) {
    // The group holds a single ball, so a beat that comes during its flight finds nothing to
    // throw.
    ObjectPooler* p = pooler({group("Ball", makeTemplate("BallT", [](SceneObject* t) { t->addComponent<Ball>(); }), 1, false)});
    loadPool(p);
    auto* listener = scene->createObject("Listener")->addComponent<AudioFileEventListener>();
    // The lead is the ball's travel time: a beat announced half a second early lets the ball
    // arrive on it.
    listener->preBeatOffset = 0.5f;
    auto* l = scene->createObject("Launcher")->addComponent<BallLauncher>();
    l->eventListener = listener;
    l->spawnPoints = {&scene->createObject("S0", Vec3{0, 1, 0}, Quat{})->transform(),
                      &scene->createObject("S1", Vec3{0, 2, 0}, Quat{})->transform()};
    l->targets = {&scene->createObject("T0", Vec3{5, 1, 0}, Quat{})->transform(),
                  &scene->createObject("T1", Vec3{5, 2, 0}, Quat{})->transform()};
    AudioFileEventListener::OnBeatRecognized.raise(beat(0.7f)); // lane 1
    SceneObject* ball = &p->transform().child(0)->child(0)->object();
    EXPECT_TRUE(ball->isActive());
    EXPECT_EQ(ball->transform().position(), (Vec3{0, 2, 0}));
    // 24 frames are 0.48 s of a 0.5 s flight, so u = 0.96 and x = 5 * 0.96 = 4.8.
    frames(24);
    EXPECT_NEAR(ball->transform().position().x, 4.8f, 1e-3f);
    AudioFileEventListener::OnBeatRecognized.raise(beat(0.9f)); // the only ball is in use
    // The ball in flight is neither moved nor launched again by the second beat.
    EXPECT_NEAR(ball->transform().position().x, 4.8f, 1e-3f);
    LogCapture cap;
    listener->preBeatOffset = 0;
    // Frees the ball first, so the refusal that follows is due to the zero lead and not to an
    // empty pool.
    ball->setActive(false);
    AudioFileEventListener::OnBeatRecognized.raise(beat(1.0f));
    EXPECT_FALSE(ball->isActive());
    EXPECT_EQ(cap.count(LogLevel::Error), 1);
}

TEST_F(BeatGameTest, TargetFlashesBurstsAndSwallowsTheBall) {
    SceneObject* cube = scene->createObject("Cube", Vec3{0, 0, 0}, Quat{});
    cube->addComponent<BoxCollider>();
    auto* mr = cube->addComponent<MeshRenderer>();
    mr->material()->setColor(Color{0, 0, 1, 1});
    auto* burst = scene->createObject("Burst")->addComponent<ParticleEmitter>();
    // No particles of its own, so the 30 counted after the hit all come from the burst.
    burst->rate = 0;
    auto* t = cube->addComponent<CubeTarget>();
    t->particle = burst;
    t->hitColor = Color{1, 1, 0, 1};
    t->flashTime = 1;
    frames(1);
    SceneObject* ball = scene->createObject("Ball", Vec3{0, 1.5f, 0}, Quat{});
    ball->addComponent<SphereCollider>()->radius = 0.25f;
    // Not kinematic: gravity drops the ball onto the cube, and the collision sets off the whole
    // effect.
    ball->addComponent<RigidBody>();
    // Bounds the wait, so a ball that misses fails the checks instead of looping forever.
    int n = 0;
    while (ball->isActive() && n++ < 100) frames(1);
    EXPECT_FALSE(ball->isActive());
    EXPECT_EQ(mr->material()->color(), (Color{1, 1, 0, 1}));
    EXPECT_EQ(burst->particleCount(), 30);
    // 0.98 s after the hit the flash is still on; two more frames make 1.02 s, past the flash time
    // of 1.
    frames(49); // just under a second
    EXPECT_EQ(mr->material()->color(), (Color{1, 1, 0, 1}));
    frames(2);
    EXPECT_EQ(mr->material()->color(), (Color{0, 0, 1, 1}));
}

// Every hit schedules its own reset and a later hit does not cancel the earlier ones. The hits
// come at 0, 0.5 and 1.02 s. The first reset, at 1 s, ends the second flash halfway, and the
// second reset, at 1.5 s, does the same to the third. Calling PlayFlashEffect() directly keeps
// physics out of the timing.
TEST_F(BeatGameTest, SecondHitDuringAFlashIsCutShortByTheFirstReset) {
    SceneObject* cube = scene->createObject("Cube");
    auto* mr = cube->addComponent<MeshRenderer>();
    mr->material()->setColor(Color{0, 0, 1, 1});
    auto* t = cube->addComponent<CubeTarget>();
    t->hitColor = Color{1, 0, 0, 1};
    frames(1);
    t->PlayFlashEffect();
    frames(25); // 0.5 s
    t->PlayFlashEffect();
    frames(26); // 1.02 s after the first hit
    EXPECT_EQ(mr->material()->color(), (Color{0, 0, 1, 1}));
    t->PlayFlashEffect();
    frames(1);
    EXPECT_EQ(mr->material()->color(), (Color{1, 0, 0, 1}));
    frames(25); // the second hit's reset, 1 s after it
    EXPECT_EQ(mr->material()->color(), (Color{0, 0, 1, 1}));
}

TEST_F(BeatGameTest, EachBeatDropsOneOrbAboveItsLanesRing) {
    ObjectPooler* p = pooler({group("Orb", orbTemplate(), 4)});
    loadPool(p);
    BeatBasedGame* g = game(4, 4);
    g->spawnHeight = 6;
    std::vector<float> xs;
    for (float v : {0.2f, 0.5f, 0.5f}) {
        // Orbs from earlier beats are still active, since no sampler update moves them, so the new
        // one is found by comparing with this snapshot.
        std::vector<SceneObject*> before;
        for (Transform* c : p->transform().child(0)->children())
            if (c->object().isActive()) before.push_back(&c->object());
        AudioFileEventListener::OnBeatRecognized.raise(beat(v));
        SceneObject* dropped = nullptr;
        int active = 0;
        for (Transform* c : p->transform().child(0)->children())
            if (c->object().isActive()) {
                ++active;
                if (std::find(before.begin(), before.end(), &c->object()) == before.end()) dropped = &c->object();
            }
        EXPECT_EQ(active, static_cast<int>(before.size()) + 1);
        ASSERT_NE(dropped, nullptr);
        EXPECT_FLOAT_EQ(dropped->transform().position().y, 6.0f);
        // The spawn height of 6 over the default travel time of 2 s.
        EXPECT_FLOAT_EQ(dropped->getComponent<Orb>()->speed, 3.0f);
        xs.push_back(dropped->transform().position().x);
    }
    EXPECT_EQ(xs, (std::vector<float>{3, 6, 3})); // lanes 1, 2, 1
}

TEST_F(RingTest, GrowingOnHighlightDoesNotMakeTheOrbLeaveAndEnterAgain) {
    // The ring reaches from -1 to 1 in height, so the centre at 0.9 is inside. Once highlighted it
    // reaches 1.25, and that change of size must not be reported as a leave and a new enter.
    SceneObject* orb = orbAt("Orb", {0, 0.9f, 0}); // inside the 2-unit ring, near its top
    frames(1);
    ASSERT_TRUE(ring->ready());
    for (int i = 0; i < 10; ++i) {
        frames(1);
        EXPECT_TRUE(ring->ready()) << i;
    }
    EXPECT_EQ(ring->lastEntered(), orb);
    // The orb's lowest point is now 1.1, outside the original ring but inside the grown one, so
    // staying ready shows that the trigger grew with the scale.
    orb->transform().setPosition({0, 1.3f, 0}); // inside the grown ring (1.25 x 2 / 2 = 1.25 + 0.2)
    frames(1);
    EXPECT_TRUE(ring->ready());
}
