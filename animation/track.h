// Keyframe tracks: Kochanek-Bartels (TCB) splines of vectors and of rotations, with ease curves.
// Times are frames (30 per second); key frames are whole numbers, evaluation frames floats.
#pragma once

#include <cstdint>
#include <vector>

#include "maths/utils.h"

// Track time: frames at a fixed rate; a file's key times are ticks, a whole number per frame.
constexpr uint32_t kFramesPerSecond = 30;
constexpr uint32_t kTicksPerFrame = 160;

enum class TangentSide { Incoming, Outgoing };

// The six fields every key begins with. TCB parameters as the reader scales them (value / 0.0004);
// all 0 for sampled keys.
struct KeyTiming {
    float tension = 0.0f;
    float bias = 0.0f;
    float continuity = 0.0f;
    float easeIn = 0.0f;
    float easeOut = 0.0f;
    uint32_t frame = 0;  // file ticks / kTicksPerFrame
};

struct VectorKey : KeyTiming {
    Vector3 value;
    Vector3 inTangent;   // used when a segment arrives at the key
    Vector3 outTangent;  // used when a segment leaves it
    bool tangentsReady = false;
};

struct RotKey : KeyTiming {
    Quaternion value;  // relative to the previous key as read; absolute after Prepare
    Quaternion inTangent;
    Quaternion outTangent;
    bool tangentsReady = false;
};

struct VectorTrack {
    int32_t keyCount = 0;
    int32_t lastKey = 0;
    int32_t cursor = 0;  // key at which the last evaluation found its interval
    std::vector<VectorKey> keys;

    // Computes every key's tangents; must run once, before the first Evaluate.
    void Prepare();
    // The same without the tangents, which Evaluate then computes for each segment the first time
    // it is evaluated there; every result is the same as after Prepare.
    void PrepareKeys();
    Vector3 Evaluate(float frame);
    Vector3 Tangent(TangentSide side, int32_t index) const;
};

struct RotTrack {
    int32_t keyCount = 0;
    int32_t lastKey = 0;
    int32_t cursor = 0;
    std::vector<RotKey> keys;

    void Prepare();  // makes the rotations absolute and computes the control points; must run once
    // The same without the control points, which Evaluate then computes for each segment the first
    // time it is evaluated there; every result is the same as after Prepare.
    void PrepareKeys();
    // PrepareKeys for keys whose rotations were made absolute as they were read, each key's value
    // being keys[i - 1].value * (its relative rotation), the product PrepareKeys forms.
    void PrepareAbsoluteKeys();
    Quaternion Evaluate(float frame);
    Quaternion ControlPoint(TangentSide side, int32_t index) const;
};

// Reshapes a segment parameter u in 0..1 with the leaving key's easeOut and the arriving key's easeIn.
float Ease(float u, float easeFrom, float easeTo);
Quaternion SlerpBezier(const Quaternion& q0, const Quaternion& q1, const Quaternion& q2, const Quaternion& q3, float u);
