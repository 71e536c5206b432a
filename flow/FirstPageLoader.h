// FirstPageLoader: loads the scene a scene-bound action names (a start page's button)
// behind the loading screen. It does nothing on its own.
#pragma once

#include "flow/PageLoader.h"

class FirstPageLoader : public PageLoader {
public:
    void LoadScene(int lvl);
    static void Describe(ComponentType<FirstPageLoader>& t);
};
