// Track preparation (tangents, control quaternions, accumulated rotations) and evaluation.
#include "animation/track.h"

#include <cmath>

namespace {

// Share of the adjacent interval for an interior key, flattened towards one half by continuity.
float IntervalShare(uint32_t previous, uint32_t current, uint32_t next, float continuity, TangentSide side) {
    // The key frames are unsigned, so the subtraction is widened to int64_t; in uint32_t a next
    // key before the current one would wrap to a huge interval.
    float dPrev = float(int64_t(current) - int64_t(previous));
    float dNext = float(int64_t(next) - int64_t(current));
    float sum = dPrev + dNext;
    // Neighbours on the key's own frame: no interval to share, so an even split.
    float r = sum == 0.0f ? 0.5f : (side == TangentSide::Incoming ? dPrev : dNext) / sum;
    // With frames 0, 10 and 40 the incoming share of the middle key is 10 / 40 = 0.25; continuity
    // 0.5 halves its distance from one half and gives 0.375, and continuity 1 or -1 gives exactly
    // 0.5.
    return 0.5f + (1.0f - std::fabs(continuity)) * (r - 0.5f);
}

// The segment of the track that holds frame f: the last key at or before f, searched from the
// cursor (from key 0 when time went back). keys[cursor].frame <= f on entry.
template <typename Track>
int32_t FindSegment(Track& track, float f) {
    // A cursor whose key is not past f is kept, so forward playback looks only at the keys passed
    // since the last call.
    if (track.cursor < 0 || track.cursor >= track.keyCount || float(track.keys[track.cursor].frame) > f)
        track.cursor = 0;
    int32_t i = track.cursor;
    while (i < track.keyCount && float(track.keys[i].frame) <= f) ++i;
    // The loop stops one past the segment. Among keys on one frame this picks the last, so the
    // following key, if there is one, is strictly later than f and the segment has a length above
    // zero.
    i -= 1;
    if (i < 0) i = 0;
    track.cursor = i;
    return i;
}

}  // namespace

// Speeds up over the first a of the segment, runs evenly, then slows over the last b; the pieces
// meet at u = a and u = 1 - b. With a = 0.5 and b = 0, k is 2/3, so u = 0.25 becomes 0.083, u =
// 0.5 becomes 0.333 and u = 1 stays 1.
float Ease(float u, float a, float b) {
    float s = a + b;
    if (s == 0.0f) return u;
    // Together the two ramps may not exceed the whole segment: a = b = 1 becomes 0.5 and 0.5,
    // which leaves no even stretch between them.
    if (s > 1.0f) {
        a /= s;
        b /= s;
    }
    float k = 1.0f / (2.0f - a - b);
    // A span too short for k / a (or k / b) in float: u / a (below one there) is taken first.
    if (u < a) {
        float ka = k / a;
        return std::isinf(ka) ? k * (u / a) * u : ka * u * u;
    }
    // When b is 0 every u up to 1 returns here, so the division by b below is not reached.
    if (u <= 1.0f - b) return k * (2.0f * u - a);
    float w = 1.0f - u;
    float kb = k / b;
    return 1.0f - (std::isinf(kb) ? k * (w / b) * w : kb * w * w);
}

// Works from key values and timing, not from stored tangents, so keys can be prepared in any
// order. It needs at least two keys. With zero TCB parameters, evenly spaced frames and values 0,
// 2 and 8, the middle tangent is (2 + 6) * 0.5 = 4 and the first is 2 * 1.5 - 4 * 0.5 = 1.
Vector3 VectorTrack::Tangent(TangentSide side, int32_t b) const {
    int32_t n = keyCount;
    const VectorKey& key = keys[b];
    float oneMinusT = 1.0f - key.tension;
    if (b == 0) {
        Vector3 chord = keys[1].value - keys[0].value;
        if (n == 2) return chord * oneMinusT;
        // With three or more keys, key 1 is an interior key, so this recursion goes one level deep
        // and ends.
        Vector3 in1 = Tangent(TangentSide::Incoming, 1);
        return (chord * 1.5f - in1 * 0.5f) * oneMinusT;
    }
    if (b == n - 1) {
        Vector3 chord = keys[b].value - keys[b - 1].value;
        if (n == 2) return chord * oneMinusT;
        Vector3 out = Tangent(TangentSide::Outgoing, b - 1);
        return (chord * 1.5f - out * 0.5f) * oneMinusT;
    }
    // Continuity changes sign between the sides: at 0 the same weights serve both, otherwise the
    // incoming and outgoing tangents part and the curve gets a corner.
    float c = side == TangentSide::Incoming ? key.continuity : -key.continuity;
    float r = IntervalShare(keys[b - 1].frame, key.frame, keys[b + 1].frame, key.continuity, side);
    Vector3 previous = (key.value - keys[b - 1].value) * ((1.0f + key.bias) * (1.0f - c));
    Vector3 next = (keys[b + 1].value - key.value) * ((1.0f - key.bias) * (1.0f + c));
    return (previous + next) * (oneMinusT * r);
}

