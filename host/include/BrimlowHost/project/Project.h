#pragma once

#include "ae/AEGPSuites.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace brimlow::host {

class Comp;
class Footage;
class ImportedFootage;
class Layer;

// The longest side of a composition the host makes, in pixels.
inline constexpr A_long kLargestComposition = 30000;

// A composition counts its times in hundredths of a frame: its time scale is its frame rate times
// this, so that frame rates need not be whole numbers.
inline constexpr A_long kTimeUnitsPerFrame = 100;
// The latest time of a composition the host runs, in seconds: a day. A composition's frame rate is
// one whose time scale holds its times up to its end or this, whichever comes first, so that no time
// of a call (a 32-bit count of units) overflows.
inline constexpr double kLatestTime = 86400.0;

// How a keyframe's value moves on to the next keyframe's: straight, eased (a temporal Bezier with
// the keyframes' influences) or held until the next keyframe.
enum class KeyInterpolation { Linear, Bezier, Hold };

struct Keyframe {
    AEGP_StreamVal2 value{};
    KeyInterpolation interpolation = KeyInterpolation::Linear; // towards the next keyframe
    double influenceOut = 1.0 / 3.0; // Bezier: share of the span the outgoing handle reaches
    double influenceIn = 1.0 / 3.0;  // Bezier: the same for the incoming handle of this keyframe
};

// Where a time falls among the keyframes: the keyframe before and after and the eased fraction
// between them (0 at `left`, 1 at `right`); before the first or after the last keyframe both are
// that keyframe.
struct KeySpan {
    const Keyframe* left = nullptr;
    const Keyframe* right = nullptr;
    double t = 0.0;
};

// One animatable property: a static value or keyframes, an expression (kept, not evaluated: every
// value read is the value before expressions), a name and dynamic flags. A stream that cannot vary
// over time refuses keyframes.
class Stream {
public:
    Stream(std::string name, AEGP_StreamType type, const AEGP_StreamVal2& value);

    const std::string& GetName() const { return mName; }
    void SetName(std::string name) { mName = std::move(name); }
    AEGP_StreamType GetType() const { return mType; }
    // The value at a time in seconds. Values of layer ids and custom data are not blended: they
    // hold until the next keyframe (custom data is blended by its owner, through GetSpan).
    AEGP_StreamVal2 GetValue(double seconds) const;
    // The static value, whatever the keyframes.
    const AEGP_StreamVal2& GetStaticValue() const { return mValue; }
    // Sets the static value and drops the keyframes.
    void SetValue(const AEGP_StreamVal2& value);
    // Adds or replaces the keyframe at a time (a holding one when values have no in-between); false
    // (and nothing changes) when the stream cannot vary over time.
    bool SetKeyframe(double seconds, const Keyframe& keyframe);
    bool SetKeyframe(double seconds, const AEGP_StreamVal2& value);
    void ClearKeyframes();
    bool HasKeyframes() const { return !mKeyframes.empty(); }
    const std::map<double, Keyframe>& GetKeyframes() const { return mKeyframes; }
    KeySpan GetSpan(double seconds) const;
    // Whether values have an in-between. Those of choices and switches have none: every keyframe
    // of their streams holds until the next, whatever interpolation it is given.
    bool CanInterpolate() const { return mCanInterpolate; }
    void SetCanInterpolate(bool canInterpolate) { mCanInterpolate = canInterpolate; }
    // How a new keyframe interpolates when nothing says otherwise.
    KeyInterpolation GetDefaultInterpolation() const
    {
        return mCanInterpolate ? KeyInterpolation::Linear : KeyInterpolation::Hold;
    }
    bool CanVary() const { return mCanVary; }
    void SetCanVary(bool canVary) { mCanVary = canVary; }
    const std::string& GetExpression() const { return mExpression; }
    void SetExpression(std::string expression) { mExpression = std::move(expression); }
    bool IsExpressionEnabled() const { return mExpressionEnabled; }
    void SetExpressionEnabled(bool enabled) { mExpressionEnabled = enabled; }
    AEGP_DynStreamFlags GetFlags() const { return mFlags; }
    void SetFlag(AEGP_DynStreamFlags flag, bool set);
    // Counts each change of its values (the static value, its keyframes) in `changes` from now on:
    // a layer's streams count in their composition's changes.
    void CountChangesIn(uint64_t& changes) { mChanges = &changes; }

private:
    void Changed();

