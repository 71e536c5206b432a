// ObjectScale: the playback speed of the animation on its own object follows the audio
// (the last of `objects.size()` bins of the waveform or of a band's spectrum).
#pragma once

#include "host/render/Animator.h"
#include "visuals/BandReactive.h"

class ObjectScale : public BandReactive {
public:
    std::vector<Ref<SceneObject>> objects; // only the count is used: the number of bins
    bool absoluteVal = true;

    void ScaleObjects();
    void onFirstFrame() override;
    void onFrame() override { ScaleObjects(); }
    template <class T> static void describeScale(ComponentType<T>& t) {
        t.template inherit<BandReactive>()
            .field("objects", &T::objects)
            .field("absoluteVal", &T::absoluteVal);
    }
    static void Describe(ComponentType<ObjectScale>& t) { describeScale(t); }

private:
    Ref<Animator> m_Animator;
};

// The same component under a second name, as scenes use both.
class ObjectScaleWaveform : public ObjectScale {
public:
    static void Describe(ComponentType<ObjectScaleWaveform>& t) { describeScale(t); }
};
