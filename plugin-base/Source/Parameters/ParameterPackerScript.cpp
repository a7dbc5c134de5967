// The script side of the parameter packer: packs are filled from live parameter values through
// one script context per render thread.
#include "PluginBase/Parameters/ParameterPacker.h"

#include "PluginBase/AE/Exception.h"
#include "PluginBase/Parameters/Custom/Gradient.h"
#include "PluginBase/Parameters/ParameterValueGetter.h"
#include "PluginBase/PluginState.h"
#include "PluginBase/Ramp.h"
#include "PluginBase/Script/JSContext.h"

#include <duktape.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace qe {

namespace {

using Member = ParameterPacker::Member;
using MemberType = ParameterPacker::MemberType;

// Floats and script type of the vector and matrix member types, by MemberType.
constexpr int kCounts[] = {0, 0, 0, 2, 3, 4, 16};
// Used in error messages and indexed like kCounts. The scalar entries stay empty because Bool,
// Int32 and Float32 are dealt with before a lookup.
constexpr const char* kKinds[] = {"", "", "", "vec2", "vec3", "vec4", "mat4x4"};

// Returning 0 tells Duktape that there is no result, so a script that calls TestPrint gets
// undefined and carries on.
duk_ret_t TestPrint(duk_context*)
{
    return 0;
}

// Wording for error messages. The default covers the remaining Duktape types, such as plain
// buffers and pointers.
const char* TypeName(duk_context* context, duk_idx_t index)
{
    switch (duk_get_type(context, index)) {
    case DUK_TYPE_UNDEFINED:
        return "undefined";
    case DUK_TYPE_NULL:
        return "null";
    case DUK_TYPE_BOOLEAN:
        return "a boolean";
    case DUK_TYPE_NUMBER:
        return "a number";
    case DUK_TYPE_STRING:
        return "a string";
    case DUK_TYPE_OBJECT:
        return "an object";
    default:
        return "another value";
    }
}

// A typed array's data and element count; the element size must be 4 bytes.
struct TypedArray {
    // Points into memory that belongs to the script's array and is not owned here. Null means that
    // the value was not a usable typed array.
    void* mData = nullptr;
    duk_size_t mBytes = 0;
    duk_size_t mLength = 0;
};

TypedArray GetTypedArrayAt(duk_context* context, duk_idx_t index)
{
    TypedArray array;
    // duk_is_buffer_data accepts plain buffers as well as buffer objects, and duk_is_buffer only
    // plain ones; together they let through buffer objects alone. The rest return with null data,
    // which callers turn into their own error.
    if (!duk_is_buffer_data(context, index) || duk_is_buffer(context, index))
        return array;
    array.mData = duk_get_buffer_data(context, index, &array.mBytes);
    array.mLength = duk_get_length(context, index);
    return array;
}

void CheckElementSize(const TypedArray& array, const Member& member, const std::string& pack)
{
    // An empty array is refused first, as the element size below is found by dividing by the
    // length.
    if (array.mLength == 0)
        QE_THROW(kErrInternalStructDamaged, "Member {} of struct {} is an empty typed array.", member.mName, pack);
    // Bytes over length gives the element size: 10 elements in 80 bytes are 8 bytes each, so a
    // Float64Array fails here.
    if (array.mBytes / array.mLength != 4) {
        QE_THROW(kErrInternalStructDamaged,
                 "Member {} of struct {} must be of type Int32Array or Float32Array (current element size of {}).",
                 member.mName, pack, array.mBytes / array.mLength);
    }
}

// The member's typed array, pushed on the stack, checked to be of the named kind and to have
// 4-byte elements.
TypedArray PushTypedArrayMember(duk_context* context, duk_idx_t object, const Member& member, const std::string& pack,
                                const char* kind)
{
    // The member and then the constructor are pushed, so -2 is tested as an instance of -1.
    // Popping the constructor leaves the member on top, where it stays for the caller to pop.
    duk_get_prop_string(context, object, member.mName.c_str());
    duk_get_global_string(context, kind);
    const bool isKind = duk_instanceof(context, -2, -1);
    duk_pop(context);
    const TypedArray array = isKind ? GetTypedArrayAt(context, -1) : TypedArray{};
    if (array.mData == nullptr)
        QE_THROW(kErrInternalStructDamaged, "Member {} of struct {} must be of type {}.", member.mName, pack, kind);
    CheckElementSize(array, member, pack);
    return array;
}

// Writes `count` floats into typed-array data, in place when aligned.
template <class Sample>
void FillFloats(void* data, size_t count, Sample&& sample)
{
    // `sample` must fill `count` floats at the pointer it gets. Data that is not aligned for float
    // goes through a temporary vector and is then copied bytewise.
    if (reinterpret_cast<uintptr_t>(data) % alignof(float) == 0) {
        sample(static_cast<float*>(data));
        return;
    }
    std::vector<float> floats(count);
    sample(floats.data());
    std::memcpy(data, floats.data(), count * sizeof(float));
}

// For member types that no parameter value can fill: a source in use is an error, while a member
// without one passes and is zeroed by the caller.
void RefuseSource(bool used, const Member& member, const std::string& pack)
{
    if (used)
        QE_THROW(kErrInternalStructDamaged, "Member {} of struct {} can't be loaded from a source parameter.", member.mName,
                 pack);
}

// Enum and Int parameters have different getters, so the description's value type picks the call.
// Any other type throws and is not converted.
int32_t LoadInt(const ParameterCurrentValueGetter& getter, const Member& member, const std::string& pack)
{
    const ParameterDescription& source = getter.GetDescriptions().GetDesc(member.mSourceParameter);
    if (source.mValueType == ParameterValueType::Enum)
        return getter.GetEnumValue(member.mSourceParameter);
    if (source.mValueType == ParameterValueType::Int)
        return getter.GetInt(member.mSourceParameter);
    QE_THROW(kErrInternalStructDamaged, "Source parameter {} for member {} of struct {} must be of type int.",
             member.mSourceParameter, member.mName, pack);
}

// Plain scalars replace the property on the pack object. Vectors and matrices are written into the
// floats of the object already there, so the script must have created it. `object` has to be an
// absolute stack index, because values are pushed before it is used.
void SetScalar(const JSContext& context, duk_idx_t object, const Member& member, const std::string& pack,
               const ParameterCurrentValueGetter& getter, bool used)
{
    duk_context* ctx = *context;
    const char* name = member.mName.c_str();
    switch (member.mType) {
    case MemberType::Bool:
        // The `used` test short-circuits, so the getter is not asked for a parameter that is not
        // in use.
        duk_push_boolean(ctx, used && getter.GetBool(member.mSourceParameter));
        duk_put_prop_string(ctx, object, name);
        return;
    case MemberType::Int32:
        duk_push_int(ctx, used ? LoadInt(getter, member, pack) : 0);
        duk_put_prop_string(ctx, object, name);
        return;
    case MemberType::Float32:
        duk_push_number(ctx, used ? getter.GetDouble(member.mSourceParameter) : 0.0);
        duk_put_prop_string(ctx, object, name);
        return;
    case MemberType::Vec2:
    case MemberType::Vec3:
    case MemberType::Vec4:
    case MemberType::Mat4x4:
        break;
    }
    // Of the types left, Vec3 alone can come from a parameter. Past this check, `used` implies a
    // Vec3, which is why GetVec3 below needs no further switch.
    if (member.mType != MemberType::Vec3)
        RefuseSource(used, member, pack);
    const int count = kCounts[static_cast<size_t>(member.mType)];
    // The floats are written after the pop, which relies on the pack object still holding the
    // member.
    duk_get_prop_string(ctx, object, name);
    float* floats = context.GetFloats(-1, count);
    duk_pop(ctx);
    if (floats == nullptr) {
        QE_THROW(kErrInternalStructDamaged, "Member {} of struct {} must be a {} object.", member.mName, pack,
                 kKinds[static_cast<size_t>(member.mType)]);
    }
    if (used) {
        const glm::vec3 value = getter.GetVec3(member.mSourceParameter);
        std::memcpy(floats, &value[0], sizeof(value));
    } else {
        // Clears the whole value, for instance 16 floats or 64 bytes for a mat4x4.
        std::memset(floats, 0, sizeof(float) * count);
    }
}

// Fills the script's typed array in place: Float32 from a ramp, Vec4 from a gradient, zeros when
// no source is in use. The array keeps the length the script gave it; PackArray later compares
// that with the described size.
void SetArray(const JSContext& context, duk_idx_t object, const Member& member, const std::string& pack,
              const ParameterCurrentValueGetter& getter, bool used)
{
    duk_context* ctx = *context;
    if (member.mType == MemberType::Bool)
        QE_THROW(kErrInternalStructDamaged, "Array of bools is not supported. Member {} of struct {}.", member.mName, pack);
    if (member.mType == MemberType::Mat4x4)
        QE_THROW(kErrInternalStructDamaged, "Array of mat4x4 is not supported. Member {} of struct {}.", member.mName, pack);
    // Int32, Vec2 and Vec3 arrays can be zeroed here but have no parameter type to load from.
    if (member.mType != MemberType::Float32 && member.mType != MemberType::Vec4)
        RefuseSource(used, member, pack);
    const char* kind = member.mType == MemberType::Int32 ? "Int32Array" : "Float32Array";
    const TypedArray array = PushTypedArrayMember(ctx, object, member, pack, kind);
    if (!used) {
        std::memset(array.mData, 0, array.mBytes);
    } else if (member.mType == MemberType::Float32) {
        // The ramp is sampled once for each element, so the array length sets the resolution of
        // the curve.
        const auto ramp = ParameterCurrentValueGetter::CustomGetter<Ramp>::Get(getter, member.mSourceParameter);
        FillFloats(array.mData, array.mLength,
                   [&](float* out) { ramp->GetSamples(out, static_cast<int32_t>(array.mLength)); });
    } else {
        const auto gradient = ParameterCurrentValueGetter::CustomGetter<Gradient>::Get(getter, member.mSourceParameter);
        // Four floats make one color, so an array of 256 floats takes 64 samples.
        const size_t samples = array.mLength / 4;
        std::vector<glm::vec4> colors(samples);
        gradient->GetSamples(colors.data(), static_cast<int32_t>(samples));
        // Clearing first gives a value to the floats left over when the length is no multiple of
        // 4: with 10 floats, two colors fill 8 and the last 2 stay zero.
        std::memset(array.mData, 0, array.mBytes);
        std::memcpy(array.mData, colors.data(), samples * sizeof(glm::vec4));
    }
    // Removes the array that PushTypedArrayMember left on the stack.
    duk_pop(ctx);
}

template <class T>
void WriteAt(uint8_t* data, const T& value)
{
    std::memcpy(data, &value, sizeof(T));
}

// A scalar that a script left holding another type does not fail the frame: a Bool packs 1 only
// for the boolean true, an Int32 that is not a number packs 0 and a Float32 that is not one NaN.
void PackScalar(const JSContext& context, duk_idx_t value, const Member& member, const std::string& pack, uint8_t* out)
{
    duk_context* ctx = *context;
    const bool number = duk_is_number(ctx, value) != 0;
    switch (member.mType) {
    case MemberType::Bool:
        return WriteAt(out, int32_t{duk_is_boolean(ctx, value) && duk_get_boolean(ctx, value) ? 1 : 0});
    case MemberType::Int32: {
        // Truncation goes toward zero, so 2.9 packs 2 and -2.9 packs -2.
        const double integer = number ? std::trunc(duk_get_number(ctx, value)) : 0.0;
        // Converting an out-of-range double or NaN to int32_t is undefined in C++, so both are
        // dealt with before the cast: 3e9 packs 2147483647 and NaN packs 0.
        const double clamped = std::isnan(integer) ? 0.0 : std::clamp(integer, double{INT32_MIN}, double{INT32_MAX});
        return WriteAt(out, static_cast<int32_t>(clamped));
    }
    case MemberType::Float32: {
        const float single = number ? static_cast<float>(duk_get_number(ctx, value)) : std::numeric_limits<float>::quiet_NaN();
        return WriteAt(out, single);
    }
    case MemberType::Vec2:
    case MemberType::Vec3:
    case MemberType::Vec4:
    case MemberType::Mat4x4:
        break;
    }
    const auto type = static_cast<size_t>(member.mType);
    const float* floats = context.GetFloats(value, kCounts[type]);
    // Unlike the scalars above, a vector or matrix of the wrong kind does stop the packing.
    if (floats == nullptr) {
        QE_THROW(kErrInternalStructDamaged, "Member {} of struct {} must be a {} object, not {}.", member.mName, pack,
                 kKinds[type], TypeName(ctx, value));
    }
    std::memcpy(out, floats, sizeof(float) * kCounts[type]);
    // The fourth float of a Vec3 is zeroed, since the copy above covers only 12 of its 16 bytes.
    if (member.mType == MemberType::Vec3)
        WriteAt(out + 12, 0.0f);
}

// Copies the array's bytes unconverted, once its length and element size match the description.
// The script may have replaced the array since SetArray ran, so it is looked up and checked again.
void PackArray(duk_context* context, duk_idx_t value, const Member& member, const std::string& pack, uint8_t* out)
{
    const TypedArray array = GetTypedArrayAt(context, value);
    if (array.mData == nullptr)
        QE_THROW(kErrInternalStructDamaged, "Member {} of struct {} must be an array.", member.mName, pack);
    // The length counts single numbers: 8 elements of 4 values need a typed array of 32.
    const auto expected = static_cast<duk_size_t>(member.mArraySize) * member.GetArrayElementValuesCount();
    if (array.mLength != expected) {
        QE_THROW(kErrInternalStructDamaged, "Member {} of struct {} expected to be of length {} but has {}.", member.mName,
                 pack, expected, array.mLength);
    }
    CheckElementSize(array, member, pack);
    std::memcpy(out, array.mData, array.mBytes);
}

} // namespace

