// PadWaveform: a round pad of concentric line rings in the plane of its object, lifted
// out of that plane by the waveform. Every `updateRate` physics steps it redraws in one
// of four styles; in the Ripple style only the centre ring is live and SendRipple
// carries a snapshot of the waveform outwards, lifting and tinting a band of rings
// around its front.
//
// The rings are made on the first frame (not children of the pad: moving the pad moves
// only later redraws). The ring and point counts they were made with are the ones drawn
// for the life of the pad; counts that cannot make a pad (fewer than one ring, fewer than
// two points) are refused with one error line and the pad draws nothing.
#pragma once

#include <vector>

#include "visuals/LineAttributes.h"
#include "visuals/VisualsCommon.h"

enum class PadType { Ripple = 0, DampWave = 1, Wave = 2, Bounce = 3 };
BS_ENUM_NAMES(PadType, "Ripple", "DampWave", "Wave", "Bounce")

class PadWaveform : public Behaviour {
public:
    int audioIndex = 0;
    int numLines = 20;
    float radius = 10;
    float maxHeight = 3;
    int updateRate = 1;
    PadType padType = PadType::Wave;
    Color rippleColor{1, 1, 1, 1};
    int rippleWidth = 3;
    LineAttributes lineAttributes;
    bool useAudioFile = false;

    static Gradient GetColorGradient(Color startColor, Color endColor) { return ::GetColorGradient(startColor, endColor); }
    // Starts a ripple that crosses the pad in `propegationTime` seconds; a time that is
    // not a positive number starts nothing.
    void SendRipple(float propegationTime);
    void CreatePad();
    void Ripple();
    void DampWave();
    void Wave();
    void Bounce();

    // For inspection.
    const std::vector<Ref<LineRenderer>>& rings() const { return lines; }
    int builtRings() const { return m_rings; }
    int builtPoints() const { return m_points; }
    float ringSpacing() const;
    int runningRipples() const { return m_ripples; }

    void onFirstFrame() override;
    void onPhysicsStep() override;
    static void Describe(ComponentType<PadWaveform>& t);

private:
    Routine RipIt(float propegationTime, std::vector<float> rippleSamples);
    // A ring's place from the centre in [0, 1] (0 for a pad of one ring).
    float ringFraction(int i) const;
    Vec3 point(int ring, float radiusOfRing, float angleDeg, float h) const;
    Vec3 at(float radiusOfRing, Vec2 cosSin, float h) const;
    void makeTables();
    // Ring i traced at `ringRadius` with the styles' angle step 360 / points, closed on
    // its first point; heights h(k) for k = 0 … points − 2.
    template <class H> void traceClosed(int i, float ringRadius, H h);
    AudioSampler* reach() { return visuals::sampler(*this, audioIndex, m_once); }
    std::vector<float> read(AudioSampler& s, int n) const;

    std::vector<Ref<LineRenderer>> lines;
    Gradient padGradient;
    int updateCounter = 0;
    int m_rings = 0, m_points = 0;
    int m_ripples = 0;
    Vec3 m_P, m_R, m_U, m_F; // the pad's frame, read at each draw
    std::vector<Vec2> m_closed, m_rest; // cos, sin of each point's angle in the two steps
    std::shared_ptr<Material> m_fallback;
    LogOnce m_once;
};
