// The script context: its vector, matrix and parameter-reader types, and how failures surface.
#include "../Parameters/ParameterFakes.h"

#include "PluginBase/Misc/TextFileLoader.h"
#include "PluginBase/Script/JSContext.h"

#include <duktape.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace qe;
using namespace qe::test;
using testing::HasSubstr;

// Runs `code` and answers the global `name` as JSON text (NaN as "NaN").
std::string Global(const JSContext& context, const std::string& code, const char* name = "r")
{
    // An error in the code throws out of here and fails the calling test, so this helper suits
    // only scripts that are meant to succeed.
    context.Run("Test.js", code);
    duk_context* ctx = *context;
    duk_get_global_string(ctx, name);
    std::string text;
    // JSON has no NaN and encodes it as null, so without this branch a NaN component would look
    // the same as a reader's null answer.
    if (duk_is_number(ctx, -1) && std::isnan(duk_get_number(ctx, -1))) {
        text = "NaN";
    } else {
        // The encoder replaces the stack slot with its text, so the single pop below balances both
        // branches. The value needs a JSON form, which undefined lacks.
        duk_json_encode(ctx, -1);
        // The pointer belongs to the string on the Duktape stack, so the text is copied before the
        // pop can free it.
        text = duk_get_string(ctx, -1);
    }
    duk_pop(ctx);
    return text;
}

// Runs code that has to fail and answers the exception's text for the caller to match. Another
// exception type passes through uncaught. If nothing is thrown, the added failure names the script
// and the empty answer fails the caller's substring match too.
std::string ScriptFailure(const JSContext& context, const std::string& code)
{
    try {
        context.Run("Test.js", code);
    } catch (const ScriptException& error) {
        EXPECT_EQ(error.GetCode(), kErrInternalStructDamaged);
        return error.what();
    }
    ADD_FAILURE() << "no failure for " << code;
    return {};
}

// The cases share one context, so globals outlive a case and each script has to assign `r` again.
// A missing component is NaN rather than 0, 0.1 comes back as its nearest float32, and `length()`
// counts components instead of measuring the vector. The empty key list shows that components are
// not own enumerable properties, although the JSON form is still an array of them.
TEST(JSContext, VectorsKeepFloat32Components)
{
    const JSContext context;
    const std::pair<const char*, const char*> cases[] = {
        {"var r = new vec3(1, 2).z;", "NaN"},
        {"var r = new vec2(0.1, 0).x;", "0.10000000149011612"},
        {"var v = new vec4(1, 2, 3, 4); v.w = 0.5; var r = v;", "[1,2,3,0.5]"},
        {"var r = [new vec2(1, 2).length(), new vec3().length(), new vec4().length()];", "[2,3,4]"},
        {"var r = Object.keys(new vec3(1, 2, 3));", "[]"},
    };
    for (const auto& [code, expected] : cases)
        EXPECT_EQ(Global(context, code), expected) << code;
    EXPECT_THAT(ScriptFailure(context, "vec3(1, 2, 3);"), HasSubstr("TypeError"));
    // A string is refused outright, not coerced to NaN as a plain typed array element would be.
    EXPECT_THAT(ScriptFailure(context, "new vec3(1, 2, 3).x = 'a';"), HasSubstr("TypeError"));
    EXPECT_THAT(ScriptFailure(context, "var g = new vec3(1, 2, 3); var o = {}; o.x = Object.getOwnPropertyDescriptor("
                                       "Object.getPrototypeOf(g), 'x').get; o.x();"),
                HasSubstr("TypeError")) << "a getter called on a foreign object touches no buffer";
}

