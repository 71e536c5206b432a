// The continuous output of the beat listeners: a level scaled into [minValue, maxValue]
// (for the recorded listener it may leave that range), handed to scene-bound actions
// every update.
#pragma once

#include "host/scene/Scene.h"

using OnFrequencyPublicEvent = ActionList<float>;

struct OnPublicFrequencyChanged {
    OnFrequencyPublicEvent onChange;
    float minValue = 0;
    float maxValue = 1;
    static void Describe(RecordType<OnPublicFrequencyChanged>& t) {
        t.field("onChange", &OnPublicFrequencyChanged::onChange)
            .field("minValue", &OnPublicFrequencyChanged::minValue)
            .field("maxValue", &OnPublicFrequencyChanged::maxValue);
    }
};
