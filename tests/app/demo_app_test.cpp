// DemoApp's lifecycle slots: its settings, the device rule, the default states after a reset, and
// a failed start (missing or bad music) reported as the generic text twice.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "app/demo_app.h"
#include "platform/gl/gl_api.h"
#include "platform/recording/recording_device.h"
#include "platform/testing/gl_state_query.h"
#include "platform/testing/headless_device.h"
#include "tests/platform/audio/test_mp3.h"

namespace fs = std::filesystem;

namespace {

// The reports are compared as whole strings, so the line breaks inside these texts count as well.
const std::string kGeneric = "Generic application error. Enable\ndebug output for detailed information.";
const std::string kExit = "\n\nThis sample will now exit.";
const std::string kSwitching =
    "\n\nSwitching to the reference rasterizer,\na software device that implements the entire\nDirect3D feature set, "
    "but runs very slowly.";

// Reads the settings straight after construction. InitOnce and LoseDeviceResources are also called
// here without a device having been created, and must still succeed.
TEST(DemoAppTest, ConstructorSettings) {
    DemoApp app;
    EXPECT_EQ(app.windowTitle, "pelmo window");
    EXPECT_TRUE(app.useDepthBuffer);
    EXPECT_EQ(app.minDepthBits, 24u);
    EXPECT_EQ(app.minStencilBits, 0u);
    EXPECT_EQ(app.creationWidth, 640u);
    EXPECT_EQ(app.creationHeight, 480u);
    EXPECT_FALSE(app.showCursorWhenFullscreen);
    EXPECT_EQ(app.music, 0u);
    EXPECT_EQ(app.activeCamera, nullptr);
    EXPECT_EQ(app.InitOnce(), S_OK);
    EXPECT_EQ(app.LoseDeviceResources(), S_OK);
}

// The table states the rule: a pure device is refused however many clip planes it has, hardware
// and mixed vertex processing need at least 4, and software processing needs none. The
// neighbouring rows with 4 and 3 planes pin the limit.
TEST(DemoAppTest, AcceptDeviceRule) {
    struct Case {
        DWORD behaviour;
        DWORD clipPlanes;
        bool accepted;
    } cases[] = {
        {D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_PUREDEVICE, 8, false},
        {D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_PUREDEVICE, 8, false},
        {D3DCREATE_HARDWARE_VERTEXPROCESSING, 8, true},
        {D3DCREATE_HARDWARE_VERTEXPROCESSING, 4, true},
        {D3DCREATE_HARDWARE_VERTEXPROCESSING, 3, false},
        {D3DCREATE_HARDWARE_VERTEXPROCESSING, 0xFFFFFFFFu, true},  // unsigned comparison
        {D3DCREATE_MIXED_VERTEXPROCESSING, 4, true},
        {D3DCREATE_MIXED_VERTEXPROCESSING, 0, false},
        {D3DCREATE_SOFTWARE_VERTEXPROCESSING, 0, true},
        {D3DCREATE_SOFTWARE_VERTEXPROCESSING, 8, true},
    };
    DemoApp app;
    for (const Case& c : cases) {
        // Device type and colour format must make no difference, so each of the ten rows is tried
        // with all four combinations.
        for (D3DDEVTYPE type : {D3DDEVTYPE_HAL, D3DDEVTYPE_REF}) {
            for (D3DFORMAT format : {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5}) {
                // Starts from zeroed capabilities, so only the device type and the number of clip
                // planes can influence the answer.
                D3DCAPS8 caps{};
                caps.DeviceType = type;
                caps.MaxUserClipPlanes = c.clipPlanes;
                HRESULT hr = app.AcceptDevice(&caps, c.behaviour, format, 0, type);
                EXPECT_EQ(hr, c.accepted ? S_OK : E_FAIL) << std::hex << c.behaviour << " " << std::dec << c.clipPlanes;
            }
        }
    }
}

TEST(DemoAppTest, ResetDeviceResourcesSetsTheDefaultStatesInOrder) {
    DemoApp app;
    // Logs the calls it receives as text, so this test needs no OpenGL context.
    auto* device = new RecordingDevice();
    app.device = device;
    EXPECT_EQ(app.ResetDeviceResources(), S_OK);
    // The whole list is compared, so a missing, additional or reordered call fails. A state added
    // to ResetDeviceResources has to be added here at the same position.
    EXPECT_EQ(device->calls, (std::vector<std::string>{
                                 "SetTextureStageState(0, D3DTSS_COLOROP, 4)",
                                 "SetTextureStageState(0, D3DTSS_COLORARG1, 2)",
                                 "SetTextureStageState(0, D3DTSS_COLORARG2, 1)",
                                 "SetTextureStageState(0, D3DTSS_ALPHAOP, 4)",
                                 "SetTextureStageState(0, D3DTSS_ALPHAARG1, 2)",
                                 "SetTextureStageState(0, D3DTSS_ALPHAARG2, 1)",
                                 "SetTextureStageState(0, D3DTSS_MINFILTER, 2)",
                                 "SetTextureStageState(0, D3DTSS_MAGFILTER, 2)",
                                 "SetTextureStageState(0, D3DTSS_MIPFILTER, 2)",
                                 "SetTextureStageState(0, D3DTSS_ADDRESSU, 1)",
                                 "SetTextureStageState(0, D3DTSS_ADDRESSV, 1)",
                                 "SetRenderState(D3DRS_ZENABLE, 1)",
                                 "SetRenderState(D3DRS_FILLMODE, 3)",
                                 "SetRenderState(D3DRS_SHADEMODE, 2)",
                                 "SetRenderState(D3DRS_ZWRITEENABLE, 1)",
                                 "SetRenderState(D3DRS_CULLMODE, 3)",
                                 "SetRenderState(D3DRS_ZFUNC, 4)",
                                 "SetRenderState(D3DRS_DITHERENABLE, 1)",
                                 "SetRenderState(D3DRS_ALPHABLENDENABLE, 0)",
                                 "SetRenderState(D3DRS_ALPHATESTENABLE, 0)",
                                 "SetRenderState(D3DRS_FOGENABLE, 0)",
                                 "SetRenderState(D3DRS_SPECULARENABLE, 0)",
                                 "SetRenderState(D3DRS_STENCILENABLE, 0)",
                                 "SetRenderState(D3DRS_LIGHTING, 0)",
                                 "SetRenderState(D3DRS_AMBIENT, 0xffffffff)",
                             }));
    // Detached before the test gives up its own reference, so the app is not left holding a
    // pointer to a released device.
    app.device = nullptr;
    device->Release();
}

// Counterpart of the recorded list: the same states read back from OpenGL after translation. For
// example, the D3DRS_ZFUNC value 4 recorded there has to arrive as GL_LEQUAL.
TEST(DemoAppTest, ResetDeviceResourcesReachesOpenGL) {
    auto headless = CreateHeadlessDevice(64, 64);
    // A machine that cannot create a headless context skips the test rather than failing it.
    if (!headless->ok()) GTEST_SKIP() << headless->error;
    DemoApp app;
    app.device = headless->device;
    EXPECT_EQ(app.ResetDeviceResources(), S_OK);
    // The device belongs to headless, so the app only borrows it and lets go of it before either
    // is destroyed.
    app.device = nullptr;
    GlFixedFunctionState s = QueryGlState();
    EXPECT_TRUE(s.depthTest);
    EXPECT_EQ(s.depthFunc, unsigned(GL_LEQUAL));
    EXPECT_TRUE(s.depthMask);
    EXPECT_TRUE(s.cullFace);
    EXPECT_FALSE(s.blend);
    EXPECT_FALSE(s.lighting);
    EXPECT_FALSE(s.alphaTest);
    EXPECT_FALSE(s.fog);
    EXPECT_FALSE(s.stencilTest);
    EXPECT_TRUE(s.dither);
    // The ambient colour 0xffffffff has 255 in each channel, which becomes 1.0 in OpenGL.
    for (float c : s.lightModelAmbient) EXPECT_FLOAT_EQ(c, 1.0f);
    EXPECT_EQ(s.shadeModel, unsigned(GL_SMOOTH));
    EXPECT_EQ(s.polygonMode, unsigned(GL_FILL));
    EXPECT_EQ(s.combineRgb, unsigned(GL_MODULATE));
    EXPECT_EQ(s.combineAlpha, unsigned(GL_MODULATE));
    EXPECT_EQ(s.magFilter, unsigned(GL_LINEAR));
    EXPECT_EQ(s.wrapS, unsigned(GL_REPEAT));
    EXPECT_EQ(s.wrapT, unsigned(GL_REPEAT));
}

// Runs DemoApp's start-up headless in an empty working directory, with the recording Direct3D
// object and the given music file.
class DemoStartTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time out of each other's
        // directories.
        dir = fs::temp_directory_path() / ("pelmo_demo_app_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        // The working directory is shared by the whole process, so it is saved before the change
        // and TearDown can put it back.
        previous = fs::current_path();
        fs::current_path(dir);
    }
    void TearDown() override {
        // Leaves the directory before deleting it. The error_code overload of remove_all does not
        // throw, so a failed clean-up does not fail the test.
        fs::current_path(previous);
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }

