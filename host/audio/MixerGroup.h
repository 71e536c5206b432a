// A mixer group: a volume (and mute) shared by every audio source routed to it, nested
// under an optional parent group. A group at volume 0 is one whose output is not heard;
// its sources still play and are still tapped.
#pragma once

#include "host/scene/Component.h"
#include "host/scene/Ref.h"

#include "host/scene/Registry.h"

class MixerGroup : public Component {
public:
    float volume = 1.0f;
    bool mute = false;
    Ref<MixerGroup> parent;

    // This group's volume times its parents' (0 when any of them is muted). A cycle of
    // parents is cut after a few steps rather than followed forever.
    float effectiveVolume() const;

    static void Describe(ComponentType<MixerGroup>& t);
};
