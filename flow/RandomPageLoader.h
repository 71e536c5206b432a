// RandomPageLoader: the scene chooser. Two seconds after its first frame it picks one of
// the experience scenes 1..4 at random (4 half as often as each of the others) and loads
// it behind the loading screen.
#pragma once

#include "flow/PageLoader.h"

class RandomPageLoader : public PageLoader {
public:
    void onFirstFrame() override;
    // Chooses the scene and starts the loading routine.
    void LoadScene();

    // The scene index a draw `a` in [1, 8) maps to: 5, 6, 7 fold onto 1, 2, 3.
    static int sceneForDraw(int a) { return a >= 5 ? a - 4 : a; }
    // One random choice of the next experience.
    static int chooseScene();

    static void Describe(ComponentType<RandomPageLoader>& t);

protected:
    // A broken experience scene must not leave the chooser waiting forever: draw again.
    void onLoadFailed(int lvl) override;
};
