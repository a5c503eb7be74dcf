// Allocation failures in the parts' set-up: every allocation in turn is refused, whether made with
// a throwing new (which then throws std::bad_alloc) or a nothrow one. No exception leaves Init: it
// returns E_FAIL, or S_OK where only a result it does not examine failed (a picture, a buffer) and
// the part still draws; Destroy releases what was made (the sanitizer build checks for leaks).
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <new>

#include "parts/hall_part.h"
#include "parts/road_part.h"
#include "parts/terrain_part.h"
#include "parts/wire_part.h"
#include "tests/parts/quad_capture.h"
#include "tests/parts/test_content.h"

namespace {
// -1: allocations succeed; n >= 0: the allocation (throwing or nothrow) after n more succeed is
// refused: a throwing new throws std::bad_alloc, a nothrow new gives null.
int allocationsBeforeFailure = -1;
int failedAllocations = 0;

// Whether this allocation is the one to refuse.
bool Refuse() {
    if (allocationsBeforeFailure < 0) return false;
    if (allocationsBeforeFailure > 0) {
        --allocationsBeforeFailure;
        return false;
    }
    allocationsBeforeFailure = -1;
    ++failedAllocations;
    return true;
}

void* Allocate(std::size_t size) { return std::malloc(size ? size : 1); }
}  // namespace

void* operator new(std::size_t size) {
    void* block = Refuse() ? nullptr : Allocate(size);
    if (!block) throw std::bad_alloc();
    return block;
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Refuse() ? nullptr : Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Refuse() ? nullptr : Allocate(size); }
// Not inlined, so that the compiler does not see new's memory reach free.
[[gnu::noinline]] void operator delete(void* block) noexcept { std::free(block); }
[[gnu::noinline]] void operator delete[](void* block) noexcept { std::free(block); }
[[gnu::noinline]] void operator delete(void* block, std::size_t) noexcept { std::free(block); }
[[gnu::noinline]] void operator delete[](void* block, std::size_t) noexcept { std::free(block); }

namespace {

// Runs Init with the k-th allocation refused, for k = 0, 1, ... until Init gets through untouched.
template <typename MakePart>
void ExpectEveryRefusalFailsCleanly(MakePart make) {
    DeviceRef<QuadDevice> dev;
    for (int k = 0; k < 100000; ++k) {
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
