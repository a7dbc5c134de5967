/*
 * Converts tables of embedded shaders into EmbeddedShaderData records and registers each with the
 * renderer under its entry's name. Empty names and zero-sized blobs become default-constructed
 * values, so an absent stage looks the same whatever pointer its table entry held.
 */
#include "PluginBase/Render/EmbeddedShaderTable.h"
#include "PluginBase/Render/Render.h"

#include <cstring>

namespace qe::render {

namespace {

EmbeddedShaderData::EntryPoint MakeEntryPoint(const char* name)
{
    // name must not be null; a missing entry point is given as an empty string.
    const auto length = static_cast<int32_t>(std::strlen(name));
    return length ? EmbeddedShaderData::EntryPoint{length, name} : EmbeddedShaderData::EntryPoint{};
}

EmbeddedShaderData::Bytes MakeBytes(const EmbeddedShaderBytes& bytes)
{
    return bytes.mSize ? EmbeddedShaderData::Bytes{bytes.mSize, bytes.mData} : EmbeddedShaderData::Bytes{};
}

} // namespace

void RegisterShaderTable(Render& render, const EmbeddedShaderTable& table)
{
    for (const EmbeddedShaderTableEntry& entry : table) {
        EmbeddedShaderData data;
        data.mVertexEntry = MakeEntryPoint(entry.mVertexEntry);
        data.mPixelEntry = MakeEntryPoint(entry.mPixelEntry);
        data.mComputeEntry = MakeEntryPoint(entry.mComputeEntry);
        data.mMetalLibrary = MakeBytes(entry.mLibrary);
        data.mVertexContainer = MakeBytes(entry.mVertex);
        data.mPixelContainer = MakeBytes(entry.mPixel);
        data.mComputeContainer = MakeBytes(entry.mCompute);
        render.SetEmbeddedShaderData(entry.mName, data);
    }
}

void RegisterFrameworkShaders(Render& render)
{
    RegisterShaderTable(render, GetFrameworkShaderTable());
}

} // namespace qe::render
