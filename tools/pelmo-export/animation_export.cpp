// ExportAnimation: sample times, the evaluated values, and the samplers and channels.
#include "tools/pelmo-export/animation_export.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "tools/pelmo-export/gltf_space.h"

namespace {

// A track flagged as present but holding no keys does not count, so a node whose tracks are all
// empty is left out of the animation.
bool HasKeys(const NodeTransform& t) {
    return (t.hasPosTrack && t.posTrack.keyCount > 0) || (t.hasRotTrack && t.rotTrack.keyCount > 0) ||
           (t.hasScaleTrack && t.scaleTrack.keyCount > 0);
}

// The frames of the node's keys, of the tracks that take part in its evaluation.
std::vector<uint32_t> KeyFrames(const NodeTransform& t) {
    // The result is neither sorted nor free of duplicates: a frame keyed in two tracks appears
    // twice. Callers take the maximum or pass the times through Sorted.
    std::vector<uint32_t> frames;
    if (t.hasPosTrack)
        for (int32_t k = 0; k < t.posTrack.keyCount; ++k) frames.push_back(t.posTrack.keys[k].frame);
    if (t.hasRotTrack)
        for (int32_t k = 0; k < t.rotTrack.keyCount; ++k) frames.push_back(t.rotTrack.keys[k].frame);
    if (t.hasScaleTrack)
        for (int32_t k = 0; k < t.scaleTrack.keyCount; ++k) frames.push_back(t.scaleTrack.keys[k].frame);
    return frames;
}

// Every key time goes through this same rounding to float, so equal frames give exactly equal
// times, which Sorted can merge.
float KeySeconds(uint32_t frame) { return float(double(frame) / kFramesPerSecond); }

// Gives 0 for a node without keys, which leaves a maximum over several nodes unaffected.
double LastKeySeconds(const NodeTransform& t) {
    double last = 0;
    for (uint32_t frame : KeyFrames(t)) last = std::max(last, double(KeySeconds(frame)));
    return last;
}

// glTF wants strictly increasing sample times. Only exactly equal floats are merged; times one
// float step apart both stay, as the loop boundaries in ExportAnimation need.
std::vector<float> Sorted(std::vector<float> times) {
    std::sort(times.begin(), times.end());
    times.erase(std::unique(times.begin(), times.end()), times.end());
    return times;
}

// Appends to the document and the animation it was given by reference, so both must outlive it,
// and the animation may be moved away only after the last Channel call.
class Sampler {
public:
    Sampler(GltfDocument& document, GltfJson& animation) : doc_(document), animation_(animation) {}

    // A channel of the node's path ("translation", "rotation", "scale") with these values at times.
    void Channel(int node, const char* path, const std::vector<float>& times, const std::vector<float>& values) {
        auto known = inputs_.find(times);
        int input =
            known != inputs_.end() ? known->second : (inputs_[times] = doc_.AddFloats(times, "SCALAR", 0, true));
        // values must hold four floats for each time for a rotation and three for any other path,
        // in the order of times.
        int output = doc_.AddFloats(values, std::string(path) == "rotation" ? "VEC4" : "VEC3", 0, false);
        animation_["samplers"].push_back({{"input", input}, {"output", output}, {"interpolation", "LINEAR"}});
        // glTF channels name their sampler by index, here that of the one just pushed.
        int sampler = int(animation_["samplers"].size()) - 1;
        animation_["channels"].push_back({{"sampler", sampler}, {"target", {{"node", node}, {"path", path}}}});
    }

private:
    GltfDocument& doc_;
    GltfJson& animation_;
    std::map<std::vector<float>, int> inputs_;  // one accessor for each list of times
};

void PushVector(std::vector<float>& out, const Vector3& v) { out.insert(out.end(), {v.x, v.y, v.z}); }

// Rotations as unit quaternions, each on the side of the one before it.
void PushRotation(std::vector<float>& out, Quaternion q) {
    // q and -q are the same rotation, but interpolating between samples of opposite sign can turn
    // the long way round. The first rotation has none before it and is kept as it is.
    if (out.size() >= 4)
        q = SameSide(q, Quaternion(out[out.size() - 4], out[out.size() - 3], out[out.size() - 2], out[out.size() - 1]));
    out.insert(out.end(), {q.x, q.y, q.z, q.w});
}

}  // namespace