// The arrays list columns one after another, so a translation sits in elements 12 to 14.
// Operations multiply on the right: scaling a translation of (1, 0, 0) by 2 keeps element 12 at 1.
// With `mulBy`, scale (2, 3, 4) times translation (1, 1, 1) gives the offset (2, 3, 4), which
// reveals the operand order. A new matrix is all zeros, not the identity. Rounding hides the float
// error of a quarter turn.
TEST(JSContext, MatricesMultiplyInPlace)
{
    const JSContext context;
    const std::pair<const char*, const char*> cases[] = {
        {"var r = new mat4x4();", "[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]"},
        {"var r = [mat4x4.makeIdentity().length(), mat4x4.makeIdentity()];", "[16,[1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1]]"},
        {"var r = mat4x4.makeTranslate(1, 2, 3);", "[1,0,0,0,0,1,0,0,0,0,1,0,1,2,3,1]"},
        {"var m = mat4x4.makeTranslate(1, 0, 0); m.rotateZ(Math.PI / 2); m.scale(2, 2, 2);"
         "var j = m.toJSON(); var r = [Math.round(j[1]), j[12], j[13], j[14], j[15]];", "[2,1,0,0,1]"},
        {"var m = new mat4x4(); m.setMul(mat4x4.makeTranslate(1, 0, 0), mat4x4.makeScale(2, 2, 2)); var r = m;",
         "[2,0,0,0,0,2,0,0,0,0,2,0,1,0,0,1]"},
        {"var m = mat4x4.makeTranslate(1, 0, 0); m.rotateX(Math.PI / 2); var j = m.toJSON();"
         "var r = [j[12], j[13], j[14], j[15], Math.round(j[6])];", "[1,0,0,1,1]"},
        {"var m = mat4x4.makeIdentity(); m.translate(1, 2, 3); var c = m.makeCopy(); m.setIdentity(); var r = c;",
         "[1,0,0,0,0,1,0,0,0,0,1,0,1,2,3,1]"},
        {"var m = mat4x4.makeScale(2, 3, 4); m.mulBy(mat4x4.makeTranslate(1, 1, 1)); var r = m;",
         "[2,0,0,0,0,3,0,0,0,0,4,0,2,3,4,1]"},
    };
    for (const auto& [code, expected] : cases)
        EXPECT_EQ(Global(context, code), expected) << code;
    EXPECT_THAT(ScriptFailure(context, "new mat4x4().setMul(1, 2);"), HasSubstr("TypeError"));
    EXPECT_THAT(ScriptFailure(context, "mat4x4();"), HasSubstr("TypeError"));
}

TEST(JSContext, MovesVectorsAndMatricesBetweenNativeAndScript)
{
    const JSContext context;
    duk_context* ctx = *context;
    // The vector is pushed first, so after the matrix push it sits at index -2 and the matrix at
    // -1.
    context.PushVec3({1.0f, 2.0f, 3.0f});
    context.PushMat4x4(glm::mat4(2.0f));
    EXPECT_EQ(context.GetMat4x4(-1), glm::mat4(2.0f));
    // The setter writes into the object already in the slot and pushes nothing, so index -2 still
    // names the same vector in the next read.
    context.SetVec3(-2, {4.0f, 5.0f, 6.0f});
    EXPECT_EQ(context.GetVec3(-2), glm::vec3(4.0f, 5.0f, 6.0f));
    EXPECT_THROW(context.GetVec4(-2), Exception) << "a vec3 is not a vec4";
    duk_pop_2(ctx);
    // An empty stack after two pops shows that neither the getters, the setter nor the refused
    // read left a value behind.
    EXPECT_EQ(duk_get_top(ctx), 0);
}

TEST(JSContext, ScriptErrorsCarryTheirStackTextForAnyThrownValue)
{
    const JSContext context;
    // The message quotes the native call as it is written in the context's source, so changing
    // that expression or its argument names changes the expected text.
    const std::string compile = ScriptFailure(context, "var = ;");
    EXPECT_THAT(compile, HasSubstr("Failed to call duk_pcompile_lstring_filename(mContext, flags, code.data(), "
                                    "code.size()): SyntaxError"));
    EXPECT_THAT(compile, HasSubstr("Test.js"));
    // Any value can be thrown, not just an Error. An object's `stack` is used when it can be read,
    // a primitive is turned into a string, and a `stack` getter that throws falls back to the
    // object's string form instead of raising a second error.
    const std::pair<const char*, const char*> thrown[] = {
        {"throw new Error('boom');", "Error: boom"}, {"throw 42;", ": 42"},       {"throw undefined;", ": undefined"},
        {"throw null;", ": null"},                   {"throw {a: 1};", "[object Object]"},
        {"throw {stack: 'own stack'};", ": own stack"},
        {"var o = {}; Object.defineProperty(o, 'stack', {get: function() { throw 1; }}); throw o;", "[object Object]"},
    };
    for (const auto& [code, expected] : thrown) {
        const std::string text = ScriptFailure(context, code);
        EXPECT_THAT(text, HasSubstr("Failed to call duk_pcall(*context, 0): ")) << code;
        EXPECT_THAT(text, HasSubstr(expected)) << code;
    }
    EXPECT_EQ(duk_get_top(*context), 0) << "failures leave the stack as it was";
}

