// The composition's camera and lights at the time of the current render.
#include "PluginBase/AE/AEGP/Comp.h"
#include "PluginBase/AE/AEGP/Effect.h"
#include "PluginBase/AE/AEGP/Layer.h"
#include "PluginBase/AE/Exception.h"
#include "PluginBase/AE/PluginBaseAE.h"
#include "PluginBase/AE/ThreadContext.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/mat3x3.hpp>

namespace qe {

namespace {

// The host gives rotations in degrees, while glm::rotate expects radians.
constexpr float kRadiansPerDegree = 0.017453292f;

// A time is value/scale seconds, so 50 at scale 25 is 2.0. A scale of zero counts as time 0
// instead of dividing by zero.
double Seconds(const A_Time& time)
{
    return time.scale == 0 ? 0.0 : static_cast<double>(time.value) / static_cast<double>(time.scale);
}

// The current time of the call in composition time.
A_Time CompTime(AEGP::Effect& effect)
{
    // current_time counts in units of 1/time_scale seconds on the effect's layer, whose start may
    // be shifted within the composition. Layer streams and transforms below are read in
    // composition time, so the conversion has to come first.
    const PF_InData* inData = InData();
    return effect.ConvertEffectToCompTime(inData->current_time, inData->time_scale);
}

float ReadFloat(AEGP::Layer& layer, AEGP_LayerStream stream, const A_Time& time)
{
    return static_cast<float>(layer.GetLayerStreamValue(stream, AEGP_LTimeMode_CompTime, time, true).one_d);
}

// The unit direction from a light's position towards its point of interest, turned by the
// layer's X, Y and Z rotations (Z first).
glm::vec4 LightDirection(AEGP::Layer& layer, const A_Time& time, const glm::vec3& position)
{
    const float x = ReadFloat(layer, AEGP_LayerStream_ROTATE_X, time) * kRadiansPerDegree;
    const float y = ReadFloat(layer, AEGP_LayerStream_ROTATE_Y, time) * kRadiansPerDegree;
    const float z = ReadFloat(layer, AEGP_LayerStream_ROTATION, time) * kRadiansPerDegree;
    // For a light, the anchor point stream holds its point of interest.
    const AEGP_ThreeDVal interest =
        layer.GetLayerStreamValue(AEGP_LayerStream_ANCHORPOINT, AEGP_LTimeMode_CompTime, time, true).three_d;
    const glm::vec3 toInterest =
        glm::vec3(static_cast<float>(interest.x), static_cast<float>(interest.y), static_cast<float>(interest.z)) -
        position;
    // glm::rotate multiplies on the right, so these three steps build X * Y * Z, and the vector
    // meets the Z rotation first. Changing the order of the calls changes the direction as soon as
    // two angles are non-zero.
    glm::mat4 rotation = glm::rotate(glm::mat4(1.0f), x, glm::vec3(1.0f, 0.0f, 0.0f));
    rotation = glm::rotate(rotation, y, glm::vec3(0.0f, 1.0f, 0.0f));
    rotation = glm::rotate(rotation, z, glm::vec3(0.0f, 0.0f, 1.0f));
    // With no rotation, a light at (0, 0, -500) aimed at the origin gives (0, 0, 500), which
    // becomes (0, 0, 1) after the division by its length. The final w of 0 marks a direction,
    // which translations leave alone.
    const glm::vec3 turned = glm::mat3(rotation) * toInterest;
    // A point of interest on the light itself has no direction: the division gives NaN, as the
    // host's own light would be undefined there.
    return glm::vec4(turned / glm::length(turned), 0.0f);
}

// Reads one light layer at a composition time. The light type and the falloff type are
// range-checked before they are cast to the plug-in's enums. A value out of range throws, which
// also ends GetLights without a list.
LightInfo ReadLight(AEGP::Layer& layer, const A_Time& time)
{
    LightInfo light;
    const AEGP_LightType type = layer.GetLightType();
    if (type < AEGP_LightType_NONE || type > AEGP_LightType_AMBIENT)
        QE_THROW(kErrInternalStructDamaged, "Unexpected light type of {}.", static_cast<int32_t>(type));
    light.mType = static_cast<LightType>(type);
    const glm::mat4 toWorld = layer.GetLayerToWorldXform(time);
    // Column 3 of the layer-to-world matrix is its translation, which is the light's position in
    // the world. Its w is set to 1, as for a point.
    light.mPosition = glm::vec4(glm::vec3(toWorld[3]), 1.0f);
    // Parallel and spot lights are aimed at their point of interest. The other types get a fixed
    // direction along negative z, which also avoids the division in LightDirection.
    light.mDirection = (light.mType == LightType::Parallel || light.mType == LightType::Spot)
                           ? LightDirection(layer, time, glm::vec3(toWorld[3]))
                           : glm::vec4(0.0f, 0.0f, -1.0f, 0.0f);
    const AEGP_ColorVal color =
        layer.GetLayerStreamValue(AEGP_LayerStream_COLOR, AEGP_LTimeMode_CompTime, time, true).color;
    light.mColor = glm::vec4(static_cast<float>(color.redF), static_cast<float>(color.greenF),
                             static_cast<float>(color.blueF), static_cast<float>(color.alphaF));
    // The host's intensity is a percentage: 75 becomes 0.75.
    light.mIntensity = ReadFloat(layer, AEGP_LayerStream_INTENSITY, time) * 0.01f;
    light.mConeAngle = ReadFloat(layer, AEGP_LayerStream_CONE_ANGLE, time);
    light.mConeFeather = ReadFloat(layer, AEGP_LayerStream_CONE_FEATHER, time);
    const auto falloff = static_cast<int32_t>(
        layer.GetLayerStreamValue(AEGP_LayerStream_LIGHT_FALLOFF_TYPE, AEGP_LTimeMode_CompTime, time, true).one_d);
    if (falloff < 1 || falloff > 3)
        QE_THROW(kErrInternalStructDamaged, "Unexpected falloff type of {}.", falloff);
    // The host numbers the falloff types from 1 to 3 and LightFalloff is reached by subtracting
    // one, so 1 becomes 0 and 3 becomes 2.
    light.mFalloffType = static_cast<LightFalloff>(falloff - 1);
    light.mFalloffStart = ReadFloat(layer, AEGP_LayerStream_LIGHT_FALLOFF_START, time);
    light.mFalloffDistance = ReadFloat(layer, AEGP_LayerStream_LIGHT_FALLOFF_DISTANCE, time);
    return light;
}

} // namespace

CameraInfo PluginBaseAE::GetCameraInfo(const ParameterCurrentValueGetter& current,
                                       const ParameterTemporalValueGetter& temporal) const
{
    CameraInfo camera;
    std::tie(camera.mNear, camera.mFar) = GetCameraNearFar(current, temporal);
    AEGP::Suites suites;
    AEGP::Effect effect = suites.GetEffect();
    const A_Time time = CompTime(effect);
    AEGP::CameraLayer layer = effect.GetEffectCamera(time, AEGP::NotFoundAction::ReturnEmpty);
    if (!layer.IsEmpty()) {
        // Zoom is the distance, in pixels, from the camera to the plane shown at full size, which
        // serves here as the focal length.
        camera.mFocalLength = static_cast<float>(
            layer.GetLayerStreamValue(AEGP_LayerStream_ZOOM, AEGP_LTimeMode_CompTime, time, false).one_d);
        // The host counts from -1 for none, so adding one gives 0 for none, 1 for perspective and
        // 2 for orthographic. An unexpected type does not throw here, unlike in ReadLight:
        // mCameraType keeps its initial value.
        const AEGP_CameraType type = layer.GetCameraType();
        if (type >= AEGP_CameraType_NONE && type <= AEGP_CameraType_ORTHOGRAPHIC)
            camera.mCameraType = static_cast<CameraType>(type + 1);
        // The layer's matrix goes from camera to world. A view matrix goes the other way, hence
        // the inverse.
        camera.mView = glm::inverse(layer.GetLayerToWorldXform(time));
        return camera;
    }
    // No camera layer: the host's default camera looks down the z axis at the layer's centre
    // from a distance of its width.
    const PF_InData* inData = InData();
    const auto width = static_cast<float>(inData->width);
    const auto height = static_cast<float>(inData->height);
    camera.mCameraType = CameraType::None;
    camera.mFocalLength = width;
    camera.mView = glm::mat4(1.0f);
    // glm indexes columns, so this sets the translation. For a 1920 by 1080 layer it is (-960,
    // -540, 1920), which moves the layer's centre (960, 540, 0) to (0, 0, 1920): on the axis, one
    // layer width away.
    camera.mView[3] = glm::vec4(-width / 2.0f, -height / 2.0f, width, 1.0f);
    return camera;
}

// Collects the composition's lights that are switched on and present at the current time, in the
// host's layer order. The effect's own layer is used just to find the composition.
std::vector<LightInfo> PluginBaseAE::GetLights() const
{
    AEGP::Suites suites;
    AEGP::Effect effect = suites.GetEffect();
    AEGP::Comp comp = effect.GetEffectLayer().GetLayerParentComp();
    const A_Time time = CompTime(effect);
    const double seconds = Seconds(time);
    const PF_InData* inData = InData();
    // Length of one frame in seconds, used below to find the start of a layer's last frame.
    const double frame = inData->time_scale == 0 ? 0.0
                                                 : static_cast<double>(inData->time_step) / inData->time_scale;
    std::vector<LightInfo> lights;
    const A_long count = comp.GetCompNumLayers();
    for (A_long index = 0; index < count; ++index) {
        AEGP::Layer layer = comp.GetCompLayerByIndex(index);
        if (layer.GetLayerObjectType() != AEGP_ObjectType_LIGHT)
            continue;
        if ((layer.GetLayerFlags() & AEGP_LayerFlag_VIDEO_ACTIVE) == 0)
            continue;
        const double inPoint = Seconds(layer.GetLayerInPoint(AEGP_LTimeMode_CompTime));
        const double duration = Seconds(layer.GetLayerDuration(AEGP_LTimeMode_CompTime));
        // A layer's out point is already outside it, so its last visible frame starts one frame
        // earlier. With an in point of 1 s, a duration of 2 s and frames of 0.04 s, the light
        // counts from 1 s up to 2.96 s and is gone at 3 s.
        if (inPoint > seconds || seconds > inPoint + duration - frame)
            continue;
        lights.push_back(ReadLight(layer, time));
    }
    return lights;
}

} // namespace qe
