// Driving DemoApp through the framework in tests: a clock that reads out scripted times, one per
// presented frame, and a test content directory with music.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/demo_app.h"
#include "platform/api/d3d_application.h"

// Frame n reads times[n] (n = frames presented so far); past the script the time stays at 188.
class ScriptedFrameClock : public FrameClock {
public:
    ScriptedFrameClock(std::vector<double> times, const uint64_t* presented)
        : times(std::move(times)), presented(presented) {}
    void Start() override {}
    void Stop() override {}
    void Resume() override {}
    double Seconds() override { return *presented < times.size() ? times[*presented] : 188.0; }

private:
    std::vector<double> times;
    const uint64_t* presented;
};

struct Report {
    std::string text;
    ReportKind kind;
};

// A DemoApp that counts its presented frames, keeps every report and logs the lifecycle slots.
class ScriptedDemo : public DemoApp {
public:
    explicit ScriptedDemo(std::vector<double> times) {
        // No display and no sound card needed, whoever runs the test.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        SetClock(std::make_unique<ScriptedFrameClock>(std::move(times), &presented));
        onReport = [this](const std::string&, const std::string& text, ReportKind kind) {
            reports.push_back({text, kind});
        };
    }
    HRESULT CreateDeviceResources() override {
        slots.push_back("CreateDeviceResources");
        return DemoApp::CreateDeviceResources();
    }
    HRESULT ResetDeviceResources() override {
        slots.push_back("ResetDeviceResources");
        if (onReset) onReset();
        return DemoApp::ResetDeviceResources();
    }
    HRESULT LoseDeviceResources() override {
        slots.push_back("LoseDeviceResources");
        return DemoApp::LoseDeviceResources();
    }
    HRESULT DestroyDeviceResources() override {
        slots.push_back("DestroyDeviceResources");
        bool allParts = terrain && road && hall && wire1 && wire2 && wire3 && wire4;
        HRESULT hr = DemoApp::DestroyDeviceResources();
        bool noneLeft = !terrain && !road && !hall && !wire1 && !wire2 && !wire3 && !wire4 && !activeCamera;
        if (allParts && noneLeft) slots.push_back("all parts destroyed");
        return hr;
    }
    HRESULT Shutdown() override {
        slots.push_back("Shutdown");
        return DemoApp::Shutdown();
    }

    std::function<void()> onReset;
    uint64_t presented = 0;
    std::vector<Report> reports;
    std::vector<std::string> slots;
};

// Writes the demo's scenes and pictures and a one-second data/valdrin.mp3 into dir.
bool WriteDemoDataWithMusic(const std::string& dir);