// Fills both tangents once per key. Values and timing must be final by then, since a later change
// would not reach the stored tangents.
static void MakeTangents(VectorTrack& track, int32_t b) {
    VectorKey& key = track.keys[b];
    if (key.tangentsReady) return;
    key.inTangent = track.Tangent(TangentSide::Incoming, b);
    key.outTangent = track.Tangent(TangentSide::Outgoing, b);
    key.tangentsReady = true;
}

void VectorTrack::Prepare() {
    PrepareKeys();
    if (keyCount <= 1) return;
    for (int32_t i = 0; i < keyCount; ++i) MakeTangents(*this, i);
}

void VectorTrack::PrepareKeys() {
    cursor = 0;
    if (keyCount <= 1) return;
    // Evaluate holds keys[lastKey] from that index on, so with lastKey left at 0 a longer track
    // would stay at its first value.
    lastKey = keyCount - 1;
}

Vector3 VectorTrack::Evaluate(float f) {
    if (keyCount <= 0) return Vector3();
    // The negated comparison also catches a NaN time, which gets the first key.
    if (keyCount == 1 || !(f > float(keys[0].frame))) return keys[0].value;
    int32_t i = FindSegment(*this, f);
    if (i >= lastKey) return keys[lastKey].value;
    MakeTangents(*this, i);
    MakeTangents(*this, i + 1);
    const VectorKey& k0 = keys[i];
    const VectorKey& k1 = keys[i + 1];
    // For frames 10 and 30, f = 15 gives u = 0.25. The divisor is not zero, because FindSegment
    // leaves f before key i + 1.
    float u = (f - float(k0.frame)) / float(int64_t(k1.frame) - int64_t(k0.frame));
    u = Ease(u, k0.easeOut, k1.easeIn);
    float u2 = u * u;
    float u3 = u2 * u;
    // Cubic Hermite weights: at u = 0.5 they are 0.5, 0.5, 0.125 and -0.125.
    float h1 = 2.0f * u3 - 3.0f * u2 + 1.0f;
    float h2 = -2.0f * u3 + 3.0f * u2;
    float h3 = u3 - 2.0f * u2 + u;
    float h4 = u3 - u2;
    return k0.value * h1 + k1.value * h2 + k0.outTangent * h3 + k1.inTangent * h4;
}

// The rotation counterpart of Tangent, giving a Bezier control point instead of a derivative. End
// keys ignore side and go part of the way, a third with zero parameters, towards their only
// neighbour.
Quaternion RotTrack::ControlPoint(TangentSide side, int32_t b) const {
    int32_t n = keyCount;
    const RotKey& key = keys[b];
    float t = key.tension, c = key.continuity, bias = key.bias;
    if (b == 0) return Slerp(keys[0].value, keys[1].value, (1.0f - t) * (1.0f + c * bias) / 3.0f);
    if (b == n - 1) return Slerp(keys[b].value, keys[b - 1].value, (1.0f - t) * (1.0f - c * bias) / 3.0f);
    float s = side == TangentSide::Incoming ? 1.0f : -1.0f;
    float r = IntervalShare(keys[b - 1].frame, key.frame, keys[b + 1].frame, c, side);
    // The negative parameter carries the turn from the previous key on beyond this one, so a and d
    // both lie on the leaving side.
    Quaternion a = Slerp(key.value, keys[b - 1].value, -(1.0f + bias) / 3.0f);
    Quaternion d = Slerp(key.value, keys[b + 1].value, (1.0f - bias) / 3.0f);
    Quaternion m = Slerp(a, d, 0.5f + 0.5f * s * c);
    // With tension 0 and an even share the factor is 1 for the outgoing side, which gives m
    // itself, and -1 for the incoming side, its mirror through the key.
    return Slerp(key.value, m, 2.0f * s * (t - 1.0f) * r);
}

