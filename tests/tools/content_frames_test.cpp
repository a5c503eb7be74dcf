// pelmo's own content as a viewer sees it, frame by frame on the OpenGL device without a display:
// the demo runs on the generated data with a scripted clock. In the closing parts, at every sampled
// time the part's frame is drawn three ways, whole, with its picture alone and with its scene alone:
// where the picture has letters no scene pixel may lie; the scenes are textured, so hardly a pixel
// of them is pure white; and their objects are gone while the picture fades out. On the road, the
// car ahead shows at the demo's own 640 x 480 until the camera passes it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "parts/hall_part.h"
#include "parts/image_overlay.h"
#include "parts/road_part.h"
#include "parts/wire_part.h"
#include "platform/testing/headless_device.h"
#include "scene/scene.h"
#include "tests/app/demo_run_helpers.h"
#include "tests/parts/test_content.h"
#include "tools/pelmo-make-content/lettering.h"

namespace {

namespace fs = std::filesystem;
using content::kPictureHeight;
using content::kPictureWidth;
using content::LetteringMask;

using Pixels = std::vector<uint32_t>;  // 0xAARRGGBB, top row first

fs::path BuildDir() {
    const char* dir = std::getenv("PELMO_BUILD_DIR");
    if (dir && *dir) return dir;
    return fs::read_symlink("/proc/self/exe").parent_path().parent_path().parent_path();
}

int Channel(uint32_t argb, int shift) { return int(argb >> shift & 0xFF); }
int MaxChannel(uint32_t argb) { return std::max({Channel(argb, 16), Channel(argb, 8), Channel(argb, 0)}); }
bool PureWhite(uint32_t argb) { return (argb & 0xFFFFFFu) == 0xFFFFFFu; }
int Difference(uint32_t a, uint32_t b) {
    return std::max({std::abs(Channel(a, 16) - Channel(b, 16)), std::abs(Channel(a, 8) - Channel(b, 8)),
                     std::abs(Channel(a, 0) - Channel(b, 0))});
}

// The four closing parts: where their windows start and which picture lies behind their scenes.
struct Closing {
    const char* name;
    double start;
    const char* picture;
    WirePart* (*part)(const DemoApp&);
};
const Closing kClosing[] = {
    {"wire1", 160, "szolthozzank.bmp", [](const DemoApp& app) -> WirePart* { return app.wire1; }},
    {"wire2", 167, "demot.bmp", [](const DemoApp& app) -> WirePart* { return app.wire2; }},
    {"wire3", 174, "koorrra.bmp", [](const DemoApp& app) -> WirePart* { return app.wire3; }},
    {"wire4", 181, "asztan.bmp", [](const DemoApp& app) -> WirePart* { return app.wire4; }},
};

// Part-local times sampled in every closing part: every quarter second, off the window's edges.
std::vector<double> LocalTimes() {
    std::vector<double> times;
    for (int k = 0; k < 28; ++k) times.push_back(0.1 + 0.25 * k);
    return times;
}

// One sampled moment of a closing part, drawn three ways.
struct Moment {
    double local;
    Pixels whole;    // as the part draws it: picture, then scene
    Pixels picture;  // the picture alone
    Pixels scene;    // the scene alone, over the cleared black
};

// The frames of every closing part at the sampled times, made once for all the tests below.
class ClosingFrames : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!why.empty() || !moments.empty()) return;
        const fs::path generator = BuildDir() / "pelmo-make-content";
        if (!fs::exists(generator)) {
            why = generator.string() + " not built";
            return;
        }
        ScopedWorkDir work;
        if (std::system(("'" + generator.string() + "' --out data > /dev/null").c_str()) != 0) {
            why = "the generator failed";
            return;
        }
        std::vector<double> times;
        std::vector<std::pair<size_t, double>> which;  // part and local time of every frame
        for (size_t p = 0; p < std::size(kClosing); ++p)
            for (double local : LocalTimes()) {
                times.push_back(kClosing[p].start + local);
                which.push_back({p, local});
            }
        ScriptedDemo app(times);
        app.onPresent = [&](IDirect3DDevice8* device) {
            const auto [p, local] = which[app.presented];
            WirePart& part = *kClosing[p].part(app);
            Moment m{local, {}, {}, {}};
            // The part has animated its scene and the timeline has applied its camera for this
            // frame; the view stays set while the frame is drawn again.
            part.Render(float(local));
            device->EndScene();
            m.whole = ReadBackBuffer(device);
            device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
            device->BeginScene();
            part.pictureOverlay->Draw(float(local));
            device->EndScene();
            m.picture = ReadBackBuffer(device);
            device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
            device->BeginScene();
            part.scene->Draw();
            device->EndScene();
            m.scene = ReadBackBuffer(device);
            moments[p].push_back(std::move(m));
            ++app.presented;
        };
        HRESULT created = app.Create(nullptr);
        if (FAILED(created)) {
            why = "no OpenGL device here";
            return;
        }
        if (app.Run() != 0) why = "the demo did not run to its end";
    }
    void SetUp() override {
        if (!why.empty()) GTEST_SKIP() << why;
        ASSERT_EQ(moments.size(), std::size(kClosing));
        for (const auto& [p, list] : moments) {
            ASSERT_EQ(list.size(), LocalTimes().size()) << kClosing[p].name;
            for (const Moment& m : list)
                for (const Pixels* frame : {&m.whole, &m.picture, &m.scene})
                    ASSERT_EQ(frame->size(), size_t(kPictureWidth) * kPictureHeight);
        }
    }

    static std::string why;
    static std::map<size_t, std::vector<Moment>> moments;  // by part
};
std::string ClosingFrames::why;
std::map<size_t, std::vector<Moment>> ClosingFrames::moments;

