#include "host/platform/scripted/VirtualClock.h"

double VirtualClock::nextFrame() {
    // Frame k starts at k / fps exactly; no waiting.
    if (m_frames++ > 0) m_elapsed = static_cast<double>(m_frames - 1) * m_step;
    return m_step;
}
