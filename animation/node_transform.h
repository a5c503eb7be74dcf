// A node's static transform, its animation tracks and the world matrix built from them.
#pragma once

#include <cstdint>

#include "animation/track.h"
#include "platform/api/d3d8.h"

constexpr uint32_t kNodeNeedsBuild = 1u;  // flags bit 0: the matrix must be built from the static values
constexpr uint32_t kNodeAnimated = 2u;    // flags bit 1: tracks are evaluated at every evaluation

struct NodeTransform {
    uint32_t flags = kNodeNeedsBuild;
    Quaternion rotation;
    Vector3 position;        // program space (file y and z exchanged)
    Vector3 scale{0, 0, 0};  // as in the file, not exchanged
    D3DMATRIX matrix{};      // scale, then rotation, then translation
    VectorTrack posTrack;
    bool hasPosTrack = false;
    VectorTrack scaleTrack;
    bool hasScaleTrack = false;
    RotTrack rotTrack;
    bool hasRotTrack = false;

    // Brings the matrix up to the given time in seconds (tracks at frame = seconds * 30).
    void Evaluate(float seconds);
};
