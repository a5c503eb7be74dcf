// Colour fades on the recording device: call order, alpha ramp, colours, switching off, failures.
#include "parts/color_fader.h"

#include <gtest/gtest.h>

#include "tests/parts/quad_capture.h"

namespace {

// Runs a ColorFader against a device that logs calls by name and keeps the vertices of drawn
// quads, so the tests can compare exact call lists and packed colours. The fixture makes the
// vertex buffer, begins a scene and then empties the log, which leaves only the fader's later
// calls to be seen. AddFade fills a table and Draw(time) walks it, so the order of Draw calls
// matters: an entry found past its end stays off. The failure tests build their own device to set
// its refusals before CreateBuffer runs.
struct FaderTest : ::testing::Test {
    DeviceRef<QuadDevice> dev;
    ColorFader fader{dev.device, 640, 480};

    void SetUp() override {
        ASSERT_EQ(fader.CreateBuffer(), S_OK);
        dev->BeginScene();
        dev->ClearAll();
    }
};

TEST_F(FaderTest, CreatesOneManagedWriteOnlyQuadBuffer) {
    DeviceRef<QuadDevice> other;
    ColorFader f(other.device, 640, 480);
    EXPECT_EQ(f.CreateBuffer(), S_OK);
    // The 112 bytes are four vertices of 28 bytes. Usage 8 is write-only, pool 1 is managed, and
    // format 0x144 joins pre-transformed position (0x004), diffuse colour (0x040) and one set of
    // texture coordinates (0x100).
    EXPECT_EQ(other->calls, std::vector<std::string>{"CreateVertexBuffer(112, 8, 0x144, 1) -> vb#1"});
}

TEST_F(FaderTest, EmptyFaderTouchesNothing) {
    EXPECT_EQ(fader.Draw(1.0f), S_OK);
    EXPECT_TRUE(dev->calls.empty());
}

TEST_F(FaderTest, DrawsOneEntryInTheFixedCallOrder) {
    fader.AddFade(0.0f, 1.0f, RGBColor(1, 1, 1, 1));
    EXPECT_EQ(fader.Draw(0.5f), S_OK);
    // Blend factors 5 and 6 are source alpha and inverse source alpha. Stage 0 gets a null
    // texture, since one left bound by an earlier draw would otherwise mix into the fade.
    std::vector<std::string> expected = {
        "SetStreamSource(0, vb#1, 28)",
        "SetVertexShader(0x144)",
        "SetTexture(0, null)",
        "SetRenderState(D3DRS_ALPHABLENDENABLE, 1)",
        "SetRenderState(D3DRS_SRCBLEND, 5)",
        "SetRenderState(D3DRS_DESTBLEND, 6)",
        "DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2)",
        "SetRenderState(D3DRS_ALPHABLENDENABLE, 0)",
    };
    EXPECT_EQ(dev->calls, expected);
    // Depth state is left alone and the blend factors stay set.
    EXPECT_EQ(dev->renderStates.count(D3DRS_ZWRITEENABLE), 0u);
    EXPECT_EQ(dev->renderStates[D3DRS_SRCBLEND], DWORD(D3DBLEND_SRCALPHA));
}

TEST_F(FaderTest, QuadCoversTheSizeGivenAtConstruction) {
    fader.AddFade(0.0f, 1.0f, RGBColor(1, 0, 0, 1));
    dev->backBufferWidth = 800;  // a later reset does not change the covered area
    fader.Draw(1.0f);
    ASSERT_EQ(dev->quads.size(), 1u);
    const ScreenVertex* v = dev->quads[0].vertices;
    // Each row is x, y, tu, tv in strip order: top left, top right, bottom left, bottom right.
    // That order lets four vertices form two triangles.
    const float expected[4][4] = {{0, 0, 0, 0}, {640, 0, 1, 0}, {0, 480, 0, 1}, {640, 480, 1, 1}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(v[i].x, expected[i][0]) << i;
        EXPECT_EQ(v[i].y, expected[i][1]) << i;
        EXPECT_EQ(v[i].tu, expected[i][2]) << i;
        EXPECT_EQ(v[i].tv, expected[i][3]) << i;
        EXPECT_EQ(v[i].z, 0.0f);
        EXPECT_EQ(v[i].rhw, 1.0f);
        EXPECT_EQ(v[i].diffuse, 0xffff0000u);
    }
}

struct AlphaCase {
    float start, end, time;
    uint32_t alpha;
};

TEST_F(FaderTest, AlphaRampsAndTruncates) {
    // The road part's own windows included: its flashes and its closing white.
    const AlphaCase cases[] = {
        {2.0f, 4.0f, 2.0f, 0},      {2.0f, 4.0f, 3.0f, 127},     {2.0f, 4.0f, 4.0f, 255},
        {2.0f, 4.0f, 2.01f, 1},     {20.0f, 20.1f, 20.05f, 127}, {20.0f, 20.1f, 20.1f, 255},
        {29.4f, 30.4f, 29.9f, 127}, {29.4f, 30.4f, 30.4f, 255},  {21.4f, 21.5f, 21.4f, 0},
    };
    for (const AlphaCase& c : cases) {
        ColorFader f(dev.device, 640, 480);
        f.CreateBuffer();
        f.AddFade(c.start, c.end, RGBColor(1, 1, 1, 1));
        // The faders of this loop share one device, so the previous case's quad has to go before
        // index 0 can mean this one.
        dev->quads.clear();
        f.Draw(c.time);
        ASSERT_EQ(dev->quads.size(), 1u) << c.start << ".." << c.end << " at " << c.time;
        EXPECT_EQ(dev->quads[0].Alpha(), c.alpha) << c.start << ".." << c.end << " at " << c.time;
    }
}

TEST_F(FaderTest, ColourChannelsTruncateAndTheColoursAlphaPlaysNoPart) {
    fader.AddFade(0.0f, 1.0f, RGBColor(0.5f, 1.0f, 0.0f, 0.0f));
    fader.AddFade(0.0f, 1.0f, RGBColor(1, 1, 1, 0));
    fader.AddFade(0.0f, 1.0f, RGBColor(1, 1, 1, 1));
    fader.Draw(1.0f);
    ASSERT_EQ(dev->quads.size(), 3u);
    // Half red is 127.5, cut to 0x7f. The leading 0xff is the ramp at its end, although this
    // colour's own alpha is 0.
    EXPECT_EQ(dev->quads[0].vertices[0].diffuse, 0xff7fff00u);
    EXPECT_EQ(dev->quads[1].vertices[0].diffuse, 0xffffffffu);
    EXPECT_EQ(dev->quads[2].vertices[0].diffuse, 0xffffffffu);
}

TEST_F(FaderTest, EntryPastItsEndSwitchesOffForGood) {
    fader.AddFade(1.0f, 2.0f, RGBColor(1, 1, 1, 1));
    fader.Draw(0.5f);  // not begun
    EXPECT_TRUE(dev->quads.empty());
    EXPECT_TRUE(fader.entries[0].active);
    fader.Draw(2.5f);  // past the end: off without a draw
    EXPECT_TRUE(dev->quads.empty());
    EXPECT_FALSE(fader.entries[0].active);
    fader.Draw(1.5f);  // an earlier time does not bring it back
    EXPECT_TRUE(dev->quads.empty());
    EXPECT_TRUE(dev->calls.empty());
}

TEST_F(FaderTest, OverlappingEntriesDrawInTableOrderFromOneBuffer) {
    fader.AddFade(0.0f, 2.0f, RGBColor(1, 0, 0, 1));
    fader.AddFade(1.0f, 3.0f, RGBColor(0, 0, 1, 1));
    fader.Draw(1.0f);
    fader.Draw(2.0f);
    ASSERT_EQ(dev->quads.size(), 4u);
    EXPECT_EQ(dev->quads[0].vertices[0].diffuse, 0x7fff0000u);
    // An entry at its very first moment is drawn too, with alpha 0, while the one halfway through
    // 0..2 has 0x7f. At time 2 the first has reached 0xff and the second is halfway.
    EXPECT_EQ(dev->quads[1].vertices[0].diffuse, 0x000000ffu);
    EXPECT_EQ(dev->quads[2].vertices[0].diffuse, 0xffff0000u);
    EXPECT_EQ(dev->quads[3].vertices[0].diffuse, 0x7f0000ffu);
    EXPECT_TRUE(dev->CallsStartingWith("CreateVertexBuffer").empty());
    EXPECT_EQ(dev->CallsStartingWith("SetStreamSource(0, vb#1, 28)").size(), 4u);
}

TEST_F(FaderTest, ZeroLengthEntryIsOpaqueAtItsOneMoment) {
    // With equal start and end the duration is 0, so elapsed time over duration has no usable
    // value; full alpha is expected in its place.
    fader.AddFade(5.0f, 5.0f, RGBColor(1, 1, 1, 1));
    fader.Draw(4.9f);
    EXPECT_TRUE(dev->quads.empty());
    fader.Draw(5.0f);
    ASSERT_EQ(dev->quads.size(), 1u);
    EXPECT_EQ(dev->quads[0].Alpha(), 255u);
    fader.Draw(5.1f);
    EXPECT_EQ(dev->quads.size(), 1u);
    EXPECT_FALSE(fader.entries[0].active);
}

TEST_F(FaderTest, FullTableRefusesFurtherEntries) {
    for (uint32_t i = 0; i < kMaxFades; ++i) ASSERT_EQ(fader.AddFade(0.0f, 1.0f, RGBColor(1, 1, 1, 1)), S_OK);
    EXPECT_EQ(fader.AddFade(0.0f, 1.0f, RGBColor(1, 1, 1, 1)), E_FAIL);
    EXPECT_EQ(fader.count, kMaxFades);
    EXPECT_EQ(fader.entries[kMaxFades - 1].duration, 1.0f);
}

TEST(FaderFailures, NoBufferDrawsNothingButStillSwitchesOff) {
    DeviceRef<QuadDevice> dev;
    dev->failCreate = [](const std::string&) { return true; };
    ColorFader fader(dev.device, 640, 480);
    EXPECT_EQ(fader.CreateBuffer(), E_FAIL);
    EXPECT_EQ(fader.vertexBuffer, nullptr);
    fader.AddFade(0.0f, 1.0f, RGBColor(1, 1, 1, 1));
    dev->ClearAll();
    EXPECT_EQ(fader.Draw(0.5f), S_OK);
    EXPECT_TRUE(dev->calls.empty());
    // Expiry does not depend on the buffer: the table still ages when nothing can be drawn.
    fader.Draw(2.0f);
    EXPECT_FALSE(fader.entries[0].active);
}

TEST(FaderFailures, BufferThatCannotBeLockedSkipsTheEntry) {
    DeviceRef<QuadDevice> dev;
    dev->failBufferLocks = true;
    ColorFader fader(dev.device, 640, 480);
    ASSERT_EQ(fader.CreateBuffer(), S_OK);
    fader.AddFade(0.0f, 1.0f, RGBColor(1, 1, 1, 1));
    dev->ClearAll();
    EXPECT_EQ(fader.Draw(0.5f), S_OK);
    // The empty log shows that the lock is tried before the first state change, so a failed one
    // leaves no half-set device state. The entry stays active for a later Draw.
    EXPECT_TRUE(dev->calls.empty());
    EXPECT_TRUE(fader.entries[0].active);
}

}  // namespace
