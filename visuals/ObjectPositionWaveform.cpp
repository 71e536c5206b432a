/*
 * Moves a set of objects with the audio, one bin per object. The first frame records where the
 * objects stand relative to the component. Later frames add those offsets to the component's
 * current position, so the objects follow it when it moves, and ease them towards the lifted spot.
 */
#include "visuals/ObjectPositionWaveform.h"

#include "host/time/Time.h"

BS_COMPONENT(ObjectPositionWaveform)

void ObjectPositionWaveform::Describe(ComponentType<ObjectPositionWaveform>& t) {
    t.inherit<BandReactive>()
        .field("objects", &ObjectPositionWaveform::objects)
        .field("positionAxis", &ObjectPositionWaveform::positionAxis)
        .field("maxHeight", &ObjectPositionWaveform::maxHeight)
        .field("lerpSpeed", &ObjectPositionWaveform::lerpSpeed)
        .field("absoluteVal", &ObjectPositionWaveform::absoluteVal);
}

void ObjectPositionWaveform::onFirstFrame() {
    startingPositions.clear();
    Vec3 me = transform().position();
    // An empty slot still gets a zero offset, so that offset i keeps belonging to object i.
    for (auto& o : objects) startingPositions.push_back(o ? o->transform().position() - me : Vec3{});
}

void ObjectPositionWaveform::PositionObjects() {
    int n = static_cast<int>(objects.size());
    if (n == 0) return;
    AudioSampler* s = reachSampler();
    if (!s) return;
    // Here the spectrum path reads the recording too when useAudioFile is set.
    std::vector<float> values = bins(*s, n, absoluteVal, visuals::SpectrumSource::AsAsked);
    Vec3 me = transform().position();
    float f = Time::smoothDelta() * lerpSpeed;
    // Offsets were recorded once: an object added later has none and is left alone.
    size_t count = std::min({objects.size(), startingPositions.size(), values.size()});
    for (size_t i = 0; i < count; ++i) {
        SceneObject* o = objects[i].get();
        if (!o) continue;
        // The cap works from above only: with a maxHeight of 10, 0.5 lifts the target by 5 and 3
        // lifts it by 10.
        float v = std::min(visuals::finite(values[i] * sensitivity * s->globalSensitivity), 1.0f);
        Vec3 axis = o->transform().transformDirection(positionAxis);
        Vec3 target = me + startingPositions[i] + axis * (v * maxHeight);
        o->transform().setPosition(math::lerp(o->transform().position(), target, f));
    }
}
