/*
 * Moves its object according to a held state: the button methods only set m_move, and each physics
 * step applies it, scaled by the step's length, until BtnStop clears it. Pitch and yaw live in two
 * running totals seeded on the first frame, so turning never reads Euler angles back from the
 * transform.
 */
#include "flow/CameraScript.h"

#include "host/time/Time.h"

BS_COMPONENT(CameraScript)

void CameraScript::Describe(ComponentType<CameraScript>& t) {
    t.field("speed", &CameraScript::speed)
        .field("angularSpeed", &CameraScript::angularSpeed)
        .method("OnBtnForwDown", &CameraScript::OnBtnForwDown)
        .method("OnBtnBackDown", &CameraScript::OnBtnBackDown)
        .method("OnBtnLeftDown", &CameraScript::OnBtnLeftDown)
        .method("OnBtnRightDown", &CameraScript::OnBtnRightDown)
        .method("BtnStop", &CameraScript::BtnStop);
}

void CameraScript::onFirstFrame() {
    // The camera flies level-headed: whatever roll it starts with is dropped.
    Vec3 e = transform().eulerAngles();
    m_totalXAngleDeg = e.x;
    m_totalYAngleDeg = e.y;
    transform().setEulerAngles({m_totalXAngleDeg, m_totalYAngleDeg, 0});
}

void CameraScript::onPhysicsStep() {
    const float dt = Time::delta();
    Transform& t = transform();
    switch (m_move) {
    // Forward includes the pitch, so a camera looking down also descends.
    case Move::Forward: t.setPosition(t.position() + t.forward() * (speed * dt)); break;
    case Move::Backward: t.setPosition(t.position() - t.forward() * (speed * dt)); break;
    case Move::Left:
        // At 100 degrees per second, a step of 0.02 s turns the view by 2 degrees.
        m_totalYAngleDeg -= dt * angularSpeed;
        t.setEulerAngles({m_totalXAngleDeg, m_totalYAngleDeg, 0});
        break;
    case Move::Right:
        m_totalYAngleDeg += dt * angularSpeed;
        t.setEulerAngles({m_totalXAngleDeg, m_totalYAngleDeg, 0});
        break;
    case Move::None: break;
    }
}
