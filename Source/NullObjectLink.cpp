// Linking a model's transform to a null layer: the model's position, rotation and X, Y and Z
// scales follow a new 3D null through host expressions, written on the effect's streams.
#include "ModelButtons.h"
#include "Parameters.h"
#include "ParametersManager.h"
#include "Plugin.h"

#include "PluginBase/AE/AEGP/Comp.h"
#include "PluginBase/AE/AEGP/Effect.h"
#include "PluginBase/AE/AEGP/Layer.h"
#include "PluginBase/AE/AEGP/Stream.h"
#include "PluginBase/Parameters/ClipTime.h"
#include "PluginBase/Parameters/ParameterDescription.h"
#include "PluginBase/Parameters/ParameterValueSetter.h"

#include <fmt/format.h>

#include <array>

namespace {

// The angle expressions add the null's world rotation about each axis, taken from its axes.
constexpr const char* kAngleBodyX =
    "\nif (length(nullLayer.fromWorldVec([1, 0, 0])) < 0.00001)\n{\n   relValue\n}\nelse\n{\n"
    "   zVec = normalize(nullLayer.toWorldVec([0, 0, 1]));\n   if (Math.abs(zVec[0]) > 0.999999)\n   {\n"
    "      xVec = normalize(nullLayer.toWorldVec([1, 0, 0]));\n      yVec = normalize(nullLayer.toWorldVec([0, 1, 0]));\n"
    "      ang = radiansToDegrees(Math.atan2(xVec[1], yVec[1])) * ((zVec[0] < 0.0) ? -1.0 : 1.0);\n"
    "      relValue + ang\n   }\n   else\n   {\n      ang = radiansToDegrees(Math.atan2(-zVec[1], zVec[2]));\n"
    "      relValue + ang\n   }\n}";
// The Y angle is the arcsine of the x component of the null's world z axis: 0.5 adds 30 degrees.
// When the null's inverse transform shrinks a unit vector to almost nothing, its axes give no
// usable direction and relValue stands alone.
constexpr const char* kAngleBodyY =
    "\nif (length(nullLayer.fromWorldVec([1, 0, 0])) < 0.00001)\n{\n   relValue\n}\nelse\n{\n"
    "   zVec = normalize(nullLayer.toWorldVec([0, 0, 1]));\n   relValue + radiansToDegrees(Math.asin(zVec[0]));\n}";
// When the z axis points almost exactly along world x, turns about X and Z can't be told apart.
// The X expression then takes the whole turn and this one adds none, so it is not counted twice.
constexpr const char* kAngleBodyZ =
    "\nif (length(nullLayer.fromWorldVec([1, 0, 0])) < 0.00001)\n{\n   relValue\n}\nelse\n{\n"
    "   zVec = normalize(nullLayer.toWorldVec([0, 0, 1]));\n   zVec = normalize(nullLayer.toWorldVec([0, 0, 1]));\n"
    "   if (Math.abs(zVec[0]) > 0.999999)\n   {\n      relValue\n   }\n   else\n   {\n"
    "      xVec = normalize(nullLayer.toWorldVec([1, 0, 0]));\n      yVec = normalize(nullLayer.toWorldVec([0, 1, 0]));\n"
    "      relValue + radiansToDegrees(Math.atan2(-yVec[0], xVec[0]));\n   }\n}";
// Layer scale is a percentage, hence the 0.01: a slider at 2 with the null at 150 gives 3.
constexpr std::array<const char*, 3> kScaleBodies = {"value * 0.01 * nullLayer.transform.scale[0]",
                                                     "value * 0.01 * nullLayer.transform.scale[1]",
                                                     "value * 0.01 * nullLayer.transform.scale[2]"};
// Same axis order as kScaleBodies, since one index is used for both.
constexpr std::array<int32_t, 3> kScaleOffsets = {ModelOffset::transform_xScale, ModelOffset::transform_yScale,
                                                  ModelOffset::transform_zScale};

// The host indices of the linked parameters of a group: position, X, Y and Z scale, then the
// x, y and z angle controls of the rotation.
struct LinkedStreams {
    int32_t mPosition;
    std::array<int32_t, 3> mScales;
    std::array<int32_t, 3> mAngles;
};

// Translates description indices, which count from the group's opener at first, into the host's
// parameter indices, which the effect streams are addressed by. An index outside the description
// list throws from at().
LinkedStreams FindLinkedStreams(const ParametersManager& manager, int32_t first)
{
    const auto hostIndex = [&](int32_t offset) {
        return manager.GetDescriptions().at(static_cast<size_t>(first + offset)).mParameterIndex;
    };
    // The rotation is one description but three host controls, so their indices come from its
    // settings. The reference cast throws std::bad_cast if the settings are of another type.
    const auto& rotation = manager.GetDescriptions().at(static_cast<size_t>(first + ModelOffset::transform_rotation));
    const auto& angles = dynamic_cast<const qe::ParameterAngle3DSettings&>(*rotation.mSettings);
    return {hostIndex(ModelOffset::transform_position),
            {hostIndex(kScaleOffsets[0]), hostIndex(kScaleOffsets[1]), hostIndex(kScaleOffsets[2])},
            {angles.mX.mParameterIndex, angles.mY.mParameterIndex, angles.mZ.mParameterIndex}};
}

A_Time CurrentTime()
{
    const qe::ClipTime time = qe::GetCurrentClipTime();
    return A_Time{time.mTime, time.mTimeScale};
}

AEGP_StreamVal2 ReadValue(qe::AEGP::Stream& stream, const A_Time& time)
{
    return stream.GetNewStreamValue(AEGP_LTimeMode_LayerTime, time, false).GetValue().val;
}

} // namespace