// Both control points of key b. The two sides share A and D, and M too when continuity is 0, so
// they are made once; the results are those of ControlPoint for each side.
static void ControlPoints(RotTrack& track, int32_t b) {
    RotKey& key = track.keys[b];
    if (key.tangentsReady) return;
    Quaternion* in = &key.inTangent;
    Quaternion* out = &key.outTangent;
    key.tangentsReady = true;
    if (b == 0 || b == track.keyCount - 1) {
        *in = *out = track.ControlPoint(TangentSide::Incoming, b);
        return;
    }
    float t = key.tension, c = key.continuity, bias = key.bias;
    float rIn = IntervalShare(track.keys[b - 1].frame, key.frame, track.keys[b + 1].frame, c, TangentSide::Incoming);
    float rOut = IntervalShare(track.keys[b - 1].frame, key.frame, track.keys[b + 1].frame, c, TangentSide::Outgoing);
    Quaternion a = Slerp(key.value, track.keys[b - 1].value, -(1.0f + bias) / 3.0f);
    Quaternion d = Slerp(key.value, track.keys[b + 1].value, (1.0f - bias) / 3.0f);
    Quaternion mIn = Slerp(a, d, 0.5f + 0.5f * c);
    Quaternion mOut = c == 0.0f ? mIn : Slerp(a, d, 0.5f - 0.5f * c);
    *in = Slerp(key.value, mIn, 2.0f * (t - 1.0f) * rIn);
    *out = Slerp(key.value, mOut, -2.0f * (t - 1.0f) * rOut);
}

void RotTrack::Prepare() {
    // Accumulation comes first because the control points are built from absolute rotations.
    PrepareKeys();
    if (keyCount <= 1) return;
    for (int32_t i = 0; i < keyCount; ++i) ControlPoints(*this, i);
}

void RotTrack::PrepareAbsoluteKeys() {
    cursor = 0;
    if (keyCount <= 1) return;
    lastKey = keyCount - 1;
}

void RotTrack::PrepareKeys() {
    PrepareAbsoluteKeys();
    if (keyCount <= 1) return;
    Quaternion running = keys[0].value;
    for (int32_t i = 1; i < keyCount; ++i) {
        // Turns about one axis of 10, 20 and 30 degrees become 10, 30 and 60. A second run would
        // accumulate them again.
        keys[i].value = running * keys[i].value;
        running = keys[i].value;
    }
}

Quaternion RotTrack::Evaluate(float f) {
    if (keyCount <= 0) return Quaternion();
    if (keyCount == 1 || !(f >= float(keys[0].frame))) {
        cursor = 0;
        return keys[0].value;
    }
    int32_t i = FindSegment(*this, f);
    if (i >= lastKey) return keys[lastKey].value;
    ControlPoints(*this, i);
    ControlPoints(*this, i + 1);
    const RotKey& k0 = keys[i];
    const RotKey& k1 = keys[i + 1];
    float u = (f - float(k0.frame)) / float(int64_t(k1.frame) - int64_t(k0.frame));
    u = Ease(u, k0.easeOut, k1.easeIn);
    return SlerpBezier(k0.value, k0.outTangent, k1.inTangent, k1.value, u);
}

// De Casteljau's construction with Slerp in place of linear blending: three turns, then two, then
// one.
Quaternion SlerpBezier(const Quaternion& q0, const Quaternion& q1, const Quaternion& q2, const Quaternion& q3,
                       float u) {
    Quaternion a = Slerp(q0, q1, u);
    Quaternion d = Slerp(q1, q2, u);
    Quaternion e = Slerp(q2, q3, u);
    // a is replaced before d, since both new values need the old d.
    a = Slerp(a, d, u);
    d = Slerp(d, e, u);
    return Slerp(a, d, u);
}