    std::string mName;
    AEGP_StreamType mType;
    AEGP_StreamVal2 mValue;
    std::map<double, Keyframe> mKeyframes;
    bool mCanInterpolate = true;
    bool mCanVary = true;
    std::string mExpression;
    bool mExpressionEnabled = false;
    AEGP_DynStreamFlags mFlags = 0;
    uint64_t* mChanges = nullptr;
};

// A project item: a folder, a composition, footage or a solid. Names are UTF-8.
class Item {
public:
    Item(AEGP_ItemType type, std::string name, Item* parent);

    AEGP_ItemType GetType() const { return mType; }
    const std::string& GetName() const { return mName; }
    void SetName(std::string name) { mName = std::move(name); }
    Item* GetParent() const { return mParent; }
    A_long GetWidth() const { return mWidth; }
    A_long GetHeight() const { return mHeight; }
    void SetDimensions(A_long width, A_long height);
    Comp* GetComp() const { return mComp; }
    Footage* GetFootage() const { return mFootage; }

private:
    friend class Project;
    AEGP_ItemType mType;
    std::string mName;
    Item* mParent;
    A_long mWidth = 0;
    A_long mHeight = 0;
    Comp* mComp = nullptr;
    Footage* mFootage = nullptr;
};

// Footage: the file behind a footage item; loose until added to the project.
class Footage {
public:
    Footage(std::string path, A_long width, A_long height);
    // Footage of a file imported through an input module, which keeps the module's InSpec.
    explicit Footage(std::unique_ptr<ImportedFootage> imported);
    ~Footage();

    const std::string& GetPath() const { return mPath; }
    A_long GetWidth() const { return mWidth; }
    A_long GetHeight() const { return mHeight; }
    Item* GetItem() const { return mItem; }
    // The import through an input module (its frame, options and texts); null for other footage.
    const ImportedFootage* GetImported() const { return mImported.get(); }

private:
    friend class Project;
    std::string mPath;
    A_long mWidth;
    A_long mHeight;
    Item* mItem = nullptr;
    std::unique_ptr<ImportedFootage> mImported;
};

// A layer of a composition: its source, flags, times, object kind and property streams.
class Layer {
public:
    Layer(Comp& comp, AEGP_LayerIDVal id, std::string name, Item* source, AEGP_ObjectType objectType);

    Comp& GetComp() const { return *mComp; }
    AEGP_LayerIDVal GetId() const { return mId; }
    const std::string& GetName() const { return mName; }
    void SetName(std::string name);
    // The source's name, or the layer's own for layers without a source.
    std::string GetSourceName() const;
    Item* GetSource() const { return mSource; }
    // The item whose size the layer has: its source, or the composition for a layer without one.
    const Item& GetSizeItem() const;
    AEGP_ObjectType GetObjectType() const { return mObjectType; }
    AEGP_LightType GetLightType() const { return mLightType; }
    void SetLightType(AEGP_LightType type) { mLightType = type; }
    AEGP_CameraType GetCameraType() const { return mCameraType; }
    void SetCameraType(AEGP_CameraType type) { mCameraType = type; }
    AEGP_LayerFlags GetFlags() const { return mFlags; }
    void SetFlag(AEGP_LayerFlags flag, bool set);
    // Composition times of the layer, in seconds.
    double GetInPoint() const { return mInPoint; }
    double GetDuration() const { return mDuration; }
    double GetOffset() const { return mOffset; }
    void SetTimes(double inPoint, double duration, double offset);
    // Whether a composition time lies between the in point and the out point: a layer is drawn
    // at those times only.
    bool IsActiveAt(double seconds) const { return seconds >= mInPoint && seconds < mInPoint + mDuration; }
    // The layer whose transform this one's is relative to, a layer of the same composition; null
    // for none.
    Layer* GetParent() const { return mParent; }
    void SetParent(Layer* parent);

