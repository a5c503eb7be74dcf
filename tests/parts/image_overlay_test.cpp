// Image overlays on the recording device: call order, colour interpolation, textured entries,
// switching off, the buffer made once, and failures.
#include "parts/image_overlay.h"

#include <gtest/gtest.h>

#include "platform/api/d3d_application.h"
#include "tests/parts/quad_capture.h"

namespace {

// Runs an ImageOverlay against the recording device and reads back its calls, its vertices and the
// states in force at each quad. SetSize and AddEntry only prepare the overlay; Draw(time) makes
// the vertex buffer when a visible entry first needs it, refills it for each entry inside its
// window and switches off entries that are past. The fixture therefore has no buffer step, and a
// picture is given only by the tests that want one.
struct OverlayTest : ::testing::Test {
    DeviceRef<QuadDevice> dev;
    ImageOverlay overlay{dev.device};

    void SetUp() override {
        overlay.SetSize(640, 480);
        dev->BeginScene();
        dev->ClearAll();
    }
    // Gives the overlay a picture made on the device ("texture#N").
    void GivePicture() {
        // The texture goes straight into the overlay's own pointer, with no file involved.
        // Clearing the log does not restart the resource numbers, so the picture is texture#1 and
        // the buffer made later is vb#2.
        ASSERT_EQ(dev->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, overlay.picture.put()), S_OK);
        dev->ClearAll();
    }
};

const RGBColor kClear(0, 0, 0, 0), kOpaque(0, 0, 0, 1);

TEST_F(OverlayTest, EmptyOverlayTouchesNothing) {
    EXPECT_EQ(overlay.Draw(1.0f), S_OK);
    EXPECT_TRUE(dev->calls.empty());
}

TEST_F(OverlayTest, DrawsATexturedEntryInTheFixedCallOrder) {
    GivePicture();
    overlay.AddEntry(0.0f, 2.0f, kClear, kOpaque, true);
    EXPECT_EQ(overlay.Draw(1.0f), S_OK);
    // Depth writes are off only around the draw, so the quad cannot hide geometry drawn after it.
    // Colour operation 2 takes the first argument alone, by default the texture, so the entry's
    // colour does not tint the picture; 4 is modulate, put back afterwards.
    std::vector<std::string> expected = {
        "CreateVertexBuffer(112, 8, 0x144, 1) -> vb#2",
        "SetStreamSource(0, vb#2, 28)",
        "SetVertexShader(0x144)",
        "SetTexture(0, texture#1)",
        "SetRenderState(D3DRS_ALPHABLENDENABLE, 1)",
        "SetRenderState(D3DRS_SRCBLEND, 5)",
        "SetRenderState(D3DRS_DESTBLEND, 6)",
        "SetTextureStageState(0, D3DTSS_COLOROP, 2)",
        "SetRenderState(D3DRS_ZWRITEENABLE, 0)",
        "DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2)",
        "SetRenderState(D3DRS_ZWRITEENABLE, 1)",
        "SetTextureStageState(0, D3DTSS_COLOROP, 4)",
        "SetRenderState(D3DRS_ALPHABLENDENABLE, 0)",
    };
    EXPECT_EQ(dev->calls, expected);
    ASSERT_EQ(dev->quads.size(), 1u);
    // These two values were captured at the moment of the draw; by now the device states have been
    // put back.
    EXPECT_EQ(dev->quads[0].zWrite, 0u);
    EXPECT_EQ(dev->quads[0].colorOp, DWORD(D3DTOP_SELECTARG1));
    EXPECT_EQ(dev->NameOf(dev->textures[0]), "texture#1");  // stays bound after the draw
}

