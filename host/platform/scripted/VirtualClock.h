// The headless clock: every frame is exactly 1/fps long, and every clock the engine
// offers (the wall clock included) derives from it, so a run repeats exactly.
#pragma once

#include "host/Engine.h"

class VirtualClock final : public FrameClock {
public:
    explicit VirtualClock(double fps = 60.0, double startUtc = 1798761600.0 /* 2027-01-01 */)
        : m_step(fps > 0 ? 1.0 / fps : 1.0 / 60.0), m_startUtc(startUtc) {}
    double nextFrame() override;
    double wallClockUtc() const override { return m_startUtc + m_elapsed; }
    bool isVirtual() const override { return true; }
    double exactTime() const override { return m_elapsed; }
    double step() const { return m_step; }

private:
    double m_step;
    double m_startUtc;
    double m_elapsed = 0;
    long long m_frames = 0;
};
