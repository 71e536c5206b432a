#include "flow/RandomPageLoader.h"

#include "host/core/Random.h"

void RandomPageLoader::Describe(ComponentType<RandomPageLoader>& t) {
    t.inherit<PageLoader>().method("LoadScene", &RandomPageLoader::LoadScene);
}
BS_COMPONENT(RandomPageLoader)

void RandomPageLoader::onFirstFrame() { schedule("LoadScene", 2.0f); }

int RandomPageLoader::chooseScene() { return sceneForDraw(Random::range(1, 8)); }

void RandomPageLoader::LoadScene() { startRoutine(LoadingScreen(chooseScene())); }
