#include "host/render/ParticleEmitter.h"

#include <algorithm>

#include "host/core/Random.h"
#include "host/time/Time.h"

BS_COMPONENT(ParticleEmitter)

namespace {
uint64_t hashText(const std::string& s, uint64_t h) {
    for (unsigned char c : s) h = (h ^ c) * 0x100000001B3ull;
    return h;
}

uint64_t splitmix(uint64_t& s) {
    uint64_t z = (s += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}
} // namespace

const std::shared_ptr<Material>& ParticleEmitter::defaultMaterial() const {
    static const std::shared_ptr<Material> m = Material::create(Shader::get(ShaderKind::Additive), "Particle Default");
    return m;
}

float ParticleEmitter::random01() {
    if (!m_seeded) {
        // The run's seed, the object's path and place in its scene, and the frame: fixed
        // for a given scene and seed, whatever else draws random numbers, and different
        // for copies of one template.
        uint64_t h = 0xCBF29CE484222325ull;
        for (const Transform* t = &transform(); t; t = t->parent()) h = hashText(t->object().name(), h);
        const auto& objs = scene().objects();
        uint64_t index = static_cast<uint64_t>(std::find(objs.begin(), objs.end(), &object()) - objs.begin());
        uint64_t mix = Random::currentSeed() ^ h ^ (0xD1B54A32D192ED03ull * (Time::frameCount() + 1)) ^
                       (0x9E3779B97F4A7C15ull * (index + 1));
        m_rng = splitmix(mix);
        m_seeded = true;
    }
    return static_cast<float>(splitmix(m_rng) >> 40) / static_cast<float>(1ull << 24);
}

void ParticleEmitter::onCreate() { random01(); }

void ParticleEmitter::onEnable() {
    Renderer::onEnable();
    if (playOnAwake) play();
}

void ParticleEmitter::play() {
    if (m_playing) return;
    m_playing = true;
    m_cycleTime = 0;
    m_emitDebt = 0;
    emit(burstCount);
}

void ParticleEmitter::stop() { m_playing = false; }

void ParticleEmitter::clear() { m_particles.clear(); }

void ParticleEmitter::emit(int count) {
    // Only as many as there is room for: a huge count (a loud beat times a big gain)
    // must not spin through millions of refused spawns.
    int room = capacity() - static_cast<int>(m_particles.size());
    count = std::min(count, room);
    for (int i = 0; i < count; ++i) spawn();
}

void ParticleEmitter::spawn() {
    if (static_cast<int>(m_particles.size()) >= capacity()) return;
    // A direction inside the cone around +Z: uniform over the cap's area.
    float cosMax = std::cos(math::clamp(coneAngle, 0.0f, 180.0f) * math::DEG2RAD);
    float z = 1 - random01() * (1 - cosMax);
    float phi = random01() * 2 * math::PI;
    float r = std::sqrt(std::fmax(0.0f, 1 - z * z));
    Vec3 localDir{r * std::cos(phi), r * std::sin(phi), z};
    Vec3 offset{};
    if (shapeRadius > 0) {
        float u = std::cbrt(random01()) * shapeRadius;
        offset = localDir * u;
    }
    State s;
    const Transform& t = transform();
    s.position = t.position() + t.rotation() * offset;
    s.velocity = t.rotation() * localDir * speed;
    s.lifetime = std::fmax(lifetime, 1e-3f);
    s.rotation = random01() * 360.0f;
    m_particles.push_back(s);
}

void ParticleEmitter::simulate(float dt) {
    if (!(dt > 0)) return;
    Vec3 g{0, -9.81f * gravity, 0};
    size_t keep = 0;
    for (size_t i = 0; i < m_particles.size(); ++i) {
        State& p = m_particles[i];
        p.age += dt;
        if (p.age >= p.lifetime) continue;
        p.velocity += g * dt;
        p.position += p.velocity * dt;
        m_particles[keep++] = p;
    }
    m_particles.resize(keep);
    if (!m_playing) return;
    m_cycleTime += dt;
    if (m_cycleTime >= duration && duration > 0) {
        if (!looping) {
            m_playing = false;
            return;
        }
        m_cycleTime = std::fmod(m_cycleTime, duration);
        emit(burstCount);
    }
    m_emitDebt += std::fmin(std::fmax(rate, 0.0f), kMaxRate) * dt;
    // The debt never grows past what could be emitted, so a stall does not bank a burst;
    // bounded so, it always converts to an int.
    m_emitDebt = std::fmin(m_emitDebt, static_cast<float>(capacity()));
    if (!(m_emitDebt >= 0)) m_emitDebt = 0; // NaN
    int n = static_cast<int>(m_emitDebt);
    m_emitDebt -= static_cast<float>(n);
    emit(n);
}

void ParticleEmitter::onFrame() { simulate(Time::delta()); }

void ParticleEmitter::appendParticles(std::vector<Particle>& out) const {
    for (const State& s : m_particles) {
        float t = s.age / s.lifetime;
        Color c = startColor * colorOverLifetime.evaluate(t);
        out.push_back({s.position, size * math::lerpUnclamped(1.0f, endSize, t), c, s.rotation});
    }
}
