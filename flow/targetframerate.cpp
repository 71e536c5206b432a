#include "flow/targetframerate.h"

#include "host/time/Time.h"

BS_COMPONENT(targetframerate)

void targetframerate::onFirstFrame() {
    // With vertical sync on the display's refresh would decide the rate, not the target.
    Time::setDisplaySyncInterval(0);
}

void targetframerate::onFrame() {
    if (Time::targetFrameRate() != target) Time::setTargetFrameRate(target);
}