    // Copies of what happened during one start, which stay usable after the app and the recording
    // object are gone.
    struct Outcome {
        HRESULT created;
        std::vector<std::string> texts;
        std::vector<ReportKind> kinds;
        std::vector<std::string> devices;  // CreateDevice calls in order
    };
    // Runs one complete start and shutdown and returns what was observed. The app is local, so
    // every call begins from a newly constructed one.
    Outcome Start(const std::string& music, std::function<void(RecordingDirect3D&)> configure = nullptr) {
        Outcome out{};
        DemoApp app;
        app.musicFile = music.c_str();
        app.frameLimit = 1;
        // Stays null if the app never asks for a Direct3D object, hence the check before it is
        // read below.
        RecordingDirect3D* recording = nullptr;
        app.createDirect3D = [&]() -> IDirect3D8* {
            recording = new RecordingDirect3D();
            // The app receives the reference that comes with construction. This second one belongs
            // to the test and keeps the call log readable after the app has released its own.
            recording->AddRef();
            // Must run before the object is handed over, since the app picks its device from the
            // capabilities changed here.
            if (configure) configure(*recording);
            return recording;
        };
        app.onReport = [&](const std::string& caption, const std::string& text, ReportKind kind) {
            EXPECT_EQ(caption, "pelmo window");
            out.texts.push_back(text);
            out.kinds.push_back(kind);
        };
        out.created = app.Create(nullptr);
        // Run is called even when Create has failed, and must still return 0 with the music freed
        // and the window gone.
        EXPECT_EQ(app.Run(), 0);
        EXPECT_EQ(app.music, 0u) << "Shutdown freed the music";
        EXPECT_EQ(app.mainWindow, nullptr);
        if (recording) {
            for (const auto& call : recording->calls)
                if (call.find("CreateDevice") == 0) out.devices.push_back(call);
            recording->Release();
        }
        return out;
    }

