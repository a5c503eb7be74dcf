// Allocation failures in the parts' set-up: every nothrow allocation in turn is refused. Init then
// returns E_FAIL, or S_OK where only a result it does not examine failed (a picture, a buffer) and
// the part still draws; Destroy releases what was made (the sanitizer build checks for leaks).
#include <gtest/gtest.h>

#include <memory>
#include <new>

#include "parts/hall_part.h"
#include "parts/road_part.h"
#include "parts/terrain_part.h"
#include "parts/wire_part.h"
#include "tests/parts/quad_capture.h"
#include "tests/parts/test_content.h"

namespace {
// -1: allocations succeed; n >= 0: the nothrow allocation after n more succeed is refused.
int allocationsBeforeFailure = -1;
int failedAllocations = 0;
}  // namespace

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (allocationsBeforeFailure == 0) {
        allocationsBeforeFailure = -1;
        ++failedAllocations;
        return nullptr;
    }
    if (allocationsBeforeFailure > 0) --allocationsBeforeFailure;
    try {
        return ::operator new(size);
    } catch (...) {
        return nullptr;
    }
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    if (allocationsBeforeFailure == 0) {
        allocationsBeforeFailure = -1;
        ++failedAllocations;
        return nullptr;
    }
    if (allocationsBeforeFailure > 0) --allocationsBeforeFailure;
    try {
        return ::operator new[](size);
    } catch (...) {
        return nullptr;
    }
}

namespace {

// Runs Init with the k-th allocation refused, for k = 0, 1, ... until Init gets through untouched.
template <typename MakePart>
void ExpectEveryRefusalFailsCleanly(MakePart make) {
    DeviceRef<QuadDevice> dev;
    for (int k = 0; k < 1000; ++k) {
        auto part = make();
        failedAllocations = 0;
        allocationsBeforeFailure = k;
        HRESULT hr = part->Init(dev.device, 640, 480);
        allocationsBeforeFailure = -1;
        if (hr == S_OK) {
            EXPECT_NE(part->camera, nullptr);
            EXPECT_NE(part->scene, nullptr);
            SceneCamera* active = nullptr;
            part->Update(1.0f, &active);
            part->Render(1.0f);
            dev->EndScene();
        } else {
            EXPECT_EQ(hr, E_FAIL) << "allocation " << k << " refused";
        }
        part->Destroy();
        if (failedAllocations == 0) {
            EXPECT_EQ(hr, S_OK) << "no refusal at " << k;
            EXPECT_GT(k, 2);
            return;
        }
    }
    ADD_FAILURE() << "Init never got through";
}

struct AllocTest : ::testing::Test {
    ScopedWorkDir work;
    void SetUp() override { WriteDemoData(work.path()); }
};

TEST_F(AllocTest, TerrainPart) {
    ExpectEveryRefusalFailsCleanly([] { return std::make_unique<TerrainPart>(); });
}
TEST_F(AllocTest, RoadPart) {
    ExpectEveryRefusalFailsCleanly([] { return std::make_unique<RoadPart>(); });
}
TEST_F(AllocTest, HallPart) {
    ExpectEveryRefusalFailsCleanly([] { return std::make_unique<HallPart>(); });
}
TEST_F(AllocTest, WireParts) {
    ExpectEveryRefusalFailsCleanly([] { return std::make_unique<Wire1Part>(kWire1Row); });
    ExpectEveryRefusalFailsCleanly([] { return std::make_unique<Wire2Part>(kWire3Row); });
}

}  // namespace
