/*
 * Holds a project's items, compositions, footage and layers, and converts between seconds and the
 * host's whole-number times. Project owns these objects in its own lists, while they refer to one
 * another by plain pointers. New layers pass through InsertLayer, which puts them on top of the
 * composition and keeps its lookups by id and by name in step. The name lookup is built on first
 * use and again after a reordering.
 */
#include "BrimlowHost/project/Project.h"

#include "BrimlowHost/Error.h"
#include "BrimlowHost/modules/ImportedFootage.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace brimlow::host {

double ToSeconds(const A_Time& time)
{
    return time.scale == 0 ? 0.0 : static_cast<double>(time.value) / static_cast<double>(time.scale);
}

A_u_long TimeScale(double frameRate)
{
    // Rounded, so that a fractional rate still gives whole units: at a hundred units a frame,
    // 29.97 frames a second give 2997.
    return static_cast<A_u_long>(std::lround(frameRate * kTimeUnitsPerFrame));
}

// The latest time in seconds whose count of units fits an A_long: about 715827.88 s at a scale of
// 3000. A scale of zero leaves only time zero.
double LongestTime(A_u_long scale)
{
    return scale == 0 ? 0.0 : std::numeric_limits<A_long>::max() / static_cast<double>(scale);
}

A_Time FromSeconds(double seconds, A_u_long scale)
{
    using Limits = std::numeric_limits<A_long>;
    // A NaN becomes zero here because the clamp below would pass it on to the integer cast, which
    // is undefined for it. Otherwise the nearest unit is taken: 1.5 s at 2997 units a second is
    // 4495.5, stored as 4496.
    const double units = std::isnan(seconds) ? 0.0 : std::round(seconds * scale);
    // Clamped while still a double, since casting a number too large for A_long is undefined;
    // times out of range end at the nearest limit.
    return A_Time{static_cast<A_long>(std::clamp<double>(units, Limits::min(), Limits::max())), scale};
}

Item::Item(AEGP_ItemType type, std::string name, Item* parent) : mType(type), mName(std::move(name)), mParent(parent)
{
}

void Item::SetDimensions(A_long width, A_long height)
{
    mWidth = width;
    mHeight = height;
}

Footage::Footage(std::string path, A_long width, A_long height) : mPath(std::move(path)), mWidth(width), mHeight(height)
{
}

// Members are initialised in the order of their declaration, so mImported must be declared after
// the path and the sides, which still read from `imported` before it is moved away.
Footage::Footage(std::unique_ptr<ImportedFootage> imported)
    : mPath(imported->GetPath().string()), mWidth(imported->GetInSpec().width),
      mHeight(imported->GetInSpec().height), mImported(std::move(imported))
{
}

// Defined here, where ImportedFootage is a complete type, as destroying the unique_ptr to it
// requires.
Footage::~Footage() = default;

Comp::Comp(Item& item, double duration, double frameRate) : mItem(&item), mDuration(duration), mFrameRate(frameRate)
{
}

A_u_long Comp::GetTimeScale() const
{
    return TimeScale(mFrameRate);
}

// Counts from the top, which is 0, and gives -1 for a layer that is not in this composition.
A_long Comp::GetLayerIndex(const Layer& layer) const
{
    const auto it = std::find(mLayers.begin(), mLayers.end(), &layer);
    return it == mLayers.end() ? -1 : static_cast<A_long>(it - mLayers.begin());
}

Layer* Comp::FindLayer(AEGP_LayerIDVal id) const
{
    const auto found = mLayerById.find(id);
    return found == mLayerById.end() ? nullptr : found->second;
}

Layer* Comp::FindLayerByName(const std::string& name)
{
    if (!mNamesKept) {
        mLayerByName.clear();
        // Goes from the top, and try_emplace keeps the first entry, so of several layers with one
        // name the topmost is found.
        for (Layer* layer : mLayers)
            mLayerByName.try_emplace(layer->GetName(), layer);
        // Set only after the loop, so that a failure halfway leaves the map to be rebuilt at the
        // next search.
        mNamesKept = true;
    }
    const auto found = mLayerByName.find(name);
    return found == mLayerByName.end() ? nullptr : found->second;
}

// The topmost camera that has its video switched on and is active at this time, or null when there
// is none.
Layer* Comp::GetActiveCamera(double seconds) const
{
    for (Layer* layer : mLayers) {
        if (layer->GetObjectType() != AEGP_ObjectType_CAMERA || !(layer->GetFlags() & AEGP_LayerFlag_VIDEO_ACTIVE))
            continue;
        if (layer->IsActiveAt(seconds))
            return layer;
    }
    return nullptr;
}

// The root folder is held apart from mItems, so GetItems does not list it and FindItem has to test
// for it separately.
Project::Project() : mRoot(std::make_unique<Item>(AEGP_ItemType_FOLDER, "Root", nullptr))
{
}

Project::~Project() = default;

std::vector<Item*> Project::GetItems() const
{
    std::vector<Item*> items;
    items.reserve(mItems.All().size());
    for (const auto& item : mItems.All())
        items.push_back(item.get());
    return items;
}

Item* Project::GetFirstItem() const
{
    return mItems.All().empty() ? nullptr : mItems.All().front().get();
}

Item* Project::GetNextItem(const Item& item) const
{
    return mItems.Next(&item);
}

Item& Project::AddFolder(const std::string& name, Item* parent)
{
    return mItems.Add(std::make_unique<Item>(AEGP_ItemType_FOLDER, name, parent != nullptr ? parent : mRoot.get()));
}