TEST_F(OverlayTest, ColoursInterpolateFromStartToEnd) {
    struct Case {
        RGBColor from, to;
        float time;
        D3DCOLOR diffuse;
    } cases[] = {
        {kClear, kOpaque, 0.0f, 0x00000000u},
        {kClear, kOpaque, 1.0f, 0x7f000000u},
        {kClear, kOpaque, 2.0f, 0xff000000u},
        {kOpaque, kOpaque, 0.3f, 0xff000000u},
        {kOpaque, kClear, 2.0f, 0x00000000u},
        {kOpaque, kClear, 1.0f, 0x7f000000u},
        {RGBColor(1, 1, 1, 1), RGBColor(1, 1, 1, 0), 1.0f, 0x7fffffffu},
        {RGBColor(1, 0, 0.5f, 0), RGBColor(0, 1, 0.5f, 1), 1.0f, 0x7f7f7f7fu},
    };
    // Each channel, alpha included, moves linearly and is then cut to a whole number. Red going 1
    // to 0 and green going 0 to 1 both stand at 0.5 halfway, which is 127.5 and so 0x7f. A result
    // of alpha 0 is still drawn.
    for (const Case& c : cases) {
        ImageOverlay o(dev.device);
        o.SetSize(640, 480);
        o.AddEntry(0.0f, 2.0f, c.from, c.to, false);
        dev->quads.clear();
        o.Draw(c.time);
        ASSERT_EQ(dev->quads.size(), 1u);
        EXPECT_EQ(dev->quads[0].vertices[3].diffuse, c.diffuse) << "at " << c.time;
        EXPECT_EQ(dev->quads[0].texture, "null");
    }
}

TEST_F(OverlayTest, QuadCoversTheSetSize) {
    // Replaces the size given by the fixture; the vertices follow the latest size because they are
    // filled during Draw.
    overlay.SetSize(800, 600);
    overlay.AddEntry(0.0f, 1.0f, kOpaque, kOpaque, false);
    overlay.Draw(0.5f);
    ASSERT_EQ(dev->quads.size(), 1u);
    EXPECT_EQ(dev->quads[0].vertices[3].x, 800.0f);
    EXPECT_EQ(dev->quads[0].vertices[3].y, 600.0f);
    EXPECT_EQ(dev->quads[0].vertices[1].tu, 1.0f);
    EXPECT_EQ(dev->quads[0].vertices[2].tv, 1.0f);
}

TEST_F(OverlayTest, TouchingWindowsAreBothDrawnAndPastEntriesStayOff) {
    GivePicture();
    overlay.AddEntry(0.0f, 3.0f, kClear, kOpaque, true);
    overlay.AddEntry(3.0f, 5.0f, kOpaque, kOpaque, true);
    overlay.Draw(3.0f);
    // Both ends of a window are inclusive, so at 3.0 the first entry shows its end colour and the
    // second its start colour, one quad each.
    ASSERT_EQ(dev->quads.size(), 2u);
    EXPECT_EQ(dev->quads[0].Alpha(), 255u);
    EXPECT_EQ(dev->quads[1].Alpha(), 255u);
    overlay.Draw(3.5f);
    EXPECT_EQ(dev->quads.size(), 3u);
    EXPECT_FALSE(overlay.entries[0].active);
    overlay.Draw(1.0f);  // the first entry does not come back
    ASSERT_EQ(dev->quads.size(), 3u);
    overlay.Draw(6.0f);
    EXPECT_FALSE(overlay.entries[1].active);
    EXPECT_EQ(dev->quads.size(), 3u);
}

TEST_F(OverlayTest, BufferIsMadeOnceAndRefilled) {
    overlay.AddEntry(0.0f, 10.0f, kClear, kOpaque, false);
    overlay.AddEntry(0.0f, 10.0f, kOpaque, kClear, false);
    // Five frames at 0, 1, 2, 3 and 4 with two visible entries each give the ten quads expected
    // below, all from a single buffer.
    for (float t = 0.0f; t < 5.0f; t += 1.0f) overlay.Draw(t);
    EXPECT_EQ(dev->CallsStartingWith("CreateVertexBuffer").size(), 1u);
    EXPECT_EQ(dev->quads.size(), 10u);
}

TEST_F(OverlayTest, TexturedEntryWithoutPictureIsDrawnUntextured) {
    // A failed load leaves the picture null but does not disable the overlay: the entry keeps its
    // timing and alpha and is drawn with no texture bound.
    EXPECT_EQ(overlay.LoadPicture("no/such/picture.bmp"), D3DAPPERR_MEDIANOTFOUND);
    EXPECT_EQ(overlay.picture, nullptr);
    overlay.AddEntry(0.0f, 2.0f, kClear, kOpaque, true);
    overlay.Draw(1.0f);
    ASSERT_EQ(dev->quads.size(), 1u);
    EXPECT_EQ(dev->quads[0].texture, "null");
    EXPECT_EQ(dev->quads[0].Alpha(), 127u);
}