// Builds a context with the scripts compiled and run in the order of mScriptFileNames, so a later
// script can use globals set by an earlier one. A failure throws, and the half-loaded context is
// destroyed with its owner.
UniquePtr<JSContext> ParameterPacker::MakeScriptContext() const
{
    UniquePtr<JSContext> context = MakeUnique<JSContext>(mLoader);
    duk_context* ctx = **context;
    // Registered before the scripts run, so their top-level code can already call TestPrint.
    context->ProtectedRun(0, 0, "Failed to register TestPrint", [ctx] {
        duk_push_c_function(ctx, TestPrint, 1);
        duk_put_global_string(ctx, "TestPrint");
    });
    for (const std::string& fileName : mScriptFileNames) {
        context->PCompile(fileName, 0);
        if (duk_pcall(ctx, 0) != DUK_EXEC_SUCCESS)
            throw ScriptException(QE_HERE, kErrInternalStructDamaged, "Failed to call duk_pcall(*context, 0)",
                                  GetScriptErrorMessage(ctx));
        // Drops the script's result; what counts is the globals it has set.
        duk_pop(ctx);
    }
    return context;
}

// Returns the calling thread's own context, made on its first call. The key is the caller's thread
// id, so two threads that build at the same time store under different keys.
JSContext& ParameterPacker::GetScript() const
{
    const std::thread::id thread = std::this_thread::get_id();
    {
        const std::lock_guard<std::mutex> lock(*mContextsMutex);
        const auto found = mContexts->find(thread);
        if (found != mContexts->end())
            return *found->second;
    }
    // Made outside the lock: loading runs the scripts. A context whose scripts failed is never
    // stored, so no render uses a context without its pack objects.
    UniquePtr<JSContext> context = MakeScriptContext();
    // Taken before the move, which leaves `context` empty. The object itself stays where it is, so
    // the reference remains good as long as the map keeps the entry.
    JSContext& result = *context;
    const std::lock_guard<std::mutex> lock(*mContextsMutex);
    mContexts->insert_or_assign(thread, std::move(context));
    return result;
}

