/*
 * Unpacks a plugin state into the DrawInfo an effect draws from, and owns the parameters and JSON
 * document it refers to.
 */
#include "PluginBase/DrawInputs.h"

namespace qe {

DrawInputs::DrawInputs(const PluginStateUnpacker& unpacker, const OutputInfo& output)
    : mPackedParameters(unpacker.MakePart(PluginStatePart::Type::PackedParameters)), mDrawJson(unpacker.GetDrawText())
{
    const PluginStateData& header = unpacker.GetHeader();
    // These pointers lead to members of this object, so mDrawInfo is usable only while the object
    // lives at the same address.
    mDrawInfo.mPackedParameters = &mPackedParameters;
    mDrawInfo.mDrawStateJson = &mDrawJson.Root();
    mDrawInfo.mDrawStateBinary = unpacker.MakePart(PluginStatePart::Type::DrawBinary);
    mDrawInfo.mOutputInfo = output;
    // The header's flag decides, so an effect that asked for no camera gets a default one.
    mDrawInfo.mCameraInfo = header.mNeedCamera != 0 ? header.mCamera : CameraInfo{};
    if (header.mNeedLights != 0)
        mDrawInfo.mLights = unpacker.GetLights();
}

} // namespace qe