    fs::path dir, previous;
};

// The three files stand for a missing, an empty and a malformed one; the working directory is
// empty, so the first does not exist. The start fails on the HAL device, reports the switch, fails
// again on the reference device and reports the exit, which gives two texts and two CreateDevice
// calls.
TEST_F(DemoStartTest, BadMusicShowsTheGenericTextTwiceAndEndsCleanly) {
    ASSERT_TRUE(WriteBytes("empty.mp3", ""));
    ASSERT_TRUE(WriteBytes("text.mp3", "not an mp3\n"));
    for (const char* music : {"data/valdrin.mp3", "empty.mp3", "text.mp3"}) {
        SCOPED_TRACE(music);
        Outcome out = Start(music);
        EXPECT_LT(out.created, 0);
        EXPECT_EQ(out.texts, (std::vector<std::string>{kGeneric + kSwitching, kGeneric + kExit}));
        EXPECT_EQ(out.kinds, (std::vector<ReportKind>{ReportKind::Switching, ReportKind::Exit}));
        EXPECT_EQ(out.devices, (std::vector<std::string>{"CreateDevice(0, HAL, 0x40)", "CreateDevice(0, REF, 0x20)"}));
        // The audio library was freed: it starts again.
        EXPECT_TRUE(BASS_Init(-1, 44100, 0, nullptr));
        // Freed again so that the next file in the loop finds the library uninitialised.
        EXPECT_TRUE(BASS_Free());
    }
}

// Ties the rule of AcceptDevice to the device really created, where 0x40 is hardware and 0x20
// software vertex processing. The second row offers a pure device, which the rule refuses, leaving
// plain hardware processing. The third has only 2 clip planes and falls back to software.
TEST_F(DemoStartTest, VertexProcessingFollowsTheDeviceRule) {
    struct Case {
        DWORD devCaps;
        DWORD clipPlanes;
        const char* created;
    } cases[] = {
        {D3DDEVCAPS_HWTRANSFORMANDLIGHT, 8, "CreateDevice(0, HAL, 0x40)"},
        {D3DDEVCAPS_HWTRANSFORMANDLIGHT | D3DDEVCAPS_PUREDEVICE, 6, "CreateDevice(0, HAL, 0x40)"},
        {D3DDEVCAPS_HWTRANSFORMANDLIGHT, 2, "CreateDevice(0, HAL, 0x20)"},
        {0, 8, "CreateDevice(0, HAL, 0x20)"},
    };
    for (const Case& c : cases) {
        // The music file does not exist here, so the start fails later on, but by then the first
        // CreateDevice call has been recorded.
        Outcome out = Start("data/valdrin.mp3", [&](RecordingDirect3D& d) {
            d.halCaps.DevCaps = c.devCaps;
            d.halCaps.MaxUserClipPlanes = c.clipPlanes;
        });
        ASSERT_FALSE(out.devices.empty());
        // Only the first call is compared: later ones come from the retry on the reference device,
        // which these capabilities do not describe.
        EXPECT_EQ(out.devices.front(), c.created);
    }
}

}  // namespace