// For each pack: load the parameter values into its script object, let the optional script
// function change them, then read the object back into bytes. The order matters, as the function
// works on loaded values and its changes must be there when the bytes are written.
void ParameterPacker::PackFromGetter(PluginStatePacker& packer, const ParameterCurrentValueGetter& getter) const
{
    if (packer.GetWrittenSize() != 0)
        QE_THROW(kErrInternalStructDamaged, "The packed parameters part must be empty before packing");
    // Fetched before the header is written, so a script that fails to load leaves the part empty.
    JSContext& context = GetScript();
    PackHeader(packer);
    // Ties the getter to the context for the rest of this call. The context outlives the call,
    // while the getter is only borrowed from the caller.
    const JSContext::GetterScope scope(context, getter);
    duk_context* ctx = *context;
    for (const std::string& name : mPackNames) {
        const PackedStructDesc& desc = mPacks.at(name);
        context.ProtectedRun(0, 0, "Failed to pack the parameters", [&] {
            duk_get_global_string(ctx, name.c_str());
            // An absolute index, which still names the pack object after further values are
            // pushed; a negative one would shift.
            const duk_idx_t object = duk_get_top_index(ctx);
            // A global that does not exist is pushed as undefined, so this also catches a pack
            // that no script has defined.
            if (!duk_is_object(ctx, object))
                QE_THROW(kErrInternalStructDamaged, "Struct {} has no script object.", name);
            SetJSStructValuesFromGetter(object, name, desc, getter, context);
            if (!desc.mScriptFunction.empty()) {
                duk_get_global_string(ctx, desc.mScriptFunction.c_str());
                // Pushed as the single argument of the function. Its return value is popped
                // unused, so a script passes results on by changing the pack object.
                context.PushCurrentValueGetter();
                if (duk_pcall(ctx, 1) != DUK_EXEC_SUCCESS)
                    throw ScriptException(QE_HERE, kErrInternalStructDamaged, "Failed to call duk_pcall(script, 1)",
                                          GetScriptErrorMessage(ctx));
                duk_pop(ctx);
            }
            PackStructFromJSValues(object, name, desc, packer, context);
            duk_pop(ctx);
        });
    }
}

