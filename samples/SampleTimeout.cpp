/*
 * Adds up frame time and asks the loader for another scene once the limit is reached.
 */
#include "samples/SampleTimeout.h"

#include "flow/FirstPageLoader.h"
#include "host/core/Log.h"
#include "host/time/Time.h"

BS_COMPONENT(SampleTimeout)

void SampleTimeout::onFrame() {
    if (m_left || seconds <= 0) return;
    m_elapsed += Time::delta();
    if (m_elapsed < seconds) return;
    // Set before the loader is called, so later frames neither ask again nor repeat the error.
    m_left = true;
    if (FirstPageLoader* l = loader.get()) l->LoadScene(scene);
    else Log::error("SampleTimeout on \"" + object().name() + "\": no loader to leave with");
}

void SampleTimeout::Describe(ComponentType<SampleTimeout>& t) {
    t.field("seconds", &SampleTimeout::seconds);
    t.field("loader", &SampleTimeout::loader);
    t.field("scene", &SampleTimeout::scene);
}