    // A property stream by its number; null for a stream the layer does not have.
    Stream* GetStream(AEGP_LayerStream which);
    // Every property stream, by number.
    const std::map<AEGP_LayerStream, std::unique_ptr<Stream>>& GetStreams() const { return mStreams; }
    // The layer-to-world transform at a composition time (row vectors, translation in row 3),
    // its parents' included. Each layer keeps those it worked out last, at the times of a few
    // frames drawn at once, until its composition changes: the layers of a composition asked at
    // one time take one transform of their own each, however they are parented. Not for calls from
    // several threads at once (the suites hold the host's lock).
    A_Matrix4 GetLayerToWorld(double seconds) const;

private:
    // The layer-to-parent transform at a composition time.
    A_Matrix4 GetOwnTransform(double seconds) const;
    // The world transform the layer keeps for that time, worked out since the composition last
    // changed; null for none.
    const A_Matrix4* KeptWorld(double seconds) const;
    // Keeps `world` for that time in place of the one kept longest.
    const A_Matrix4& KeepWorld(double seconds, const A_Matrix4& world) const;
    void AddStream(AEGP_LayerStream which, const char* name, AEGP_StreamType type, const AEGP_StreamVal2& value);
    AEGP_ThreeDVal Get3D(AEGP_LayerStream which, double seconds) const;
    double Get1D(AEGP_LayerStream which, double seconds) const;

    Comp* mComp;
    AEGP_LayerIDVal mId;
    std::string mName;
    Item* mSource;
    AEGP_ObjectType mObjectType;
    AEGP_LightType mLightType = AEGP_LightType_NONE;
    AEGP_CameraType mCameraType = AEGP_CameraType_NONE;
    AEGP_LayerFlags mFlags = AEGP_LayerFlag_VIDEO_ACTIVE;
    double mInPoint = 0.0;
    double mDuration = 0.0;
    double mOffset = 0.0;
    Layer* mParent = nullptr;
    std::map<AEGP_LayerStream, std::unique_ptr<Stream>> mStreams;
    // A layer-to-world transform worked out: at `seconds`, after `changes` changes of the
    // composition.
    struct World {
        bool kept = false;
        double seconds = 0.0;
        uint64_t changes = 0;
        A_Matrix4 matrix{};
    };
    // Those of the last times asked, as many as a few render threads ask at once.
    mutable std::array<World, 4> mWorlds{};
    mutable size_t mOldestWorld = 0;
};

// A composition: its item and its layers, index 0 the top layer.
class Comp {
public:
    Comp(Item& item, double duration, double frameRate);

    Item& GetItem() const { return *mItem; }
    double GetDuration() const { return mDuration; }
    double GetFrameRate() const { return mFrameRate; }
    // Units of its times a second (TimeScale).
    A_u_long GetTimeScale() const;
    // Red, green and blue in 0..1.
    const std::array<double, 3>& GetBackground() const { return mBackground; }
    void SetBackground(const std::array<double, 3>& colour) { mBackground = colour; }
    const std::deque<Layer*>& GetLayers() const { return mLayers; }
    A_long GetLayerIndex(const Layer& layer) const; // -1 when not in this composition
    Layer* FindLayer(AEGP_LayerIDVal id) const;     // through a map of the layers' ids
    // The first layer of the name from the top, or null: through a map of the names, made on the
    // first call and kept up to date as layers are added on top; a layer moved or renamed has it
    // made again on the next call. Not for calls from several threads at once.
    Layer* FindLayerByName(const std::string& name);
    // The camera the composition looks through at a time: the topmost active camera layer.
    Layer* GetActiveCamera(double seconds) const;

private:
    friend class Project;
    friend class Layer;
    Item* mItem;
    double mDuration;
    double mFrameRate;
    std::array<double, 3> mBackground{0.0, 0.0, 0.0};
    std::deque<Layer*> mLayers;                           // from the top: each new layer goes in front
    std::unordered_map<AEGP_LayerIDVal, Layer*> mLayerById;
    std::unordered_map<std::string, Layer*> mLayerByName; // the first of each name, while mNamesKept
    bool mNamesKept = false;
    // The changes of its layers' streams and parents, counted: what is worked out of them (the
    // layers' world transforms) is kept while the count stays.
    uint64_t mChanges = 0;
};

// The objects of one kind a project owns, in the order they were added, each found by its address
// (the handle a plug-in passes) in constant time.
template <class T>
class OwnedObjects {
public:
    // Takes the object; one that cannot be kept for want of memory is destroyed (std::bad_alloc).
    T& Add(std::unique_ptr<T> object)
    {
        mObjects.push_back(std::move(object));
        try {
            mPlaces.emplace(mObjects.back().get(), mObjects.size() - 1);
        } catch (...) {
            mObjects.pop_back();
            throw;
        }
        return *mObjects.back();
    }