TEST_F(OverlayTest, PlainEntryOfAnOverlayWithAPictureBindsNoTexture) {
    GivePicture();
    // The entry's own flag decides about the texture, not whether a picture is present.
    overlay.AddEntry(0.0f, 2.0f, kClear, kOpaque, false);
    overlay.Draw(1.0f);
    ASSERT_EQ(dev->quads.size(), 1u);
    EXPECT_EQ(dev->quads[0].texture, "null");
}

TEST_F(OverlayTest, ZeroLengthEntryShowsItsEndColourAtItsOneMoment) {
    overlay.AddEntry(4.0f, 4.0f, kClear, kOpaque, false);
    overlay.Draw(4.0f);
    ASSERT_EQ(dev->quads.size(), 1u);
    EXPECT_EQ(dev->quads[0].Alpha(), 255u);
    // The smallest step past the end is enough to expire the entry, since there is no tolerance in
    // the comparison; 4.0001 is still distinct from 4.0 in a float.
    overlay.Draw(4.0001f);
    EXPECT_FALSE(overlay.entries[0].active);
}

TEST_F(OverlayTest, FullTableRefusesFurtherEntries) {
    for (uint32_t i = 0; i < kMaxOverlayEntries; ++i)
        ASSERT_EQ(overlay.AddEntry(0.0f, 1.0f, kClear, kOpaque, false), S_OK);
    EXPECT_EQ(overlay.AddEntry(0.0f, 1.0f, kClear, kOpaque, false), E_FAIL);
    EXPECT_EQ(overlay.count, kMaxOverlayEntries);
}

TEST(OverlayFailures, RefusedBufferEndsTheDrawAndLeavesTheRestForLater) {
    DeviceRef<QuadDevice> dev;
    bool refuse = true;
    // The flag is captured by reference, so setting it to false later lets the same device accept
    // the second attempt.
    dev->failCreate = [&](const std::string&) { return refuse; };
    ImageOverlay overlay(dev.device);
    overlay.SetSize(640, 480);
    overlay.AddEntry(0.0f, 1.0f, kClear, kOpaque, false);  // already over: switched off
    overlay.AddEntry(0.0f, 4.0f, kClear, kOpaque, false);  // on screen: the draw fails here
    overlay.AddEntry(0.0f, 1.0f, kClear, kOpaque, false);  // over, but not reached this time
    dev->BeginScene();
    // The table is walked in order and the walk stops at the failing entry. Expiry needs no
    // buffer, so the first entry is already off, while the third keeps its active flag until the
    // next Draw.
    EXPECT_EQ(overlay.Draw(2.0f), E_FAIL);
    EXPECT_TRUE(dev->quads.empty());
    EXPECT_FALSE(overlay.entries[0].active);
    EXPECT_TRUE(overlay.entries[2].active);
    refuse = false;
    EXPECT_EQ(overlay.Draw(2.0f), S_OK);
    EXPECT_EQ(dev->quads.size(), 1u);
    EXPECT_FALSE(overlay.entries[2].active);
}

TEST(OverlayFailures, BufferThatCannotBeLockedSkipsTheEntry) {
    DeviceRef<QuadDevice> dev;
    dev->failBufferLocks = true;
    ImageOverlay overlay(dev.device);
    overlay.SetSize(640, 480);
    overlay.AddEntry(0.0f, 4.0f, kClear, kOpaque, false);
    dev->BeginScene();
    EXPECT_EQ(overlay.Draw(2.0f), S_OK);
    EXPECT_TRUE(dev->quads.empty());
    // The log also holds the buffer's creation and BeginScene, so only the state-setting calls are
    // checked: none may come before a successful lock.
    EXPECT_TRUE(dev->CallsStartingWith("Set").empty());
}

}  // namespace
