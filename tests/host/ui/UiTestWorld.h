// A scene with a 1280x720 screen canvas on the headless clock, for UI tests.
#pragma once

#include <gtest/gtest.h>

#include <functional>

#include "host/Engine.h"
#include "host/input/Input.h"
#include "host/render/Camera.h"
#include "host/ui/Canvas.h"
#include "host/ui/EventSystem.h"
#include "host/ui/Image.h"
#include "host/ui/InputModule.h"
#include "host/ui/UiSubsystem.h"

struct UiWorld {
    Engine engine;
    Scene* scene = nullptr;
    Canvas* canvas = nullptr;
    EventSystem* events = nullptr;

    UiWorld() {
        Camera::setOutputSize(1280, 720);
        engine.addSubsystem(std::make_unique<UiSubsystem>());
        auto s = std::make_unique<Scene>("UiTest");
        scene = s.get();
        engine.setScene(std::move(s));
        SceneObject* c = scene->createObject("Canvas");
        canvas = c->addComponent<Canvas>();
        SceneObject* es = scene->createObject("EventSystem");
        events = es->addComponent<EventSystem>();
        es->addComponent<MouseInputModule>();
    }
    // A child element with a rect (and an image, so the pointer can hit it).
    SceneObject* element(const char* name, Transform* parent, Vec2 aMin, Vec2 aMax, Vec2 pos, Vec2 size,
                         bool image = true) {
        SceneObject* o = scene->createObject(name, parent ? parent : &canvas->transform());
        UiRect* r = o->addComponent<UiRect>();
        r->anchorMin = aMin;
        r->anchorMax = aMax;
        r->anchoredPosition = pos;
        r->sizeDelta = size;
        if (image) o->addComponent<UiImage>();
        return o;
    }
    // One frame; `keys` sets key state after the poll starts (so downs count this frame).
    void frame(Vec2 mouse = {}, bool button = false, const std::function<void()>& keys = {}) {
        Input::beginPoll();
        if (keys) keys();
        Input::current().mousePosition = mouse;
        Input::current().mouseButtons[0] = button;
        engine.frame(1.0 / 60, 0);
    }
    static Rect rectOf(SceneObject* o) { return o->getComponent<UiRect>()->rect(); }
};
