// A body moved by the physics world (dynamic) or by code (kinematic). Its shape is made
// of the colliders on its object and on children that have no body of their own.
//
// Dynamic bodies write their pose to the transform after each step; with `interpolate`
// the rendered pose is blended between the last two steps by Time::physicsAlpha(), so
// motion looks smooth when frames and steps do not line up. Setting the transform of a
// dynamic body from code teleports it (velocity kept).
//
// Kinematic bodies follow their transform (a teleport: no push) or movePosition /
// moveRotation (a sweep over the next step, pushing dynamic bodies in the way).
// The centre of mass is the object's origin. A body that is disabled (or its object
// deactivated) comes back at rest.
#pragma once

#include <cstdint>

#include "host/scene/Scene.h"

class PhysicsWorld;
struct PhysicsActor;

enum class ForceMode { Force, Acceleration, Impulse, VelocityChange };
BS_ENUM_NAMES(ForceMode, "Force", "Acceleration", "Impulse", "VelocityChange")

// Freezes, in world axes.
enum RigidbodyConstraints : uint32_t {
    FreezeNone = 0,
    FreezePositionX = 1 << 1,
    FreezePositionY = 1 << 2,
    FreezePositionZ = 1 << 3,
    FreezeRotationX = 1 << 4,
    FreezeRotationY = 1 << 5,
    FreezeRotationZ = 1 << 6,
    FreezePosition = FreezePositionX | FreezePositionY | FreezePositionZ,
    FreezeRotation = FreezeRotationX | FreezeRotationY | FreezeRotationZ,
    FreezeAll = FreezePosition | FreezeRotation,
};

class RigidBody : public Component {
public:
    float mass = 1.0f;
    float drag = 0.0f;          // linear: v shrinks by 1 / (1 + drag * dt) per step
    float angularDrag = 0.05f;
    bool useGravity = true;
    bool isKinematic = false;
    bool interpolate = false;   // blend the rendered pose between steps (lags one step)
    // Sweeps its motion every step: it stops at the surface it meets instead of sinking
    // into it for a step (boxes dropped at 0.02 s steps otherwise sink by speed x step
    // before being pushed out) and never passes through thin objects. Costs a sweep.
    bool continuous = false;
    bool freezePositionX = false, freezePositionY = false, freezePositionZ = false;
    bool freezeRotationX = false, freezeRotationY = false, freezeRotationZ = false;

    Vec3 velocity() const;
    void setVelocity(Vec3 v);
    Vec3 angularVelocity() const; // radians per second, world axes
    void setAngularVelocity(Vec3 w);

    void addForce(Vec3 force, ForceMode mode = ForceMode::Force);
    void addRelativeForce(Vec3 localForce, ForceMode mode = ForceMode::Force);
    void addTorque(Vec3 torque, ForceMode mode = ForceMode::Force);
    void addForceAtPosition(Vec3 force, Vec3 worldPoint, ForceMode mode = ForceMode::Force);

    // Kinematic: moves there over the next step. Dynamic: teleports at the next step.
    void movePosition(Vec3 p);
    void moveRotation(Quat q);

    uint32_t constraints() const;
    void setConstraints(uint32_t freeze);

    // The pose of the body in the physics world (not the interpolated transform).
    Vec3 position() const;
    Quat rotation() const;
    bool isSleeping() const;
    void wakeUp();
    void sleep();

    void onEnable() override;
    void onDisable() override;

    static void Describe(ComponentType<RigidBody>& t) {
        t.field("mass", &RigidBody::mass)
            .field("drag", &RigidBody::drag)
            .field("angularDrag", &RigidBody::angularDrag)
            .field("useGravity", &RigidBody::useGravity)
            .field("isKinematic", &RigidBody::isKinematic)
            .field("interpolate", &RigidBody::interpolate)
            .field("continuous", &RigidBody::continuous)
            .field("freezePositionX", &RigidBody::freezePositionX)
            .field("freezePositionY", &RigidBody::freezePositionY)
            .field("freezePositionZ", &RigidBody::freezePositionZ)
            .field("freezeRotationX", &RigidBody::freezeRotationX)
            .field("freezeRotationY", &RigidBody::freezeRotationY)
            .field("freezeRotationZ", &RigidBody::freezeRotationZ);
    }

private:
    friend class PhysicsWorld;
    PhysicsWorld* m_world = nullptr;
    PhysicsActor* m_actor = nullptr;
    // Requests made before the body reaches the world (or between steps).
    Vec3 m_force, m_torque;
    Vec3 m_pendingVelocity, m_pendingAngular;
    bool m_setVelocity = false, m_setAngular = false;
    Vec3 m_dv, m_dw; // impulses and velocity changes waiting for the body
    Vec3 m_movePos;
    Quat m_moveRot;
    bool m_hasMovePos = false, m_hasMoveRot = false;
};
