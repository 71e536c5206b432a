// A CPU-simulated particle emitter, drawn as camera-facing billboards.
//
// While playing it emits `rate` particles per second (and `burstCount` at the start of
// each cycle of `duration` seconds); each lives `lifetime` seconds, starts at `speed`
// in a random direction inside a cone of `coneAngle` degrees around the object's
// forward (180 = every direction), falls with `gravity` x 9.81 m/s^2, and takes its
// colour from `startColor` times `colorOverLifetime` (0 = born, 1 = dies). A non-looping
// emitter stops emitting after one cycle; its particles live out their time.
//
// Random draws come from the emitter's own generator, seeded from the run's seed and the
// emitter's place in the scene, so runs repeat exactly and adding an emitter does not
// change the random numbers the rest of the scene sees.
#pragma once

#include <algorithm>
#include <vector>

#include "host/render/RenderList.h"
#include "host/render/Renderer.h"

class ParticleEmitter : public Renderer {
public:
    ParticleEmitter() : Renderer(RendererKind::Particles) {}
    bool playOnAwake = true;
    bool looping = true;
    float duration = 5;
    float rate = 10;    // per second, at most kMaxRate
    int burstCount = 0; // at most kMaxParticles
    float lifetime = 2;
    float speed = 2;
    float size = 0.2f;
    float endSize = 1; // size multiplier at the end of a particle's life
    Color startColor = Color::white();
    Gradient colorOverLifetime; // white: no change
    float gravity = 0;
    float coneAngle = 25;
    float shapeRadius = 0;      // particles start within this distance of the origin
    int maxParticles = 1000; // live at once, at most kMaxParticles
    // Scene values above these are load errors: one number must not ask for gigabytes.
    static constexpr int kMaxParticles = 100000;
    static constexpr float kMaxRate = 1e6f;

    struct State {
        Vec3 position;
        Vec3 velocity;
        float age = 0;
        float lifetime = 1;
        float rotation = 0;
    };

    void play();
    void stop();         // stops emitting; live particles finish their lives
    void clear();        // removes every live particle
    void emit(int count);
    bool isPlaying() const { return m_playing; }
    int particleCount() const { return static_cast<int>(m_particles.size()); }
    const std::vector<State>& particles() const { return m_particles; }
    // Advances the simulation by dt seconds (the frame hook calls it with Time::delta()).
    void simulate(float dt);
    // The billboards for this frame.
    void appendParticles(std::vector<Particle>& out) const;

    void onCreate() override;
    void onEnable() override;
    void onFrame() override;

    static void Describe(ComponentType<ParticleEmitter>& t) {
        t.inherit<Renderer>()
            .field("playOnAwake", &ParticleEmitter::playOnAwake)
            .field("looping", &ParticleEmitter::looping)
            .field("duration", &ParticleEmitter::duration)
            .field("rate", &ParticleEmitter::rate)
            .atMost(kMaxRate)
            .field("burstCount", &ParticleEmitter::burstCount)
            .atMost(kMaxParticles)
            .field("lifetime", &ParticleEmitter::lifetime)
            .field("speed", &ParticleEmitter::speed)
            .field("size", &ParticleEmitter::size)
            .field("endSize", &ParticleEmitter::endSize)
            .field("startColor", &ParticleEmitter::startColor)
            .field("colorOverLifetime", &ParticleEmitter::colorOverLifetime)
            .field("gravity", &ParticleEmitter::gravity)
            .field("coneAngle", &ParticleEmitter::coneAngle)
            .field("shapeRadius", &ParticleEmitter::shapeRadius)
            .field("maxParticles", &ParticleEmitter::maxParticles)
            .atMost(kMaxParticles)
            .method("play", &ParticleEmitter::play)
            .method("stop", &ParticleEmitter::stop)
            .method("clear", &ParticleEmitter::clear)
            .method("emit", &ParticleEmitter::emit);
    }

protected:
    const std::shared_ptr<Material>& defaultMaterial() const override;

private:
    // maxParticles as far as it can be honoured (a value set from code is held to the
    // same bound as a scene's).
    int capacity() const { return std::clamp(maxParticles, 0, kMaxParticles); }
    float random01();
    void spawn();
    std::vector<State> m_particles;
    bool m_playing = false;
    float m_cycleTime = 0;
    float m_emitDebt = 0; // fractional particles owed by `rate`
    uint64_t m_rng = 0;
    bool m_seeded = false;
};
