/*
 * Computes a group's gain by walking its parent chain on each call, caching nothing.
 */
#include "host/audio/MixerGroup.h"

#include <algorithm>
#include <cmath>

#include "host/scene/Registry.h"
#include "host/scene/Scene.h"

BS_COMPONENT(MixerGroup)

void MixerGroup::Describe(ComponentType<MixerGroup>& t) {
    t.field("volume", &MixerGroup::volume).field("mute", &MixerGroup::mute).field("parent", &MixerGroup::parent);
}

float MixerGroup::effectiveVolume() const {
    float v = 1.0f;
    const MixerGroup* g = this;
    for (int depth = 0; g && depth < 16; ++depth) {
        if (g->mute) return 0.0f;
        // A NaN, infinite or negative volume silences the result; 0.5 under a parent at 0.5 gives
        // 0.25.
        v *= std::isfinite(g->volume) ? std::max(g->volume, 0.0f) : 0.0f;
        g = g->parent.get();
    }
    return v;
}
