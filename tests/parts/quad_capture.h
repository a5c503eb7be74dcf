// A recording device that also keeps, for every DrawPrimitive, the four screen vertices of the bound
// stream and the texture bound to stage 0: what a full-screen quad showed.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "parts/screen_vertex.h"
#include "platform/device/memory_resources.h"
#include "platform/recording/recording_device.h"

struct DrawnQuad {
    ScreenVertex vertices[4];
    std::string texture;  // log name of the stage-0 texture, "null" for none
    DWORD zWrite;         // D3DRS_ZWRITEENABLE during the draw
    DWORD colorOp;        // stage 0 D3DTSS_COLOROP during the draw
    uint32_t Alpha() const { return vertices[0].diffuse >> 24; }
};

class QuadDevice : public RecordingDevice {
public:
    using RecordingDevice::RecordingDevice;

    std::vector<DrawnQuad> quads;
    void ClearAll() {
        ClearLog();
        quads.clear();
    }

protected:
    // Every DrawPrimitive call, as the log sees it (one quad per logged call).
    void OnDrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount, HRESULT result) override {
        DrawnQuad quad{};
        auto* buffer = static_cast<MemoryVertexBuffer*>(streamSource);
        if (buffer && buffer->bytes.size() >= sizeof(quad.vertices))
            std::memcpy(quad.vertices, buffer->bytes.data(), sizeof(quad.vertices));
        quad.texture = NameOf(textures[0]);
        auto z = renderStates.find(D3DRS_ZWRITEENABLE);
        quad.zWrite = z == renderStates.end() ? 1 : z->second;
        auto op = stageStates.find({0, D3DTSS_COLOROP});
        quad.colorOp = op == stageStates.end() ? 0 : op->second;
        quads.push_back(quad);
        RecordingDevice::OnDrawPrimitive(type, startVertex, primitiveCount, result);
    }
};

// Owns one reference to a device made with new, for a test's lifetime.
template <typename Device>
struct DeviceRef {
    Device* device = new Device();
    ~DeviceRef() { device->Release(); }
    Device* operator->() const { return device; }
};
