// Platform events routed to plain functions, for tests of a backend without the program.
#pragma once

#include <functional>

#include "platform/events.h"

namespace hv::test {

struct CallbackEvents : PlatformEvents {
    std::function<void(TimerId)> timer;
    std::function<void()> panelActivated;

    void onTimer(TimerId t) override {
        if (timer) timer(t);
    }
    void onPress(WindowId, MouseButton, double, double) override {}
    void onMove(WindowId, unsigned, double, double) override {}
    void onRelease(WindowId, MouseButton, double, double) override {}
    void onTrayButton(MouseButton) override {}
    void onMenuKey() override {}
    void onCloseRequest() override {}
    void onPanelCloseRequest() override {}
    void onPanelActivated() override {
        if (panelActivated) panelActivated();
    }
};

}  // namespace hv::test