// The scene draws over the picture, whatever its depth: where the picture has letters (or their
// shadows), the frame must be the picture's own at every moment of the part.
TEST_F(ClosingFrames, NoScenePixelCoversThePicturesLettering) {
    for (size_t p = 0; p < std::size(kClosing); ++p) {
        const std::vector<uint8_t> mask = LetteringMask(kClosing[p].picture);
        ASSERT_EQ(mask.size(), size_t(kPictureWidth) * kPictureHeight);
        size_t letters = std::count(mask.begin(), mask.end(), 1);
        ASSERT_GT(letters, 1000u) << kClosing[p].picture;
        size_t covered = 0, worst = 0;
        double worstAt = 0;
        for (const Moment& m : moments[p]) {
            size_t here = 0;
            for (size_t i = 0; i < mask.size(); ++i) here += mask[i] && Difference(m.whole[i], m.picture[i]) > 2;
            covered += here;
            if (here > worst) worst = here, worstAt = m.local;
        }
        std::printf("%s: %zu scene pixels on the lettering (%zu pixels) over %zu frames; at most %zu, at %.2f s\n",
                    kClosing[p].name, covered, letters, moments[p].size(), worst, worstAt);
        RecordProperty(std::string(kClosing[p].name) + "_lettering_pixels_covered", int(covered));
        EXPECT_EQ(covered, 0u) << kClosing[p].name << ": most at local " << worstAt << " s (" << worst << ")";
    }
}

// Every object is textured: a scene drawn alone is pure white on hardly any pixel.
TEST_F(ClosingFrames, ScenesAloneAreHardlyEverPureWhite) {
    const double limit = 0.001;
    for (size_t p = 0; p < std::size(kClosing); ++p) {
        std::string shares;
        for (const Moment& m : moments[p]) {
            size_t white = std::count_if(m.scene.begin(), m.scene.end(), PureWhite);
            double share = double(white) / double(m.scene.size());
            char text[64];
            std::snprintf(text, sizeof text, " %.2f s %.3f%%", m.local, 100 * share);
            shares += text;
            EXPECT_LE(share, limit) << kClosing[p].name << " at local " << m.local << " s";
        }
        std::printf("%s: pure white in the scene alone:%s\n", kClosing[p].name, shares.c_str());
    }
}

// While the picture fades out (from 5 s) the objects leave with it: from 6 s, when the picture is
// at half strength, the scene alone draws nothing brighter than a dark shade.
TEST_F(ClosingFrames, ObjectsAreGoneBeforeThePictureHasFaded) {
    for (size_t p = 0; p < std::size(kClosing); ++p)
        for (const Moment& m : moments[p]) {
            if (m.local < 6.0) continue;
            size_t lit = std::count_if(m.scene.begin(), m.scene.end(), [](uint32_t c) { return MaxChannel(c) > 24; });
            EXPECT_EQ(lit, 0u) << kClosing[p].name << " at local " << m.local << " s";
        }
}

// An object's name without the *NODE_NAME keyword and quotes.
std::string ObjectName(const GeomObject& g) {
    std::string line = g.name.c_str();
    size_t open = line.find('"'), close = line.rfind('"');
    return open == std::string::npos || close <= open ? line : line.substr(open + 1, close - open - 1);
}

// What one object of a scene shows in the part's frame: the scene drawn alone with it, and the
// pixels where that differs from the scene drawn with the object's matrix collapsed to nothing.
struct ObjectPixels {
    bool found = false;
    size_t count = 0;
    double meanBrightness = 0;  // of the object's pixels, the brightest channel, 0..255
};