Comp& Project::AddComp(const std::string& name, A_long width, A_long height, double duration, double frameRate,
                       Item* parent)
{
    Item& item = mItems.Add(std::make_unique<Item>(AEGP_ItemType_COMP, name, parent != nullptr ? parent : mRoot.get()));
    item.SetDimensions(width, height);
    Comp& comp = mComps.Add(std::make_unique<Comp>(item, duration, frameRate));
    // The composition already refers to its item; this sets the link back, which can only be made
    // once both exist.
    item.mComp = &comp;
    return comp;
}

Footage& Project::NewFootage(const std::string& path, A_long width, A_long height)
{
    return mFootage.Add(std::make_unique<Footage>(path, width, height));
}

Footage& Project::NewFootage(std::unique_ptr<ImportedFootage> imported)
{
    return mFootage.Add(std::make_unique<Footage>(std::move(imported)));
}

Item& Project::AddFootageToProject(Footage& footage, Item* folder)
{
    const std::string path = footage.GetPath();
    // The item is named after the last part of the path: "shots/sky.png" gives "sky.png", and a
    // path without a slash is used whole.
    const size_t slash = path.find_last_of('/');
    Item& item = mItems.Add(std::make_unique<Item>(AEGP_ItemType_FOOTAGE,
                                                   slash == std::string::npos ? path : path.substr(slash + 1),
                                                   folder != nullptr ? folder : mRoot.get()));
    item.SetDimensions(footage.GetWidth(), footage.GetHeight());
    item.mFootage = &footage;
    footage.mItem = &item;
    return item;
}

void Project::DisposeFootage(Footage& footage)
{
    mFootage.Remove(&footage);
}

Layer& Project::InsertLayer(Comp& comp, std::unique_ptr<Layer> layer)
{
    Layer* added = &mLayers.Add(std::move(layer));
    // Entered before the list, so that a failure here leaves the composition's order untouched and
    // one in push_front has just this entry to undo.
    comp.mLayerById.emplace(added->GetId(), added);
    try {
        comp.mLayers.push_front(added);
    } catch (...) { // the layer stays the project's, in no composition
        comp.mLayerById.erase(added->GetId());
        throw;
    }
    // A map not yet built is left alone, since FindLayerByName will fill it. In a built one the
    // newcomer must replace an older layer of the same name, hence insert_or_assign.
    if (comp.mNamesKept) // the new top layer is the first of its name
        comp.mLayerByName.insert_or_assign(added->GetName(), added);
    return *added;
}

Layer& Project::AddLayer(Comp& comp, Item& source)
{
    // The counter only moves forward, so a layer's id is not given to a later layer.
    return InsertLayer(comp, std::make_unique<Layer>(comp, mNextLayerId++, source.GetName(), &source, AEGP_ObjectType_AV));
}

Layer& Project::AddNullLayer(Comp& comp, const std::string& name, double duration)
{
    // A null layer has a solid as its source, named as the layer.
    Item& solid = mItems.Add(std::make_unique<Item>(AEGP_ItemType_SOLID, name, mRoot.get()));
    solid.SetDimensions(100, 100);
    Layer& layer = InsertLayer(comp, std::make_unique<Layer>(comp, mNextLayerId++, name, &solid, AEGP_ObjectType_AV));
    layer.SetFlag(AEGP_LayerFlag_NULL_LAYER, true);
    layer.SetTimes(0.0, duration, 0.0);
    return layer;
}

Layer& Project::AddCameraLayer(Comp& comp, const std::string& name, AEGP_CameraType type)
{
    Layer& layer = InsertLayer(comp, std::make_unique<Layer>(comp, mNextLayerId++, name, nullptr, AEGP_ObjectType_CAMERA));
    layer.SetCameraType(type);
    layer.SetFlag(AEGP_LayerFlag_LAYER_IS_3D, true);
    return layer;
}

Layer& Project::AddLightLayer(Comp& comp, const std::string& name, AEGP_LightType type)
{
    Layer& layer = InsertLayer(comp, std::make_unique<Layer>(comp, mNextLayerId++, name, nullptr, AEGP_ObjectType_LIGHT));
    layer.SetLightType(type);
    layer.SetFlag(AEGP_LayerFlag_LAYER_IS_3D, true);
    return layer;
}

// Unlike a null layer, this one has no source item, so the project's items do not grow.
Layer& Project::AddSolidLayer(Comp& comp, const std::string& name)
{
    return InsertLayer(comp, std::make_unique<Layer>(comp, mNextLayerId++, name, nullptr, AEGP_ObjectType_AV));
}

void Project::ReorderLayer(Layer& layer, A_long index)
{
    Comp& comp = layer.GetComp();
    auto& layers = comp.mLayers;
    // Removed first, so that `index` means the place in the final order: in A, B, C, moving A to 1
    // gives B, A, C. An index past the end puts the layer at the bottom.
    std::erase(layers, &layer);
    index = std::clamp<A_long>(index, 0, static_cast<A_long>(layers.size()));
    layers.insert(layers.begin() + index, &layer);
    // The order decides which of several layers with one name is found, so the name map must be
    // rebuilt; the id map does not depend on it.
    comp.mNamesKept = false;
}

Item* Project::FindItem(const void* handle) const
{
    return handle == mRoot.get() ? mRoot.get() : mItems.Find(handle);
}

Comp* Project::FindComp(const void* handle) const
{
    return mComps.Find(handle);
}

Layer* Project::FindLayer(const void* handle) const
{
    return mLayers.Find(handle);
}

Footage* Project::FindFootage(const void* handle) const
{
    return mFootage.Find(handle);
}

} // namespace brimlow::host
