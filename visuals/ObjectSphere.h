// Placement components that act once: ObjectSphere spreads objects evenly over a sphere
// (the spiral SphereWaveform also uses), ObjectCircle lays objects on a circle in its
// right-up plane, each turned to follow the circle. CameraCircle orbits its object
// around a target every frame while looking at it.
#pragma once

#include <vector>

#include "visuals/VisualsCommon.h"

class ObjectSphere : public Behaviour {
public:
    std::vector<Ref<SceneObject>> objectsToPlace;
    float radius = 3;

    // n points spiralling evenly from the bottom to the top of the unit sphere (none for
    // n <= 0).
    static std::vector<Vec3> GetPointsOnSphere(int numPoints);
    // Each object on the sphere of `radius` about `origin`, facing outward.
    static void PlaceObjectsAroundSphere(const std::vector<Ref<SceneObject>>& objects, Vec3 origin, float radius);

    void onCreate() override;
    static void Describe(ComponentType<ObjectSphere>& t);
};

class ObjectCircle : public Behaviour {
public:
    std::vector<Ref<SceneObject>> objects;
    float radius = 0;

    void PositionObjects();
    void onCreate() override { PositionObjects(); }
    static void Describe(ComponentType<ObjectCircle>& t);

private:
    float angle = 0;
};

class CameraCircle : public Behaviour {
public:
    Ref<Transform> target;
    float rotationSpeed = 0; // degrees per second
    Vec3 rotationAxis{0, 1, 0};

    void onFrame() override;
    static void Describe(ComponentType<CameraCircle>& t);

private:
    LogOnce m_once;
};
