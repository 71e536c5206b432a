// ObjectPositionWaveform: lifts each of its objects along an axis by one bin of the
// waveform or spectrum, smoothed, relative to where it stood on the first frame.
#pragma once

#include "visuals/BandReactive.h"

class ObjectPositionWaveform : public BandReactive {
public:
    std::vector<Ref<SceneObject>> objects;
    Vec3 positionAxis{0, 1, 0};
    float maxHeight = 10;
    float lerpSpeed = 1;
    bool absoluteVal = true;

    void PositionObjects();
    void onFirstFrame() override;
    void onFrame() override { PositionObjects(); }
    static void Describe(ComponentType<ObjectPositionWaveform>& t);

private:
    std::vector<Vec3> startingPositions;
};
