/*
 * Gives a layer its starting streams and works out its layer-to-world matrix at a given time from
 * them and from its parents. The resulting matrices serve row vectors, with the translation in the
 * fourth row, while the rotations are built for column vectors; GetOwnTransform joins the two by
 * writing columns as rows. GetLayerToWorld keeps each matrix it works out, and a kept one counts
 * only while the composition's change counter stands where it stood then. Whatever alters a
 * transform must therefore raise that counter, as SetParent does and as AddStream arranges for the
 * streams.
 */
#include "BrimlowHost/project/Project.h"

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <cmath>
#include <vector>

namespace brimlow::host {

namespace {

AEGP_StreamVal2 OneD(double value)
{
    AEGP_StreamVal2 result{};
    result.one_d = value;
    return result;
}

AEGP_StreamVal2 ThreeD(double x, double y, double z)
{
    AEGP_StreamVal2 result{};
    result.three_d = {x, y, z};
    return result;
}

AEGP_StreamVal2 White()
{
    AEGP_StreamVal2 result{};
    result.color = {1.0, 1.0, 1.0, 1.0};
    return result;
}

glm::dvec3 ToVec(const AEGP_ThreeDVal& v)
{
    return {v.x, v.y, v.z};
}

// Right-handed rotation about an axis, for column vectors; angles in degrees.
glm::dmat3 Rotation(double degrees, const glm::dvec3& axis)
{
    return glm::dmat3(glm::rotate(glm::dmat4(1.0), glm::radians(degrees), axis));
}

// Orientation of a camera or light looking from `from` at `at`: its z axis points at the target
// and its y axis down, as the composition's axes do (x right, y down, z into the screen).
glm::dmat3 LookAt(const glm::dvec3& from, const glm::dvec3& at)
{
    const glm::dvec3 direction = at - from;
    // Points that coincide give no direction, and normalising a zero vector would divide by zero;
    // the axes then stay unturned.
    if (glm::length(direction) < 1e-12)
        return glm::dmat3(1.0);
    const glm::dvec3 forward = glm::normalize(direction);
    glm::dvec3 down(0.0, 1.0, 0.0);
    // Looking along the y axis, `down` and `forward` are parallel and their cross product
    // vanishes, so the z axis stands in.
    if (std::abs(glm::dot(down, forward)) > 0.999999)
        down = glm::dvec3(0.0, 0.0, 1.0);
    // The cross product of two unit vectors is shorter than 1 unless they are perpendicular, so
    // `right` is normalised; the second product needs no such step. Looking along (0, 0, 1) gives
    // right (1, 0, 0) and down (0, 1, 0), the identity.
    const glm::dvec3 right = glm::normalize(glm::cross(down, forward));
    return glm::dmat3(right, glm::cross(forward, right), forward);
}

// a then b, for row vectors: a × b.
A_Matrix4 Multiply(const A_Matrix4& a, const A_Matrix4& b)
{
    A_Matrix4 result{};
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            for (int k = 0; k < 4; ++k)
                result.mat[row][column] += a.mat[row][k] * b.mat[k][column];
    return result;
}

} // namespace

Layer::Layer(Comp& comp, AEGP_LayerIDVal id, std::string name, Item* source, AEGP_ObjectType objectType)
    : mComp(&comp), mId(id), mName(std::move(name)), mSource(source), mObjectType(objectType)
{
    const double width = comp.GetItem().GetWidth();
    const double height = comp.GetItem().GetHeight();
    mDuration = comp.GetDuration();
    if (objectType == AEGP_ObjectType_CAMERA || objectType == AEGP_ObjectType_LIGHT) {
        // In a composition 1920 wide this is about 2666.7, and the Position below starts that far
        // in front of the plane z = 0, facing its centre.
        const double zoom = width * 1.3889; // a 50 mm lens on a 36 mm film width
        // The anchor point's stream holds the point of interest here, and GetOwnTransform reads it
        // as such for these two types.
        AddStream(AEGP_LayerStream_ANCHORPOINT, "Point of Interest", AEGP_StreamType_ThreeD_SPATIAL,
                  ThreeD(width / 2, height / 2, 0));
        AddStream(AEGP_LayerStream_POSITION, "Position", AEGP_StreamType_ThreeD_SPATIAL,
                  ThreeD(width / 2, height / 2, -zoom));
        AddStream(AEGP_LayerStream_ZOOM, "Zoom", AEGP_StreamType_OneD, OneD(zoom));
    } else {
        // A layer with no source takes the composition's size. Its anchor is the middle of the
        // source and its position the middle of the composition, so a source 640 wide in a
        // composition of 1920 starts with its left edge at 960 - 320 = 640.
        const double sourceWidth = source != nullptr ? source->GetWidth() : width;
        const double sourceHeight = source != nullptr ? source->GetHeight() : height;
        AddStream(AEGP_LayerStream_ANCHORPOINT, "Anchor Point", AEGP_StreamType_ThreeD_SPATIAL,
                  ThreeD(sourceWidth / 2, sourceHeight / 2, 0));
        AddStream(AEGP_LayerStream_POSITION, "Position", AEGP_StreamType_ThreeD_SPATIAL,
                  ThreeD(width / 2, height / 2, 0));
        AddStream(AEGP_LayerStream_SCALE, "Scale", AEGP_StreamType_ThreeD, ThreeD(100, 100, 100));
        AddStream(AEGP_LayerStream_OPACITY, "Opacity", AEGP_StreamType_OneD, OneD(100));
    }
    AddStream(AEGP_LayerStream_ORIENTATION, "Orientation", AEGP_StreamType_ThreeD, ThreeD(0, 0, 0));
    AddStream(AEGP_LayerStream_ROTATE_X, "X Rotation", AEGP_StreamType_OneD, OneD(0));
    AddStream(AEGP_LayerStream_ROTATE_Y, "Y Rotation", AEGP_StreamType_OneD, OneD(0));
    AddStream(AEGP_LayerStream_ROTATION, "Z Rotation", AEGP_StreamType_OneD, OneD(0));
    if (objectType == AEGP_ObjectType_LIGHT) {
        AddStream(AEGP_LayerStream_INTENSITY, "Intensity", AEGP_StreamType_OneD, OneD(100));
        AddStream(AEGP_LayerStream_COLOR, "Color", AEGP_StreamType_COLOR, White());
        AddStream(AEGP_LayerStream_CONE_ANGLE, "Cone Angle", AEGP_StreamType_OneD, OneD(90));
        AddStream(AEGP_LayerStream_CONE_FEATHER, "Cone Feather", AEGP_StreamType_OneD, OneD(50));
        AddStream(AEGP_LayerStream_LIGHT_FALLOFF_TYPE, "Falloff", AEGP_StreamType_OneD, OneD(1));
        AddStream(AEGP_LayerStream_LIGHT_FALLOFF_START, "Radius", AEGP_StreamType_OneD, OneD(0));
        AddStream(AEGP_LayerStream_LIGHT_FALLOFF_DISTANCE, "Falloff Distance", AEGP_StreamType_OneD, OneD(500));
    }
}

void Layer::SetName(std::string name)
{
    mName = std::move(name);
    mComp->mNamesKept = false;
}

void Layer::AddStream(AEGP_LayerStream which, const char* name, AEGP_StreamType type, const AEGP_StreamVal2& value)
{
    auto stream = std::make_unique<Stream>(name, type, value);
    // Ties the stream to the composition's counter, so that a change in its values makes the kept
    // worlds lapse.
    stream->CountChangesIn(mComp->mChanges);
    mStreams[which] = std::move(stream);
}

void Layer::SetParent(Layer* parent)
{
    // The parents must not lead back to this layer, because GetLayerToWorld follows them until
    // there is none.
    mParent = parent;
    ++mComp->mChanges;
}

std::string Layer::GetSourceName() const
{
    return mSource != nullptr ? mSource->GetName() : mName;
}

const Item& Layer::GetSizeItem() const
{
    return mSource != nullptr ? *mSource : mComp->GetItem();
}

void Layer::SetFlag(AEGP_LayerFlags flag, bool set)
{
    mFlags = set ? (mFlags | flag) : (mFlags & ~flag);
}

void Layer::SetTimes(double inPoint, double duration, double offset)
{
    // GetOwnTransform uses none of these three, so the kept worlds stay valid and the counter is
    // left alone.
    mInPoint = inPoint;
    mDuration = duration;
    mOffset = offset;
}

Stream* Layer::GetStream(AEGP_LayerStream which)
{
    const auto it = mStreams.find(which);
    return it == mStreams.end() ? nullptr : it->second.get();
}

AEGP_ThreeDVal Layer::Get3D(AEGP_LayerStream which, double seconds) const
{
    const auto it = mStreams.find(which);
    // A stream the layer lacks reads as zeros. GetOwnTransform therefore asks for the scale only
    // where the constructor adds one, as a scale of zero would flatten the matrix.
    return it == mStreams.end() ? AEGP_ThreeDVal{} : it->second->GetValue(seconds).three_d;
}

double Layer::Get1D(AEGP_LayerStream which, double seconds) const
{
    const auto it = mStreams.find(which);
    return it == mStreams.end() ? 0.0 : it->second->GetValue(seconds).one_d;
}

const A_Matrix4* Layer::KeptWorld(double seconds) const
{
    // The time has to match exactly; the smallest difference means working the matrix out again.
    for (const World& world : mWorlds)
        if (world.kept && world.seconds == seconds && world.changes == mComp->mChanges)
            return &world.matrix;
    return nullptr;
}

const A_Matrix4& Layer::KeepWorld(double seconds, const A_Matrix4& world) const
{
    // The slots are reused in turn, the oldest first, so the reference returned is good only until
    // this slot comes round again.
    World& kept = mWorlds[mOldestWorld];
    mOldestWorld = (mOldestWorld + 1) % mWorlds.size();
    kept = World{.kept = true, .seconds = seconds, .changes = mComp->mChanges, .matrix = world};
    return kept.matrix;
}

// world = position + R * (scale * (local - anchor)) with R = orientation (x, y, z) then the x, y
// and z rotations; a camera or light has no anchor and scale, and first looks at its point of
// interest.
A_Matrix4 Layer::GetLayerToWorld(double seconds) const
{
    if (const A_Matrix4* kept = KeptWorld(seconds))
        return *kept;
    // Its own transform after its parents', M * (P1 * (P2 * ...)), multiplied from the top parent
    // down, or from the nearest that keeps its world at this time, each layer's kept on the way: a
    // chain of parents as long as the project gives takes no frame of the stack a parent.
    std::vector<const Layer*> chain; // this layer and its parents up to one that keeps its world
    // Points into the slot of a parent, which stays untouched until it has been multiplied in
    // below, as the walk upwards only reads.
    const A_Matrix4* above = nullptr;
    for (const Layer* layer = this; layer != nullptr && above == nullptr; layer = layer->mParent) {
        above = layer->KeptWorld(seconds);
        if (above == nullptr)
            chain.push_back(layer);
    }
    // There is at least one entry: the check at the top found no kept world for this layer, so the
    // walk put it into the chain. The last entry is the topmost layer.
    auto layer = chain.rbegin();
    A_Matrix4 world = above != nullptr ? Multiply((*layer)->GetOwnTransform(seconds), *above)
                                       : (*layer)->GetOwnTransform(seconds);
    (*layer)->KeepWorld(seconds, world);
    // Say this layer has parent P, whose parent G keeps its world: the chain is this layer, then
    // P. P's transform times G's world was kept just above, and this round multiplies this layer's
    // transform by that.
    for (++layer; layer != chain.rend(); ++layer)
        world = (*layer)->KeepWorld(seconds, Multiply((*layer)->GetOwnTransform(seconds), world));
    return world;
}

A_Matrix4 Layer::GetOwnTransform(double seconds) const
{
    const glm::dvec3 position = ToVec(Get3D(AEGP_LayerStream_POSITION, seconds));
    const glm::dvec3 orientation = ToVec(Get3D(AEGP_LayerStream_ORIENTATION, seconds));
    // For column vectors the rightmost factor acts first: a point is turned by the Z, Y and X
    // Rotation and then by the orientation's z, y and x. Reordering the factors changes the
    // result.
    glm::dmat3 rotation = Rotation(orientation.x, {1, 0, 0}) * Rotation(orientation.y, {0, 1, 0}) *
                          Rotation(orientation.z, {0, 0, 1}) * Rotation(Get1D(AEGP_LayerStream_ROTATE_X, seconds), {1, 0, 0}) *
                          Rotation(Get1D(AEGP_LayerStream_ROTATE_Y, seconds), {0, 1, 0}) *
                          Rotation(Get1D(AEGP_LayerStream_ROTATION, seconds), {0, 0, 1});
    glm::dvec3 scale(1.0);
    glm::dvec3 anchor(0.0);
    if (mObjectType == AEGP_ObjectType_CAMERA || mObjectType == AEGP_ObjectType_LIGHT) {
        // Placed on the left so that it acts last: the layer's own rotations turn it about its own
        // axes, and the result is then aimed at the target.
        rotation = LookAt(position, ToVec(Get3D(AEGP_LayerStream_ANCHORPOINT, seconds))) * rotation;
    } else {
        // The stream holds percentages, so 100 becomes a factor of 1.
        scale = ToVec(Get3D(AEGP_LayerStream_SCALE, seconds)) / 100.0;
        anchor = ToVec(Get3D(AEGP_LayerStream_ANCHORPOINT, seconds));
    }
    A_Matrix4 matrix{};
    glm::dvec3 translation = position;
    for (int axis = 0; axis < 3; ++axis) {
        // Column `axis` is where the rotation sends that local axis. Stored as a row, it does the
        // same work for row vectors.
        const glm::dvec3 column = rotation[axis] * scale[axis];
        // Shifts the origin so that the anchor lands on the position. Unrotated, with scale 0.5,
        // anchor x 100 and position x 960, the translation is 960 - 50 = 910, and local x 100 goes
        // to 50 + 910 = 960.
        translation -= column * anchor[axis];
        for (int c = 0; c < 3; ++c)
            matrix.mat[axis][c] = column[c];
    }
    for (int c = 0; c < 3; ++c)
        matrix.mat[3][c] = translation[c];
    matrix.mat[3][3] = 1.0;
    return matrix;
}

} // namespace brimlow::host
