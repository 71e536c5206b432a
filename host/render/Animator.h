// Plays named clips of keyframed local transforms on its object.
//
// A clip animates any of position, rotation (Euler degrees, blended as rotations) and
// scale; keys are blended linearly in time. `speed` multiplies playback (1 = normal,
// 0 = hold, negative = backwards); a looping clip wraps, a one-shot clip holds its end.
// The pose is applied after every onFrame hook, so a speed set this frame counts at once.
#pragma once

#include <string>
#include <vector>

#include "host/render/RenderFields.h"
#include "host/scene/Scene.h"

struct TransformKey {
    float time = 0;
    Vec3 position;
    Vec3 rotation; // Euler degrees
    Vec3 scale{1, 1, 1};
    static void Describe(RecordType<TransformKey>& t) {
        t.field("time", &TransformKey::time)
            .field("position", &TransformKey::position)
            .field("rotation", &TransformKey::rotation)
            .field("scale", &TransformKey::scale);
    }
};

struct AnimationClip {
    std::string name;
    bool loop = true;
    bool animatePosition = false;
    bool animateRotation = false;
    bool animateScale = false;
    std::vector<TransformKey> keys;
    float length() const;
    static void Describe(RecordType<AnimationClip>& t) {
        t.field("name", &AnimationClip::name)
            .field("loop", &AnimationClip::loop)
            .field("animatePosition", &AnimationClip::animatePosition)
            .field("animateRotation", &AnimationClip::animateRotation)
            .field("animateScale", &AnimationClip::animateScale)
            .field("keys", &AnimationClip::keys);
    }
};

class Animator : public Behaviour {
public:
    std::vector<AnimationClip> clips;
    std::string playOnStart; // clip started when enabled; empty = the first clip
    float speed = 1;

    // Starts `clip` from its beginning; an unknown name logs one error and changes nothing.
    void play(const std::string& clip);
    void stop();
    bool isPlaying() const { return m_clip >= 0 && m_playing; }
    const std::string& currentClip() const;
    float time() const { return m_time; }
    void setSpeed(float s) { speed = s; }
    // Advances by dt x speed and applies the pose (the frame hook does this each frame).
    void advance(float dt);

    void onEnable() override;
    void onAfterFrame() override;

    static void Describe(ComponentType<Animator>& t) {
        t.field("clips", &Animator::clips)
            .field("playOnStart", &Animator::playOnStart)
            .field("speed", &Animator::speed)
            .method("play", &Animator::play)
            .method("stop", &Animator::stop);
    }

private:
    void apply();
    int m_clip = -1;
    float m_time = 0;
    bool m_playing = false;
};