// Gives the null the model's present position and angles, then writes expressions that add only
// the null's departure from those starting values. The start values are written into the
// expression text as numbers, so they stay fixed however the null or the model's own controls
// change later.
void ParametersManager::CreateNullObject(const qe::ParameterValueSetter& setter, int32_t first)
{
    // Group openers sit kModelGroupSize apart starting at index 1, so first 1 gives model 1 and
    // first 1 + kModelGroupSize gives model 2.
    const int32_t model = (first - 1) / kModelGroupSize + 1;
    const LinkedStreams streams = FindLinkedStreams(*this, first);
    qe::AEGP::Suites suites;
    // Everything up to EndUndoGroup becomes one entry in the undo list.
    suites.StartUndoGroup("Link Null Object");

    qe::AEGP::Effect effect = suites.GetEffect();
    qe::AEGP::Layer layer = effect.GetEffectLayer();
    qe::AEGP::Comp comp = layer.GetLayerParentComp();
    // The name has to be unique because the expressions look the null up by name, and a second
    // layer of that name could be picked instead.
    const std::string name = qe::AEGP::MakeUniqueName(comp, fmt::format("{} Transform Null", model));
    qe::AEGP::Layer null = comp.CreateNullInComp(name, nullptr);
    // Needed before the streams below are written: X and Y rotation and a position in depth belong
    // to 3D layers.
    null.SetLayerFlag(AEGP_LayerFlag_LAYER_IS_3D, true);

    // Directly below the effect's layer.
    const A_long layerIndex = layer.GetLayerIndex();
    const A_long nullIndex = null.GetLayerIndex();
    // Taking the null out from above moves the effect's layer up by one. With the null at 1 and
    // the effect at 4, target 4 leaves the effect at 3 and the null right below it; with the null
    // at 6, target 5 does the same without a shift.
    const A_long target = nullIndex >= layerIndex ? layerIndex + 1 : layerIndex;
    if (target != nullIndex)
        null.ReorderLayer(target);

    // One time serves all the readings, so position and angles belong to the same moment.
    const A_Time time = CurrentTime();
    // Opens all seven expressions and defines the nullLayer that their bodies refer to.
    const std::string prefix = fmt::format("nullLayer = thisComp.layer(\"{}\");", name);

    qe::AEGP::Stream position = effect.GetNewEffectStreamByIndex(streams.mPosition);
    position.SetExpressionState(true);
    const AEGP_StreamVal2 at = ReadValue(position, time);
    null.GetNewLayerStream(AEGP_LayerStream_POSITION).SetStreamVal(at);
    // With a start of (960, 540, 0), moving the null to (1000, 540, 0) adds [40, 0, 0] to the
    // model's own value, so keyframes on the model's position keep working.
    position.SetExpression(prefix + fmt::format("\npos = nullLayer.toWorld([0,0,0]);\n"
                                                "value + [pos[0] - {}, pos[1] - {}, pos[2] - {}];",
                                                at.three_d.x, at.three_d.y, at.three_d.z));

    qe::AEGP::Stream angles[3] = {effect.GetNewEffectStreamByIndex(streams.mAngles[0]),
                                  effect.GetNewEffectStreamByIndex(streams.mAngles[1]),
                                  effect.GetNewEffectStreamByIndex(streams.mAngles[2])};
    AEGP_StreamVal2 angleValues[3];
    // All three angles are read before any of their expressions is written, so the start values do
    // not depend on the new link.
    for (int32_t axis = 0; axis < 3; ++axis)
        angleValues[axis] = ReadValue(angles[axis], time);
    for (qe::AEGP::Stream& angle : angles)
        angle.SetExpressionState(true);
    // For a 3D layer the plain ROTATION stream is the turn about Z.
    const AEGP_LayerStream nullRotations[3] = {AEGP_LayerStream_ROTATE_X, AEGP_LayerStream_ROTATE_Y,
                                               AEGP_LayerStream_ROTATION};
    for (int32_t axis = 0; axis < 3; ++axis)
        null.GetNewLayerStream(nullRotations[axis]).SetStreamVal(angleValues[axis]);
    const char* angleBodies[3] = {kAngleBodyX, kAngleBodyY, kAngleBodyZ};
    // With a start of 30, relValue is 0 and the null's own 30 brings the result back to 30;
    // turning the null to 45 gives 45. Axis i must pair the same stream, start value and body.
    for (int32_t axis = 0; axis < 3; ++axis)
        angles[axis].SetExpression(prefix + fmt::format("\nrelValue = value - {};", angleValues[axis].one_d) +
                                   angleBodies[axis]);

    // The axis scales count only while uniform scale is off, so with it on the links below would
    // have no effect.
    setter.SetBool(first + ModelOffset::transform_uniformScale, false);

    qe::AEGP::Stream scales[3] = {effect.GetNewEffectStreamByIndex(streams.mScales[0]),
                                  effect.GetNewEffectStreamByIndex(streams.mScales[1]),
                                  effect.GetNewEffectStreamByIndex(streams.mScales[2])};
    for (qe::AEGP::Stream& scale : scales)
        scale.SetExpressionState(true);
    // The scales multiply instead of adding a difference, so no start value is needed: a null at
    // 100 percent leaves each slider's value unchanged.
    for (int32_t axis = 0; axis < 3; ++axis)
        scales[axis].SetExpression(prefix + kScaleBodies[axis]);

    suites.EndUndoGroup();
}

// Works on the same seven streams that the link wrote, found the same way. The null layer stays in
// the composition and uniform scale stays off, as neither is touched here.
void ParametersManager::UnlinkNullObject(const qe::ParameterValueSetter&, int32_t first)
{
    const LinkedStreams streams = FindLinkedStreams(*this, first);
    qe::AEGP::Suites suites;
    suites.StartUndoGroup("Unlink Null Object");
    qe::AEGP::Effect effect = suites.GetEffect();
    for (const int32_t index : {streams.mPosition, streams.mScales[0], streams.mScales[1], streams.mScales[2],
                                streams.mAngles[0], streams.mAngles[1], streams.mAngles[2]})
        effect.GetNewEffectStreamByIndex(index).SetExpression("");
    suites.EndUndoGroup();
}
