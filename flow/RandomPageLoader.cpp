/*
 * Picks a scene at random and loads it. Both the first frame and a failed load schedule LoadScene
 * by name, which draws afresh each time.
 */
#include "flow/RandomPageLoader.h"

#include <string>

#include "host/core/Random.h"

void RandomPageLoader::Describe(ComponentType<RandomPageLoader>& t) {
    t.inherit<PageLoader>().method("LoadScene", &RandomPageLoader::LoadScene);
}
BS_COMPONENT(RandomPageLoader)

void RandomPageLoader::onFirstFrame() { schedule("LoadScene", 2.0f); }

// Draws run from 1 to 7: 2 and 6 both give scene 2, but only 4 gives scene 4.
int RandomPageLoader::chooseScene() { return sceneForDraw(Random::range(1, 8)); }

void RandomPageLoader::LoadScene() { startRoutine(LoadingScreen(chooseScene())); }

void RandomPageLoader::onLoadFailed(int lvl) {
    Log::error("RandomPageLoader on '" + name() + "': scene " + std::to_string(lvl) +
               " could not be loaded; choosing again in 2 s");
    schedule("LoadScene", 2.0f);
}