// Bakes the motion into linear samples by evaluating the scene at each time, rather than
// translating its keys. This moves the scene's nodes and leaves them at the last sampled time.
// objectNodes is indexed like scene.objects.
void ExportAnimation(Scene& scene, SceneCamera& camera, const ExportOptions& options,
                     const std::vector<int>& objectNodes, int cameraNode, int targetNode, GltfDocument& document,
                     ExportResult& result) {
    bool haveCamera = cameraNode >= 0 && camera.cameraNode && camera.targetNode;
    bool cameraAnimated =
        haveCamera && (HasKeys(camera.cameraNode->transform) || HasKeys(camera.targetNode->transform));
    std::vector<uint32_t> animated;
    for (uint32_t i = 0; i < scene.objectCount; ++i)
        if (HasKeys(scene.objects[i]->transform)) animated.push_back(i);
    if (animated.empty() && !cameraAnimated) return;

    // The loop of Scene::Animate, in whole seconds; 0: no loop.
    const uint32_t period = scene.lastFrame / kFramesPerSecond;
    double cameraEnd = 0, objectEnd = 0;
    if (cameraAnimated)
        cameraEnd =
            std::max(LastKeySeconds(camera.cameraNode->transform), LastKeySeconds(camera.targetNode->transform));
    for (uint32_t i : animated) objectEnd = std::max(objectEnd, LastKeySeconds(scene.objects[i]->transform));
    // A requested length wins, even 0. With a loop of 10 s and a last camera key at 12.5 s the
    // length is 12.5, so the objects run on into their second round.
    double length = options.length >= 0 ? options.length
                    : period > 0        ? std::max(double(period), cameraEnd)
                                        : std::max(objectEnd, cameraEnd);
    double rate = options.rate > 0                                    ? options.rate
                  : scene.frameSpeed >= 1 && scene.frameSpeed <= 1000 ? double(scene.frameSpeed)
                                                                      : double(kFramesPerSecond);
    result.seconds = float(length);

    std::vector<float> grid;
    // The small addend saves a last step lost to rounding: 0.29 * 100 comes out just below 29 and
    // would be floored to 28.
    uint64_t steps = uint64_t(std::floor(length * rate + 1e-6));
    if (steps > 10000000) {
        result.warnings.push_back(
            "more than ten million samples asked for: the animation is left out (lower --rate "
            "or --length)");
        return;
    }
    // Each time is computed from k, not summed up, so rounding errors do not accumulate.
    for (uint64_t k = 0; k <= steps; ++k) grid.push_back(float(double(k) / rate));
    // The grid may stop short of the end: at 30 samples a second and a length of 1.01 its last
    // step is at 1.0. Where both coincide, Sorted drops the duplicate.
    grid.push_back(float(length));
    const float end = float(length);

    GltfJson animation = {{"name", "pelmo"}, {"samplers", GltfJson::array()}, {"channels", GltfJson::array()}};
    Sampler sampler(document, animation);

    for (uint32_t i : animated) {
        NodeTransform& transform = scene.objects[i]->transform;
        // Key times join the grid so that a key falling between two grid steps keeps its exact
        // pose.
        std::vector<float> times = grid;
        for (uint32_t frame : KeyFrames(transform)) {
            float key = KeySeconds(frame);
            if (period == 0) {
                if (key <= end) times.push_back(key);
                continue;
            }
            if (key >= float(period)) continue;  // past the loop: never shown
            // A key recurs in each round: with period 10, key 3 and length 25 it is sampled at 3,
            // 13 and 23.
            for (uint64_t n = 0; double(n) * period + key <= length; ++n)
                times.push_back(float(double(n) * period + key));
        }
        // At a boundary the pose jumps from the loop's end to its start. A sample on the boundary
        // (local time 0) and one a float step before it (local time just under period) keep that
        // jump from being smeared over a whole grid step.
        for (uint64_t n = 1; period > 0 && double(n) * period <= length; ++n) {
            float boundary = float(double(n) * period);
            times.push_back(boundary);
            times.push_back(std::nextafter(boundary, 0.0f));
        }
        times = Sorted(times);
        std::vector<float> translations, rotations, scales;
        for (float t : times) {
            // The looping time of Scene::Animate.
            float local = period == 0 ? t : float(std::fmod(double(t), double(period)));
            transform.Evaluate(local);
            PushVector(translations, GltfPoint(transform.position));
            PushRotation(rotations, GltfRotation(transform.rotation));
            PushVector(scales, transform.scale);
        }
        int node = objectNodes[i];
        // All three value lists are filled above, but only keyed parts get a channel; the others
        // keep the node's own value. The channels share one time accessor.
        if (transform.hasPosTrack && transform.posTrack.keyCount > 0)
            sampler.Channel(node, "translation", times, translations);
        if (transform.hasRotTrack && transform.rotTrack.keyCount > 0)
            sampler.Channel(node, "rotation", times, rotations);
        if (transform.hasScaleTrack && transform.scaleTrack.keyCount > 0) sampler.Channel(node, "scale", times, scales);
    }

    if (cameraAnimated) {
        // Camera times are not wrapped at period, unlike those of the objects, so its keys are
        // added once, up to the end.
        std::vector<float> times = grid;
        for (const GeomObject* n : {camera.cameraNode, camera.targetNode})
            for (uint32_t frame : KeyFrames(n->transform))
                if (KeySeconds(frame) <= end) times.push_back(KeySeconds(frame));
        times = Sorted(times);
        std::vector<float> eyes, looks, targets;
        size_t nowhere = 0;
        // Lives outside the loop so that a sample without a direction can repeat the last
        // orientation found.
        Quaternion look;
        for (float t : times) {
            camera.Apply(t);
            Vector3 eye = GltfPoint(camera.cameraNode->transform.position);
            Vector3 at = GltfPoint(camera.targetNode->transform.position);
            if (!LookAtRotation(eye, at, look)) ++nowhere;  // keeps the orientation before
            PushVector(eyes, eye);
            PushRotation(looks, look);
            PushVector(targets, at);
        }
        if (nowhere)
            result.warnings.push_back("the camera looks nowhere (straight up or down, or at its eye) at " +
                                      std::to_string(nowhere) + " samples; they keep the orientation before");
        sampler.Channel(cameraNode, "translation", times, eyes);
        sampler.Channel(cameraNode, "rotation", times, looks);
        sampler.Channel(targetNode, "translation", times, targets);
    }
    // Counted before the move below, which gives the animation's contents away.
    result.channels = animation["channels"].size();
    if (result.channels) document.Append("animations", std::move(animation));
}