TEST(JSContext, CompilesEmbeddedScriptsByPath)
{
    // The source stops inside a parameter list, so compiling it has to fail. The registered path
    // doubles as the file name in the error stack.
    TextFileLoader loader([](TextFileLoader& l) { l.Register("Script/Broken.js", "function ("); });
    const JSContext context(&loader);
    try {
        context.PCompile("Script/Broken.js", 0);
        FAIL();
    } catch (const ScriptException& error) {
        EXPECT_THAT(error.GetErrorStack(), HasSubstr("Script/Broken.js"));
    }
    EXPECT_THROW(context.PCompile("Script/Missing.js", 0), Exception);
}

TEST(JSContext, ReaderAnswersByValueTypeAndOnlyDuringItsScope)
{
    // Scripts pass a position in this list, while the fake values are keyed by the id in each
    // entry: index 2 is the point with id 10, and index 5 is the slider with id 22.
    const json parameters = {Entry("Checkbox", 1), Entry("Popup", 2, {{"enum", {{"value", {"A", "B", "C"}}}}}),
                             Point3(10), Entry("GroupBegin", 20), Entry("Checkbox", 21, {{"skipAPI", {"AE"}}}),
                             Entry("IntSlider", 22, {{"displayMin", {{"value", 0}}}, {"displayMax", {{"value", 10}}}})};
    const auto manager = TestManager::Make(parameters);
    FakeValues values;
    values.mBools[1] = true;
    values.mBools[21] = true;
    values.mInts[2] = 2;
    values.mInts[22] = -7;
    values.mVec3s[10] = {0.5f, 0.25f, 2.0f};
    const FakeGetter getter(*manager, values);
    const JSContext context;
    duk_context* ctx = *context;
    {
        // The getter can be read only while this object lives, hence the inner block, which ends
        // the scope before the last check.
        const JSContext::GetterScope scope(context, getter);
        context.PushCurrentValueGetter();
        // This pops the reader and stores it as a global, so the script still holds it once the
        // scope is gone.
        duk_put_global_string(ctx, "g");
        // Index 3 is a group without a value, and index 4 is skipped for AE, so it answers null
        // even though the fake holds true for id 21. A fraction is cut off, so 5.9 reads index 5.
        // Its -7 lies outside the displayed range of 0 to 10 and is not clamped.
        const std::pair<const char*, const char*> cases[] = {
            {"var r = g.Get(0);", "true"},  {"var r = g.Get(1);", "2"},       {"var r = g.Get(3);", "null"},
            {"var r = g.Get(4);", "null"},  {"var r = g.Get(5.9);", "-7"},    {"var r = g.Get(2) instanceof vec3;", "true"},
        };
        for (const auto& [code, expected] : cases)
            EXPECT_EQ(Global(context, code), expected) << code;
        EXPECT_THAT(ScriptFailure(context, "g.Get('0');"), HasSubstr("TypeError"));
        EXPECT_THAT(ScriptFailure(context, "g.Get(99);"), HasSubstr("Error")) << "out of range, as a script error";
        EXPECT_THAT(ScriptFailure(context, "g.Get.call({}, 0);"), HasSubstr("TypeError"));
    }
    // `g` is still a live script object here, so the failure comes from the ended scope and not
    // from a missing variable.
    EXPECT_THAT(ScriptFailure(context, "g.Get(0);"), HasSubstr("used after the render"));
}

} // namespace
