// LineWaveform: one line from each scene-placed path point to the next, bent every frame
// by the waveform (Decibal) or a band's spectrum along the start point's up direction.
// CurveWaveform adds a fixed shape (an animation curve) over each line and bends along a
// chosen direction of the start point's frame.
//
// Lines are made on the first frame, one per pair of points present then; a frame draws
// only the segments that have both points and a line, so points added or removed later
// never index past the lines.
#pragma once

#include <vector>

#include "host/render/Curve.h"
#include "visuals/LineAttributes.h"
#include "visuals/VisualsCommon.h"

class LineWaveform : public Behaviour {
public:
    int audioIndex = 0;
    FrequencyRange frequencyRange = FrequencyRange::Decibal;
    std::vector<Ref<Transform>> points;
    LineAttributes lineAtt;
    float waveformAmplitude = 5;
    float gizmosSize = 1; // editor marker size; nothing at run time
    bool useAudioFile = false;
    bool abs = false;
    bool snapEndpoints = true;

    LineRenderer* NewLine(Color color1, Color color2, float startWidth, float endWidth, int segments);
    // Turns each point to look at the next one, so the bends lie across the path.
    void OrientPoints();
    // Renames point i's object to `name` followed by i.
    void RenamePoints(const std::string& name);
    virtual void DrawLines();

    const std::vector<Ref<LineRenderer>>& drawnLines() const { return lines; }

    void onFirstFrame() override;
    void onFrame() override { DrawLines(); }
    static void Describe(ComponentType<LineWaveform>& t);

protected:
    // How many segments a frame draws: pairs of points that also have a line.
    int segmentCount() const;
    // False (after one error line) when the lines were refused.
    bool ready() const { return m_points >= 2; }
    template <class H> void drawSegments(bool spectrumReadsFile, H height);

    std::vector<Ref<LineRenderer>> lines;
    int m_points = 0; // points per line, as made
    std::shared_ptr<Material> m_fallback;
    LogOnce m_once;
};

class CurveWaveform : public LineWaveform {
public:
    Curve shapeCurve;
    float curveAmplitude = 5;
    Vec3 curveDirection{0, 1, 0};

    void DrawLines() override;
    static void Describe(ComponentType<CurveWaveform>& t);
};