// Also resets members whose source is not in use. The pack object lives on in the thread's
// context, so without that they would keep values from an earlier packing.
void ParameterPacker::SetJSStructValuesFromGetter(int stackIndex, const std::string& name, const PackedStructDesc& desc,
                                                  const ParameterCurrentValueGetter& getter, JSContext& context) const
{
    for (const Member& member : desc.mMembers) {
        const bool used = member.UseSourceParameter(getter);
        if (member.IsArray())
            SetArray(context, stackIndex, member, name, getter, used);
        else
            SetScalar(context, stackIndex, member, name, getter, used);
    }
}

// Members are read from the object by name and placed by offset, so the order of properties in the
// script does not matter.
void ParameterPacker::PackStructFromJSValues(int stackIndex, const std::string& name, const PackedStructDesc& desc,
                                             PluginStatePacker& packer, JSContext& context) const
{
    duk_context* ctx = *context;
    uint8_t* bytes = packer.GetState().IncreaseLengthBy(static_cast<uint64_t>(desc.mSizeInBytes));
    for (const Member& member : desc.mMembers) {
        duk_get_prop_string(ctx, stackIndex, member.mName.c_str());
        if (member.IsArray())
            PackArray(ctx, -1, member, name, bytes + member.mOffset);
        else
            PackScalar(context, -1, member, name, bytes + member.mOffset);
        // One pop for each member keeps the stack level, so `stackIndex` and the -1 above hold on
        // every turn.
        duk_pop(ctx);
    }
}

} // namespace qe