    // The object at that address; null when there is none.
    T* Find(const void* handle) const
    {
        const auto found = mPlaces.find(handle);
        return found == mPlaces.end() ? nullptr : mObjects[found->second].get();
    }

    // The object after `object`, or null after the last or for an object not owned.
    T* Next(const void* object) const
    {
        const auto found = mPlaces.find(object);
        return found == mPlaces.end() || found->second + 1 == mObjects.size() ? nullptr
                                                                              : mObjects[found->second + 1].get();
    }

    // Destroys the object; those after it move up a place.
    void Remove(const void* object)
    {
        const auto found = mPlaces.find(object);
        if (found == mPlaces.end())
            return;
        const size_t place = found->second;
        mPlaces.erase(found);
        mObjects.erase(mObjects.begin() + static_cast<std::ptrdiff_t>(place));
        for (size_t later = place; later < mObjects.size(); ++later)
            mPlaces[mObjects[later].get()] = later;
    }

    const std::vector<std::unique_ptr<T>>& All() const { return mObjects; }

private:
    std::vector<std::unique_ptr<T>> mObjects;
    std::unordered_map<const void*, size_t> mPlaces; // each object's place in mObjects
};

// The host's one project: a root folder and every item, in project order. It owns everything in
// it; the AEGP handles the plug-ins get are pointers to these objects, checked before use.
class Project {
public:
    Project();
    ~Project();

    Item& GetRootFolder() const { return *mRoot; }
    // Every item except the root folder, in project order.
    std::vector<Item*> GetItems() const;
    // The first item in project order, and the item after `item`; null when there is none.
    Item* GetFirstItem() const;
    Item* GetNextItem(const Item& item) const;

    Item& AddFolder(const std::string& name, Item* parent);
    Comp& AddComp(const std::string& name, A_long width, A_long height, double duration = 10.0,
                  double frameRate = 30.0, Item* parent = nullptr);
    // Loose footage, owned by the project until added or disposed.
    Footage& NewFootage(const std::string& path, A_long width, A_long height);
    Footage& NewFootage(std::unique_ptr<ImportedFootage> imported);
    Item& AddFootageToProject(Footage& footage, Item* folder);
    void DisposeFootage(Footage& footage);

    // A layer of `source` (footage, solid or composition item) on top of the composition.
    Layer& AddLayer(Comp& comp, Item& source);
    Layer& AddNullLayer(Comp& comp, const std::string& name, double duration);
    Layer& AddCameraLayer(Comp& comp, const std::string& name, AEGP_CameraType type = AEGP_CameraType_PERSPECTIVE);
    Layer& AddLightLayer(Comp& comp, const std::string& name, AEGP_LightType type);
    // A layer without a source (effects are applied to it), e.g. an adjustment or solid layer.
    Layer& AddSolidLayer(Comp& comp, const std::string& name);
    void ReorderLayer(Layer& layer, A_long index);

    // Checks of the handles the plug-ins pass, in constant time: the object, or null when the
    // project has no such object.
    Item* FindItem(const void* handle) const;
    Comp* FindComp(const void* handle) const;
    Layer* FindLayer(const void* handle) const;
    Footage* FindFootage(const void* handle) const;

private:
    Layer& InsertLayer(Comp& comp, std::unique_ptr<Layer> layer);

    std::unique_ptr<Item> mRoot;
    OwnedObjects<Item> mItems;
    OwnedObjects<Comp> mComps;
    OwnedObjects<Footage> mFootage;
    OwnedObjects<Layer> mLayers;
    AEGP_LayerIDVal mNextLayerId = 1;
};

// Units a second of the times of a composition at `frameRate`: kTimeUnitsPerFrame a frame, to the
// nearest whole unit. Project files give frame rates whose scales a host time holds.
A_u_long TimeScale(double frameRate);
// Seconds of a host time; 0 for a zero scale.
double ToSeconds(const A_Time& time);
// The most seconds, either way, that a host time of `scale` units a second holds.
double LongestTime(A_u_long scale);
// A host time in the given scale, rounded to the nearest unit; a time beyond LongestTime is held
// at its end, one that is not a number is 0.
A_Time FromSeconds(double seconds, A_u_long scale);

} // namespace brimlow::host
