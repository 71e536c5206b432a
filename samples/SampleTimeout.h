// SampleTimeout: leaves a sample scene after `seconds` of scene time, through `loader`
// (behind its loading screen) to scene `scene`, as the experiences leave at the end of
// their song. Zero or fewer seconds: it never leaves on its own.
#pragma once

#include "host/scene/Scene.h"

class FirstPageLoader;

class SampleTimeout : public Behaviour {
public:
    float seconds = 0;
    Ref<FirstPageLoader> loader;
    int scene = 0;

    void onFrame() override;
    static void Describe(ComponentType<SampleTimeout>& t);

private:
    double m_elapsed = 0;
    bool m_left = false;
};