ObjectPixels MeasureObject(IDirect3DDevice8* device, Scene& scene, const std::string& name) {
    ObjectPixels out;
    GeomObject* object = nullptr;
    for (uint32_t i = 0; i < scene.objectCount; ++i)
        if (ObjectName(*scene.objects[i]) == name) object = scene.objects[i].get();
    if (!object) return out;
    out.found = true;
    auto draw = [&] {
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        device->BeginScene();
        scene.Draw();
        device->EndScene();
        return ReadBackBuffer(device);
    };
    Pixels with = draw();
    const D3DMATRIX kept = object->transform.matrix;
    object->transform.matrix = D3DMATRIX{};
    Pixels without = draw();
    object->transform.matrix = kept;
    double sum = 0;
    for (size_t i = 0; i < with.size() && i < without.size(); ++i)
        if (with[i] != without[i]) ++out.count, sum += MaxChannel(with[i]);
    out.meanBrightness = out.count ? sum / double(out.count) : 0;
    return out;
}

// Runs the demo on freshly generated content through the given demo times, measuring the named
// object of the scene that scene(app) gives at each.
std::vector<ObjectPixels> MeasureThroughTheDemo(const std::vector<double>& times, Scene* (*scene)(const DemoApp&),
                                                const std::string& name, std::string* why) {
    const fs::path generator = BuildDir() / "pelmo-make-content";
    if (!fs::exists(generator)) {
        *why = generator.string() + " not built";
        return {};
    }
    ScopedWorkDir work;
    if (std::system(("'" + generator.string() + "' --out data > /dev/null").c_str()) != 0) {
        *why = "the generator failed";
        return {};
    }
    ScriptedDemo app(times);
    std::vector<ObjectPixels> measured;
    app.onPresent = [&](IDirect3DDevice8* device) {
        measured.push_back(MeasureObject(device, *scene(app), name));
        ++app.presented;
    };
    if (FAILED(app.Create(nullptr))) {
        *why = "no OpenGL device here";
        return {};
    }
    EXPECT_EQ(app.Run(), 0);
    EXPECT_EQ(measured.size(), times.size());
    return measured;
}

// The car ahead on the road shows at the demo's own 640 x 480 until the camera passes it (13 s).
TEST(RoadFrames, TheCarAheadShowsUntilTheCameraPassesIt) {
    std::vector<double> locals, times;
    for (int k = 0; k < 12; ++k) locals.push_back(0.5 + k), times.push_back(77.6 + locals.back());
    std::string why;
    std::vector<ObjectPixels> car = MeasureThroughTheDemo(
        times, [](const DemoApp& app) { return app.road->scene; }, "CarAhead", &why);
    if (car.empty() && !why.empty()) GTEST_SKIP() << why;
    ASSERT_EQ(car.size(), locals.size());
    std::string text;
    for (size_t k = 0; k < car.size(); ++k) {
        ASSERT_TRUE(car[k].found) << "no object CarAhead in the road's scene";
        text += " " + std::to_string(car[k].count);
        EXPECT_GE(car[k].count, 120u) << "local " << locals[k] << " s";
    }
    std::printf("the car ahead's pixels at local 0.5 s, 1.5 s, ... 11.5 s:%s\n", text.c_str());
}

// The hall's star is lit on the side the eye sees, from its first sight on: its pixels are bright
// gold, not a dark bronze, whichever way it has turned.
TEST(HallFrames, TheStarIsLitOnTheSideTheEyeSees) {
    std::vector<double> locals, times;
    for (int k = 0; k < 13; ++k) locals.push_back(2 + 4 * k), times.push_back(108 + locals.back());
    std::string why;
    std::vector<ObjectPixels> star = MeasureThroughTheDemo(
        times, [](const DemoApp& app) { return app.hall->scene; }, "Star", &why);
    if (star.empty() && !why.empty()) GTEST_SKIP() << why;
    ASSERT_EQ(star.size(), locals.size());
    std::string text;
    for (size_t k = 0; k < star.size(); ++k) {
        ASSERT_TRUE(star[k].found) << "no object Star in the hall's scene";
        char item[32];
        std::snprintf(item, sizeof item, " %.0f", star[k].meanBrightness);
        text += item;
        EXPECT_GT(star[k].count, 2000u) << "local " << locals[k] << " s";
        EXPECT_GE(star[k].meanBrightness, 150.0) << "local " << locals[k] << " s";
    }
    std::printf("the star's mean brightness at local 2 s, 6 s, ... 50 s:%s\n", text.c_str());
}

}  // namespace
