// TargetRange: the turn-and-shoot round. Every `interval` seconds while fewer than
// `maxTargets` are up, it takes a copy of `poolName` from the scene's object pool and
// stands it `distance` metres from `centre` at the next of `angles` (degrees clockwise
// from straight ahead) and `heights` (metres above the centre), turned to face the
// centre, so a drift along its right (CameraMovement) carries it across the view. It
// counts the targets' hits and misses, invokes `onHit` for each hit, logs "target N at
// A deg" and "hit N", and writes the panel: the controller line, hits, misses and the
// pointer in use (the active one of `pointers`, by object name).
#pragma once

#include <string>
#include <vector>

#include "host/core/Event.h"
#include "host/scene/ActionList.h"
#include "host/scene/Scene.h"
#include "samples/SamplePanel.h"

class Text;

class TargetRange : public Behaviour {
public:
    std::string poolName = "Target";
    Ref<Transform> centre;
    std::vector<float> angles{0};
    std::vector<float> heights{0};
    float distance = 7;
    float interval = 2;
    int maxTargets = 3;
    Ref<Text> text;
    std::vector<Ref<SceneObject>> pointers;
    ActionList<> onHit;

    // State.
    int hits = 0;
    int misses = 0;
    int spawned = 0;

    // A target stood up: its number (from 1), its path and where it stands.
    static inline Event<int, std::string, Vec3> OnTargetSpawned{"TargetRange.OnTargetSpawned"};

    // Where target number `n` (from 0) stands for a centre at `c` facing +z.
    Vec3 spot(int n, Vec3 c) const;

    void onEnable() override;
    void onFrame() override;
    void onDestroy() override;
    static void Describe(ComponentType<TargetRange>& t);

private:
    void hit(const std::string& path, Vec3 where);
    void missed(const std::string& path);
    int up() const;
    double m_sinceSpawn = 0;
    bool m_subscribed = false;
    std::vector<Ref<SceneObject>> m_out;
    SamplePanel m_panel;
};
