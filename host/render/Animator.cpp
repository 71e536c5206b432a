/*
 * Starting a clip sorts its keys and poses the object at time zero; after that the frame hook
 * moves the playback time and poses the object again. The chosen clip is kept as an index into the
 * public clip list, which can shrink later, so the code checks its range before reading through
 * it.
 */
#include "host/render/Animator.h"

#include <algorithm>

#include "host/core/Log.h"
#include "host/time/Time.h"

BS_COMPONENT(Animator)

float AnimationClip::length() const {
    float l = 0;
    for (const TransformKey& k : keys) l = std::max(l, k.time);
    return l;
}

void Animator::onEnable() {
    // Once a clip has been chosen, enabling again neither restarts it nor resumes it after stop().
    if (m_clip >= 0 || clips.empty()) return;
    if (playOnStart.empty()) play(clips.front().name);
    else play(playOnStart);
}

void Animator::play(const std::string& clip) {
    for (size_t i = 0; i < clips.size(); ++i)
        if (clips[i].name == clip) {
            m_clip = static_cast<int>(i);
            // Keys are kept in time order from here on, so each frame's lookup is a scan.
            std::stable_sort(clips[i].keys.begin(), clips[i].keys.end(),
                             [](const TransformKey& a, const TransformKey& b) { return a.time < b.time; });
            m_time = 0;
            m_playing = true;
            apply();
            return;
        }
    Log::error("Animator on \"" + name() + "\": no clip named \"" + clip + "\"");
}

// Keeps the clip and its time, so the object holds its pose; play() is the way on, and it starts
// from zero.
void Animator::stop() { m_playing = false; }

const std::string& Animator::currentClip() const {
    static const std::string none;
    return m_clip >= 0 && m_clip < static_cast<int>(clips.size()) ? clips[m_clip].name : none;
}

void Animator::onAfterFrame() { advance(Time::delta()); }

void Animator::advance(float dt) {
    if (!isPlaying() || m_clip >= static_cast<int>(clips.size())) return;
    const AnimationClip& c = clips[m_clip];
    float len = c.length();
    float step = dt * speed;
    // m_time accumulates, so a single NaN or infinite step would spoil every later frame.
    if (!std::isfinite(step)) step = 0;
    m_time += step;
    if (len <= 0) m_time = 0;
    else if (c.loop) {
        m_time = std::fmod(m_time, len);
        // fmod keeps the sign, so backward play needs this: with length 2, time 0.25 and step
        // -0.5, -0.25 becomes 1.75.
        if (m_time < 0) m_time += len;
    } else {
        // A one-shot clip that reaches its end still counts as playing and is posed again each
        // frame.
        m_time = math::clamp(m_time, 0.0f, len);
    }
    apply();
}

void Animator::apply() {
    if (m_clip < 0 || m_clip >= static_cast<int>(clips.size())) return;
    const AnimationClip& c = clips[m_clip];
    if (c.keys.empty()) return;
    const std::vector<TransformKey>& keys = c.keys;
    const TransformKey* a = &keys.front();
    const TransformKey* b = a;
    float f = 0;
    // Both ends become the last key and f stays 0, giving exactly that key's pose.
    if (m_time >= keys.back().time) a = b = &keys.back();
    else
        for (size_t i = 1; i < keys.size(); ++i)
            if (keys[i].time > m_time) {
                a = &keys[i - 1];
                b = &keys[i];
                float span = b->time - a->time;
                // With keys at 1 and 3, time 1.5 gives 0.25.
                f = span > 0 ? (m_time - a->time) / span : 1.0f;
                break;
            }
    Transform& t = transform();
    // Channels the clip doesn't animate are left untouched, so other code can drive them.
    if (c.animatePosition) t.setLocalPosition(math::lerp(a->position, b->position, f));
    if (c.animateRotation)
        t.setLocalRotation(math::slerp(math::euler(a->rotation), math::euler(b->rotation), f));
    if (c.animateScale) t.setLocalScale(math::lerp(a->scale, b->scale, f));
}
