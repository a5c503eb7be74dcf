// Fuzz target: image files through the D3DX texture routes as the program takes them (images
// told apart by content): the image information, the standard loader onto a device whose
// largest texture is 64 x 64 (larger files are scaled down), and for one input in four the
// ".dds" route through a 256 x 256 surface. Each call keeps the memory rule on the file's image.
#include <unistd.h>

#include <cstdlib>

#include "fuzz/fuzz_files.h"
#include "fuzz/memory_watch.h"
#include "fuzz/png_checksums.h"
#include "platform/api/d3dx8.h"
#include "platform/image/decoder_support.h"
#include "platform/recording/recording_device.h"
#include "render/texture_loader.h"

namespace {

RecordingDevice* device = nullptr;  // one per input: its log and names of resources go with it

// Images up to 512 x 512: every route resamples the whole image at least once, and the decoders
// have targets of their own for larger ones.
constexpr uint64_t kPixelLimit = 512 * 512;

// The allowance for one call on a file of `size` bytes: a small multiple of its image as ARGB
// (of the largest image the target takes when the call failed), plus the ".dds" route's own
// 256 x 256 surfaces and their float intermediates.
uint64_t Allowed(const D3DXIMAGE_INFO* info, size_t size) {
    const uint64_t argb = info ? uint64_t(info->Width) * info->Height * 4 : kPixelLimit * 4;
    return 8 * argb + 16 * uint64_t(size) + 4 * fuzz_memory::kMiB;
}

void LoadThroughTheLoader(const char* name, const D3DXIMAGE_INFO* info, size_t size) {
    fuzz_memory::Start();
    IDirect3DTexture8* texture = nullptr;
    const HRESULT hr = LoadTexture(device, (fuzz_files::Folder() + name).c_str(), &texture);
    if (SUCCEEDED(hr) != (texture != nullptr)) std::abort();
    if (texture) texture->Release();
    fuzz_memory::Check(name, Allowed(SUCCEEDED(hr) ? info : nullptr, size));
}

}  // namespace

// Mutants keep right chunk checksums (libpng would refuse nearly all of them otherwise).
extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned) {
    return fuzz_png::MutateKeepingChecksums(data, size, maxSize);
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SetImagePixelLimit(kPixelLimit);
    const uint8_t nothing = 0;
    fuzz_files::Write("in.img", &nothing, 0);
    if (symlink((fuzz_files::Folder() + "in.img").c_str(), (fuzz_files::Folder() + "in.dds").c_str()) != 0)
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_files::Write("in.img", data, size);
    const std::string path = fuzz_files::Folder() + "in.img";
    fuzz_memory::Start();
    D3DXIMAGE_INFO info{};
    const bool decodes = SUCCEEDED(D3DXGetImageInfoFromFileA(path.c_str(), &info));
    fuzz_memory::Check("D3DXGetImageInfoFromFileA", Allowed(decodes ? &info : nullptr, size));
    device = new RecordingDevice();
    device->caps.MaxTextureWidth = device->caps.MaxTextureHeight = 64;
    LoadThroughTheLoader("in.img", &info, size);
    // The ".dds" route always resamples to 256 x 256 and back, which costs under the sanitizers
    // as much as several other inputs: one input in four takes it.
    if (size % 4 == 0) LoadThroughTheLoader("in.dds", &info, size);
    device->Release();
    device = nullptr;
    return 0;
}
