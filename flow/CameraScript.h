// The desktop viewer's flying camera: while an on-screen button is held it flies forward
// or backward along its view, or turns left or right about the vertical, at `speed`
// units and `angularSpeed` degrees per second (each physics step). The scene binds each
// button's press to one of the Down operations and its release to BtnStop.
#pragma once

#include "host/scene/Scene.h"

class CameraScript : public Behaviour {
public:
    enum class Move { None = 0, Forward = 1, Backward = 2, Left = 3, Right = 4 };

    float speed = 2;
    float angularSpeed = 100;

    void OnBtnForwDown() { m_move = Move::Forward; }
    void OnBtnBackDown() { m_move = Move::Backward; }
    void OnBtnLeftDown() { m_move = Move::Left; }
    void OnBtnRightDown() { m_move = Move::Right; }
    void BtnStop() { m_move = Move::None; }
    Move move() const { return m_move; }

    void onFirstFrame() override;
    void onPhysicsStep() override;
    static void Describe(ComponentType<CameraScript>& t);

private:
    float m_totalXAngleDeg = 0; // pitch
    float m_totalYAngleDeg = 0; // yaw
    Move m_move = Move::None;
};
