/*
 * Starts the inherited loading routine for the scene index passed to LoadScene.
 */
#include "flow/FirstPageLoader.h"

void FirstPageLoader::Describe(ComponentType<FirstPageLoader>& t) {
    t.inherit<PageLoader>().method("LoadScene", &FirstPageLoader::LoadScene);
}
BS_COMPONENT(FirstPageLoader)

void FirstPageLoader::LoadScene(int lvl) { startRoutine(LoadingScreen(lvl)); }
