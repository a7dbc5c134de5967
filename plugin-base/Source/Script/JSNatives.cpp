/*
 * Implements the types that scripts see: vec2 to vec4, mat4x4 and the parameter reader. Vectors
 * and matrices are script objects that keep their floats in a hidden buffer, which GetFloatsAt
 * finds and checks by size, for the natives here as well as for C++ callers. One C function serves
 * several script functions by reading its "magic" number, set when the function is registered. The
 * parameter reader holds no pointer, only a serial that must match the active getter of the owning
 * JSContext each time it is used.
 */
#include "JSNatives.h"

#include "PluginBase/Parameters/ParameterValueGetter.h"
#include "PluginBase/Script/JSContext.h"
#include "PluginBase/StringUtils.h"

#include <fmt/format.h>
#include <glm/gtc/matrix_transform.hpp>

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

namespace qe::script {

namespace {

// Script code cannot name hidden symbols in the ordinary way, so the buffer and the serial do not
// show up as properties or clash with a script's own keys.
constexpr const char* kDataKey = DUK_HIDDEN_SYMBOL("data");
constexpr const char* kGetterKey = DUK_HIDDEN_SYMBOL("ptr");

// Thrown by native bodies for a wrong call or argument; becomes a script TypeError.
struct ScriptTypeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Every native function runs its body through this: a C++ exception never crosses the engine's
// C frames; it becomes a script error, raised after the exception and its text are destroyed.
template <duk_ret_t (*Body)(duk_context*)>
duk_ret_t Native(duk_context* context)
{
    try {
        return Body(context);
    } catch (const ScriptTypeError& error) {
        // The text is passed through "%s" so that a percent sign in it is not taken for a format.
        duk_push_error_object(context, DUK_ERR_TYPE_ERROR, "%s", error.what());
    } catch (const std::exception& error) {
        duk_push_error_object(context, DUK_ERR_ERROR, "%s", error.what());
    } catch (...) {
        duk_push_error_object(context, DUK_ERR_ERROR, "%s", "Unknown native failure");
    }
    return duk_throw(context);
}

// Gives the floats of the object a method was called on, and throws when their number is not
// count, as when a vec3 method is applied to a vec4. The pointer outlives the pop because the
// running call still holds 'this'.
float* ThisFloats(duk_context* context, int count, const char* kind)
{
    duk_push_this(context);
    float* floats = GetFloatsAt(context, -1, count);
    duk_pop(context);
    if (floats == nullptr)
        throw ScriptTypeError(fmt::format("'this' is not a {}", kind));
    return floats;
}

float* ArgumentMatrix(duk_context* context, duk_idx_t index)
{
    float* floats = GetFloatsAt(context, index, 16);
    if (floats == nullptr)
        throw ScriptTypeError(fmt::format("argument {} is not a mat4x4", index));
    return floats;
}

// Follows script conversion rules: "2" gives 2 and a missing argument, which arrives as undefined,
// gives NaN. The conversion can run a script's valueOf and can therefore throw.
float NumberArgument(duk_context* context, duk_idx_t index)
{
    return static_cast<float>(duk_to_number(context, index));
}

// Arguments 0 to 2 as a vector (missing ones give NaN).
glm::vec3 VectorArguments(duk_context* context)
{
    return {NumberArgument(context, 0), NumberArgument(context, 1), NumberArgument(context, 2)};
}

void PushFloatArray(duk_context* context, const float* floats, int count)
{
    duk_push_array(context);
    for (int i = 0; i < count; ++i) {
        duk_push_number(context, static_cast<double>(floats[i]));
        duk_put_prop_index(context, -2, static_cast<duk_uarridx_t>(i));
    }
}

// Gives the object a fixed buffer of count floats. The returned pointer stays good as long as the
// object keeps the buffer, because a fixed buffer is not moved.
float* AttachBuffer(duk_context* context, duk_idx_t object, int count)
{
    // A negative index counts from the top and would mean the buffer itself after the push below,
    // so it is made absolute first.
    object = duk_normalize_index(context, object);
    auto* floats = static_cast<float*>(duk_push_fixed_buffer(context, sizeof(float) * count));
    duk_put_prop_string(context, object, kDataKey);
    return floats;
}

// Returns a copy, which lets callers compute from a matrix and store the result over the same
// floats.
glm::mat4 ToMatrix(const float* floats)
{
    glm::mat4 matrix;
    std::memcpy(&matrix[0][0], floats, sizeof(matrix));
    return matrix;
}

void StoreMatrix(float* floats, const glm::mat4& matrix)
{
    std::memcpy(floats, &matrix[0][0], sizeof(matrix));
}

// A new "mat4x4" on top of the stack; its floats.
float* PushNewMatrix(duk_context* context)
{
    duk_get_global_string(context, "mat4x4");
    duk_new(context, 0);
    float* floats = GetFloatsAt(context, -1, 16);
    // A script can assign another function to the global mat4x4, so the result is checked before
    // anything is written into it.
    if (floats == nullptr)
        throw std::runtime_error("the global mat4x4 does not make matrices");
    return floats;
}

// Vectors: the magic of a function is the component count N; accessors carry N * 8 + component.

duk_ret_t VectorConstruct(duk_context* context)
{
    const int count = duk_get_current_magic(context);
    if (!duk_is_constructor_call(context))
        throw ScriptTypeError(fmt::format("vec{} must be called with new", count));
    // The arguments keep their indexes 0 to count - 1, since 'this' is pushed above them.
    // Answering 0 values lets new yield 'this'.
    duk_push_this(context);
    float* floats = AttachBuffer(context, -1, count);
    for (int i = 0; i < count; ++i)
        floats[i] = NumberArgument(context, i);
    return 0;
}

duk_ret_t VectorLength(duk_context* context)
{
    duk_push_int(context, duk_get_current_magic(context));
    return 1;
}

// JSON.stringify calls this, so new vec2(1, 2) is written as [1,2]; without it the result would
// lack the components, which are not enumerable.
duk_ret_t VectorToJSON(duk_context* context)
{
    const int count = duk_get_current_magic(context);
    PushFloatArray(context, ThisFloats(context, count, "vector"), count);
    return 1;
}

duk_ret_t VectorGet(duk_context* context)
{
    // For z of a vec3 the magic is 3 * 8 + 2 = 26; 26 / 8 gives back the count 3 and 26 % 8 the
    // component 2.
    const int magic = duk_get_current_magic(context);
    duk_push_number(context, static_cast<double>(ThisFloats(context, magic / 8, "vector")[magic % 8]));
    return 1;
}

duk_ret_t VectorSet(duk_context* context)
{
    const int magic = duk_get_current_magic(context);
    // Stricter than the constructor, which converts its arguments: assigning "2" to a component
    // throws a TypeError and leaves the vector as it was.
    if (!duk_is_number(context, 0))
        throw ScriptTypeError("a vector component must be a number");
    ThisFloats(context, magic / 8, "vector")[magic % 8] = static_cast<float>(duk_get_number(context, 0));
    return 0;
}

// Matrices.

duk_ret_t MatrixConstruct(duk_context* context)
{
    if (!duk_is_constructor_call(context))
        throw ScriptTypeError("mat4x4 must be called with new");
    duk_push_this(context);
    // No values are stored, so a new mat4x4 is not an identity; scripts get one from makeIdentity
    // or setIdentity.
    AttachBuffer(context, -1, 16);
    return 0;
}

duk_ret_t MatrixMakeIdentity(duk_context* context)
{
    StoreMatrix(PushNewMatrix(context), glm::mat4(1.0f));
    return 1;
}

duk_ret_t MatrixMakeScale(duk_context* context)
{
    const glm::vec3 scale = VectorArguments(context);
    StoreMatrix(PushNewMatrix(context), glm::scale(glm::mat4(1.0f), scale));
    return 1;
}

glm::vec3 AxisOfMagic(int magic)
{
    glm::vec3 axis(0.0f);
    axis[magic] = 1.0f;
    return axis;
}

// Magic: the axis, 0 X, 1 Y, 2 Z.
duk_ret_t MatrixMakeRotate(duk_context* context)
{
    // glm takes the angle in radians, here and in MatrixRotate.
    const float angle = NumberArgument(context, 0);
    const glm::vec3 axis = AxisOfMagic(duk_get_current_magic(context));
    StoreMatrix(PushNewMatrix(context), glm::rotate(glm::mat4(1.0f), angle, axis));
    return 1;
}

duk_ret_t MatrixMakeTranslate(duk_context* context)
{
    const glm::vec3 offset = VectorArguments(context);
    StoreMatrix(PushNewMatrix(context), glm::translate(glm::mat4(1.0f), offset));
    return 1;
}

duk_ret_t MatrixLength(duk_context* context)
{
    duk_push_int(context, 16);
    return 1;
}

duk_ret_t MatrixToJSON(duk_context* context)
{
    PushFloatArray(context, ThisFloats(context, 16, "mat4x4"), 16);
    return 1;
}

// The source is copied out first, and the new matrix has a buffer of its own, so later changes to
// one do not reach the other.
duk_ret_t MatrixMakeCopy(duk_context* context)
{
    const glm::mat4 source = ToMatrix(ThisFloats(context, 16, "mat4x4"));
    StoreMatrix(PushNewMatrix(context), source);
    return 1;
}

duk_ret_t MatrixSetIdentity(duk_context* context)
{
    StoreMatrix(ThisFloats(context, 16, "mat4x4"), glm::mat4(1.0f));
    return 0;
}

// Changes 'this' in place to this x scale, so the scale acts on a point before what the matrix
// held already. After a translation by 10 in x, scaling by 2 takes x = 1 to 12, not 22. Rotate and
// translate multiply on the same side.
duk_ret_t MatrixScale(duk_context* context)
{
    const glm::vec3 scale = VectorArguments(context);
    float* floats = ThisFloats(context, 16, "mat4x4");
    StoreMatrix(floats, glm::scale(ToMatrix(floats), scale));
    return 0;
}

duk_ret_t MatrixRotate(duk_context* context)
{
    const float angle = NumberArgument(context, 0);
    float* floats = ThisFloats(context, 16, "mat4x4");
    StoreMatrix(floats, glm::rotate(ToMatrix(floats), angle, AxisOfMagic(duk_get_current_magic(context))));
    return 0;
}

duk_ret_t MatrixTranslate(duk_context* context)
{
    const glm::vec3 offset = VectorArguments(context);
    float* floats = ThisFloats(context, 16, "mat4x4");
    // The offset passes through the present matrix: on one that scales by 2, an offset of 5 in x
    // adds 10 to float 12.
    StoreMatrix(floats, glm::translate(ToMatrix(floats), offset));
    return 0;
}

// Stores a x b in 'this'. The product is complete before 'this' is written, so 'this' may also be
// one of the arguments, and a wrong argument leaves it unchanged.
duk_ret_t MatrixSetMul(duk_context* context)
{
    const glm::mat4 product = ToMatrix(ArgumentMatrix(context, 0)) * ToMatrix(ArgumentMatrix(context, 1));
    StoreMatrix(ThisFloats(context, 16, "mat4x4"), product);
    return 0;
}

// this = this x b; answers undefined.
duk_ret_t MatrixMulBy(duk_context* context)
{
    // Copied before the store, so that a.mulBy(a) squares the matrix.
    const glm::mat4 right = ToMatrix(ArgumentMatrix(context, 0));
    float* floats = ThisFloats(context, 16, "mat4x4");
    StoreMatrix(floats, ToMatrix(floats) * right);
    return 0;
}

// The parameter reader.

const JSContext& OwningContext(duk_context* context)
{
    duk_push_global_stash(context);
    duk_get_prop_string(context, -1, kContextKey);
    const auto* owner = static_cast<const JSContext*>(duk_get_pointer(context, -1));
    duk_pop_2(context);
    if (owner == nullptr)
        throw std::runtime_error("the script heap has no context");
    return *owner;
}

// Turns the script object into the active getter in two checks with different errors. A 'this'
// without a serial, as when Get is called detached from its object, keeps -1 and gives a
// TypeError; a serial from an earlier scope, or no scope at all, gives a plain error. The object
// itself holds no pointer that could go stale.
const ParameterCurrentValueGetter& ThisGetter(duk_context* context)
{
    duk_push_this(context);
    double serial = -1.0;
    if (duk_is_object(context, -1)) {
        duk_get_prop_string(context, -1, kGetterKey);
        if (duk_is_number(context, -1))
            serial = duk_get_number(context, -1);
        duk_pop(context);
    }
    duk_pop(context);
    const JSContext& owner = OwningContext(context);
    if (serial < 0.0)
        throw ScriptTypeError("'this' is not a ParameterCurrentValueGetter");
    // The stored serial is a script number, so the current one is converted to double in the same
    // way before they are compared.
    if (owner.GetActiveGetter() == nullptr || serial != static_cast<double>(owner.GetActiveGetterSerial()))
        throw std::runtime_error("The ParameterCurrentValueGetter is used after the render it was made for");
    return *owner.GetActiveGetter();
}

// Unlike the helper in JSContext.cpp this uses the unprotected duk_new: it runs inside a native
// call, so an error goes on to the calling script. The name must fit count, as in "vec3" with 3.
void PushVector(duk_context* context, const char* name, const float* values, int count)
{
    duk_get_global_string(context, name);
    for (int i = 0; i < count; ++i)
        duk_push_number(context, static_cast<double>(values[i]));
    duk_new(context, count);
}

// Takes an index into the descriptions, not the host's parameter index, and answers a script value
// that suits the parameter's type. Parameters with nothing to read give null.
duk_ret_t GetterGet(duk_context* context)
{
    if (!duk_is_number(context, 0))
        throw ScriptTypeError("Get takes a description index");
    const double number = duk_get_number(context, 0);
    const ParameterCurrentValueGetter& getter = ThisGetter(context);
    // Checked before the cast, because converting NaN or a number beyond int32 is undefined in
    // C++. A fraction is cut off: 2.7 reads description 2.
    if (!std::isfinite(number) || number < INT32_MIN || number > INT32_MAX)
        throw std::out_of_range(fmt::format("No parameter description at index {}", number));
    const auto index = static_cast<int32_t>(number);
    const ParameterDescription& description = getter.GetDescriptions().GetDesc(index);
    // A parameter the host does not define has no value to read.
    if (description.mParameterIndex == -1) {
        duk_push_null(context);
        return 1;
    }
    switch (description.mValueType) {
    case ParameterValueType::None:
    case ParameterValueType::Clip:
        duk_push_null(context);
        return 1;
    case ParameterValueType::Int:
        duk_push_number(context, getter.GetInt(index));
        return 1;
    case ParameterValueType::Double:
        duk_push_number(context, getter.GetDouble(index));
        return 1;
    case ParameterValueType::Vec2: {
        const glm::vec2 value = getter.GetRawVec2(index);
        PushVector(context, "vec2", &value[0], 2);
        return 1;
    }
    case ParameterValueType::Vec3: {
        const glm::vec3 value = getter.GetRawVec3(index);
        PushVector(context, "vec3", &value[0], 3);
        return 1;
    }
    case ParameterValueType::Bool:
        duk_push_boolean(context, getter.GetBool(index));
        return 1;
    case ParameterValueType::FilePath: {
        const std::string path = PathToUTF8(getter.GetFilePath(index));
        duk_push_lstring(context, path.data(), path.size());
        return 1;
    }
    case ParameterValueType::Enum:
        duk_push_number(context, getter.GetEnumValue(index));
        return 1;
    case ParameterValueType::CustomString: {
        const std::string text = getter.GetCustomString(index);
        duk_push_lstring(context, text.data(), text.size());
        return 1;
    }
    }
    // Reached only by a value type that none of the cases above names.
    duk_push_null(context);
    return 1;
}

// Leaves the stack as it found it. The argument count is fixed, so the engine drops extra
// arguments and fills missing ones with undefined, and the natives can read their indexes without
// checking how many were passed.
void PutFunction(duk_context* context, duk_idx_t object, const char* name, duk_c_function function, int arguments,
                 int magic = 0)
{
    object = duk_normalize_index(context, object);
    duk_push_c_function(context, function, arguments);
    duk_set_magic(context, -1, magic);
    duk_put_prop_string(context, object, name);
}

// Defines a component as a getter and setter pair sharing one magic, so both address the same
// float. duk_def_prop expects key, getter and setter pushed in this order and pops all three.
void PutAccessor(duk_context* context, duk_idx_t object, const char* name, int magic)
{
    object = duk_normalize_index(context, object);
    duk_push_string(context, name);
    duk_push_c_function(context, Native<VectorGet>, 0);
    duk_set_magic(context, -1, magic);
    duk_push_c_function(context, Native<VectorSet>, 1);
    duk_set_magic(context, -1, magic);
    duk_def_prop(context, object,
                 DUK_DEFPROP_HAVE_GETTER | DUK_DEFPROP_HAVE_SETTER | DUK_DEFPROP_SET_CONFIGURABLE |
                     DUK_DEFPROP_CLEAR_ENUMERABLE);
}

} // namespace

// Returns null rather than throwing when the value is no object or has no buffer of exactly count
// floats. Size alone tells the types apart: 12 bytes for a vec3, 16 for a vec4, 64 for a mat4x4.
float* GetFloatsAt(duk_context* context, duk_idx_t index, int count)
{
    index = duk_normalize_index(context, index);
    if (index == DUK_INVALID_INDEX || !duk_is_object(context, index))
        return nullptr;
    duk_get_prop_string(context, index, kDataKey);
    duk_size_t size = 0;
    void* data = duk_get_buffer(context, -1, &size);
    // Popping is harmless to the pointer, as the object still refers to the buffer.
    duk_pop(context);
    if (data == nullptr || size != sizeof(float) * static_cast<duk_size_t>(count))
        return nullptr;
    return static_cast<float*>(data);
}

// Registers the constructor with its methods on the prototype. The count must be 2 to 4, as there
// are four component names. It serves as the constructor's argument count and as the magic from
// which the shared natives learn the size. length is a method, so scripts write v.length().
void DefineVectorType(duk_context* context, int count)
{
    static constexpr const char* kComponents[] = {"x", "y", "z", "w"};
    duk_push_c_function(context, Native<VectorConstruct>, count);
    duk_set_magic(context, -1, count);
    duk_push_object(context);
    PutFunction(context, -1, "length", Native<VectorLength>, 0, count);
    PutFunction(context, -1, "toJSON", Native<VectorToJSON>, 0, count);
    for (int i = 0; i < count; ++i)
        PutAccessor(context, -1, kComponents[i], count * 8 + i);
    duk_put_prop_string(context, -2, "prototype");
    const std::string name = fmt::format("vec{}", count);
    duk_put_global_string(context, name.c_str());
}

void DefineMatrixType(duk_context* context)
{
    duk_push_c_function(context, Native<MatrixConstruct>, 0);
    // Functions put on the constructor make a new matrix, as in mat4x4.makeScale(2, 2, 2); those
    // on the prototype below work on an existing one, and apart from length, toJSON and makeCopy
    // they change it and answer undefined.
    PutFunction(context, -1, "makeIdentity", Native<MatrixMakeIdentity>, 0);
    PutFunction(context, -1, "makeScale", Native<MatrixMakeScale>, 3);
    PutFunction(context, -1, "makeRotateX", Native<MatrixMakeRotate>, 1, 0);
    PutFunction(context, -1, "makeRotateY", Native<MatrixMakeRotate>, 1, 1);
    PutFunction(context, -1, "makeRotateZ", Native<MatrixMakeRotate>, 1, 2);
    PutFunction(context, -1, "makeTranslate", Native<MatrixMakeTranslate>, 3);
    duk_push_object(context);
    PutFunction(context, -1, "length", Native<MatrixLength>, 0);
    PutFunction(context, -1, "toJSON", Native<MatrixToJSON>, 0);
    PutFunction(context, -1, "makeCopy", Native<MatrixMakeCopy>, 0);
    PutFunction(context, -1, "setIdentity", Native<MatrixSetIdentity>, 0);
    PutFunction(context, -1, "scale", Native<MatrixScale>, 3);
    PutFunction(context, -1, "rotateX", Native<MatrixRotate>, 1, 0);
    PutFunction(context, -1, "rotateY", Native<MatrixRotate>, 1, 1);
    PutFunction(context, -1, "rotateZ", Native<MatrixRotate>, 1, 2);
    PutFunction(context, -1, "translate", Native<MatrixTranslate>, 3);
    PutFunction(context, -1, "setMul", Native<MatrixSetMul>, 2);
    PutFunction(context, -1, "mulBy", Native<MatrixMulBy>, 1);
    duk_put_prop_string(context, -2, "prototype");
    duk_put_global_string(context, "mat4x4");
}

// The global is a plain object and cannot be called with new; it serves to hold, as its own
// prototype, the object with Get that PushGetterObject hands on.
void DefineGetterType(duk_context* context)
{
    duk_push_object(context);
    duk_push_object(context);
    PutFunction(context, -1, "Get", Native<GetterGet>, 1);
    duk_set_prototype(context, -2);
    duk_put_global_string(context, "ParameterCurrentValueGetter");
}

void PushGetterObject(duk_context* context, uint64_t serial)
{
    duk_push_object(context);
    duk_get_global_string(context, "ParameterCurrentValueGetter");
    duk_get_prototype(context, -1);
    // The stack is new object, global, prototype; this pops the prototype and sets it on the new
    // object at -3. The pop that follows removes the global and leaves the new object on top.
    duk_set_prototype(context, -3);
    duk_pop(context);
    duk_push_number(context, static_cast<double>(serial));
    duk_put_prop_string(context, -2, kGetterKey);
}

} // namespace qe::script
