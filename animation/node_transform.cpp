// A node's world matrix from its static values or its tracks: scale, then rotation, then translation.
#include "animation/node_transform.h"

#include <cstring>

namespace {

void BuildMatrix(NodeTransform& node) {
    Matrix4 m;
    m.Scale(node.scale.x, node.scale.y, node.scale.z);
    m *= Matrix4(node.rotation);
    m.AddTranslation(node.position.x, node.position.y, node.position.z);
    std::memcpy(&node.matrix, static_cast<const float*>(m), sizeof(float) * 16);
}

}  // namespace

void NodeTransform::Evaluate(float seconds) {
    if (flags & kNodeAnimated) {
        float f = seconds * float(kFramesPerSecond);
        // A track closed without keys leaves its component as it was.
        if (hasScaleTrack && scaleTrack.keyCount > 0) scale = scaleTrack.Evaluate(f);
        if (hasPosTrack && posTrack.keyCount > 0) position = posTrack.Evaluate(f);
        if (hasRotTrack && rotTrack.keyCount > 0) rotation = rotTrack.Evaluate(f);
        BuildMatrix(*this);
        flags &= ~kNodeNeedsBuild;
    }
    if (flags & kNodeNeedsBuild) {
        BuildMatrix(*this);
        flags &= ~kNodeNeedsBuild;
    }
}
