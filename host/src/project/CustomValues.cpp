/*
 * Handles parameter values whose content is the effect's own business, by calling the effect with
 * PF_Cmd_ARBITRARY_CALLBACK. An operation fills a PF_ArbParamsExtra with the function wanted, its
 * operands and the addresses for its results, and Run turns a failed call into an exception.
 * Operations that yield a handle go through RunForHandle, which refuses a missing one as well.
 * OwnedCustomValue holds one such handle and frees it without throwing, which depends on room
 * reserved in the runner beforehand.
 */
#include "BrimlowHost/project/CustomValues.h"

#include "BrimlowHost/render/EffectRunner.h"
#include "BrimlowHost/Error.h"
#include "BrimlowHost/PrintableText.h"

#include <fmt/format.h>

#include <cstring>
#include <utility>

namespace brimlow::host {

CustomValues::CustomValues(EffectRunner& runner, const PF_ParamDef& definition)
    : mRunner(&runner), mRefcon(definition.u.arb_d.refconPV)
{
    std::memcpy(mName.data(), definition.name, strnlen(definition.name, mName.size() - 1)); // the rest stays NUL
}

void CustomValues::Run(PF_ArbParamsExtra& extra, const char* operation) const
{
    const CallResult result = mRunner->Call(PF_Cmd_ARBITRARY_CALLBACK, CallOptions{.extra = &extra});
    if (result.error == PF_Err_NONE)
        return;
    // A shortage in the host's words: the effect's answer to one names nothing and may quote the
    // library's exception.
    if (result.IsShortOfMemory())
        throw OutOfMemory(fmt::format("there is not enough memory to {} a value of \"{}\"", operation, mName.data()));
    // The effect's message may quote what it could not read (the JSON library's "last read"), any
    // byte among it: printable, as the host's own refusals quote a file.
    throw Error(fmt::format("The effect failed to {} a value of \"{}\" (error {}{}{})", operation, mName.data(),
                            result.error, result.message.empty() ? "" : ": ",
                            PrintableText(result.message, std::string::npos)));
}

PF_Handle CustomValues::RunForHandle(PF_ArbParamsExtra& extra, PF_Handle& result, const char* operation) const
{
    // `extra` already carries the address of `result`, so the effect writes through it during Run.
    // Null afterwards means that the effect reported success and yet made nothing.
    result = nullptr;
    Run(extra, operation);
    if (result == nullptr)
        throw Error(fmt::format("The effect did not {} a value of \"{}\": it returned no handle", operation, mName.data()));
    return result;
}

PF_Handle CustomValues::New() const
{
    PF_Handle result = nullptr;
    PF_ArbParamsExtra extra{.which_function = PF_Arbitrary_NEW_FUNC};
    extra.u.new_func_params = {mRefcon, &result};
    return RunForHandle(extra, result, "make");
}

PF_Handle CustomValues::Copy(PF_Handle value) const
{
    PF_Handle result = nullptr;
    PF_ArbParamsExtra extra{.which_function = PF_Arbitrary_COPY_FUNC};
    extra.u.copy_func_params = {mRefcon, value, &result};
    return RunForHandle(extra, result, "copy");
}

void CustomValues::Dispose(PF_Handle value) const
{
    if (value == nullptr)
        return;
    PF_ArbParamsExtra extra{.which_function = PF_Arbitrary_DISPOSE_FUNC};
    extra.u.dispose_func_params = {mRefcon, value};
    Run(extra, "free");
}

std::vector<char> CustomValues::Flatten(PF_Handle value) const
{
    A_u_long size = 0;
    PF_ArbParamsExtra extra{.which_function = PF_Arbitrary_FLAT_SIZE_FUNC};
    extra.u.flat_size_func_params = {mRefcon, value, &size};
    Run(extra, "measure the stored form of");
    // The measured size fixes the buffer, and the same number goes to the second call as the space
    // it may fill.
    std::vector<char> flat(size);
    // The operands of the different functions share one union, so the whole block is built anew
    // for the second call.
    extra = PF_ArbParamsExtra{.which_function = PF_Arbitrary_FLATTEN_FUNC};
    extra.u.flatten_func_params = {mRefcon, value, size, flat.data()};
    Run(extra, "store");
    return flat;
}

PF_Handle CustomValues::Unflatten(const std::vector<char>& flat) const
{
    PF_Handle result = nullptr;
    PF_ArbParamsExtra extra{.which_function = PF_Arbitrary_UNFLATTEN_FUNC};
    extra.u.unflatten_func_params = {mRefcon, static_cast<A_u_long>(flat.size()), flat.data(), &result};
    return RunForHandle(extra, result, "restore");
}

PF_Handle CustomValues::Interpolate(PF_Handle left, PF_Handle right, double t) const
{
    PF_Handle result = nullptr;
    PF_ArbParamsExtra extra{.which_function = PF_Arbitrary_INTERP_FUNC};
    extra.u.interp_func_params = {mRefcon, left, right, t, &result};
    return RunForHandle(extra, result, "interpolate");
}

bool CustomValues::Equal(PF_Handle a, PF_Handle b) const
{
    // An effect that succeeds without writing a result is taken to say "not equal"; so is any
    // other answer than PF_ArbCompare_EQUAL.
    PF_ArbCompareResult compare = PF_ArbCompare_NOT_EQUAL;
    PF_ArbParamsExtra extra{.which_function = PF_Arbitrary_COMPARE_FUNC};
    extra.u.compare_func_params = {mRefcon, a, b, &compare};
    Run(extra, "compare");
    return compare == PF_ArbCompare_EQUAL;
}

std::string CustomValues::Print(PF_Handle value) const
{
    A_u_long size = 0;
    PF_ArbParamsExtra extra{.which_function = PF_Arbitrary_PRINT_SIZE_FUNC};
    extra.u.print_size_func_params = {mRefcon, value, &size};
    Run(extra, "measure the text of");
    // Without this refusal the buffer would be empty, and text.back() below needs at least one
    // element.
    if (size == 0)
        throw Error(fmt::format("The effect gave no text size for a value of \"{}\"", mName.data()));
    std::vector<A_char> text(size);
    extra = PF_ArbParamsExtra{.which_function = PF_Arbitrary_PRINT_FUNC};
    extra.u.print_func_params = {mRefcon, 0, value, size, text.data()};
    Run(extra, "print");
    // Ends the text inside the buffer even if the effect filled all of it: 4 bytes holding "abcd"
    // come back as "abc".
    text.back() = 0;
    return text.data();
}

PF_Handle CustomValues::Scan(std::string_view text) const
{
    // A string_view need not end in NUL, so a terminated copy is passed; the size given leaves the
    // NUL out.
    const std::string terminated(text);
    PF_Handle result = nullptr;
    PF_ArbParamsExtra extra{.which_function = PF_Arbitrary_SCAN_FUNC};
    extra.u.scan_func_params = {mRefcon, terminated.c_str(), static_cast<A_u_long>(terminated.size()), &result};
    return RunForHandle(extra, result, "read the text of");
}

OwnedCustomValue::OwnedCustomValue(const CustomValues& values, PF_Handle value) : mValues(values), mValue(value)
{
    // The room is reserved now, while a failure can still be reported, because Free runs in
    // destructors and cannot throw.
    try {
        mValues->Runner().MakeRoomToKeep(1);
    } catch (...) {
        // No destructor runs for an object whose constructor throws, so the value handed over is
        // freed here, and the first exception is the one that goes on.
        mValue = nullptr;
        try {
            values.Dispose(value);
        } catch (...) { // the effect could not free it either: nothing more can be done with it
        }
        throw;
    }
}

// The reserved room passes over with the value: no second reservation is made, and the source,
// left with null, gives none back.
OwnedCustomValue::OwnedCustomValue(OwnedCustomValue&& other) noexcept
    : mValues(std::move(other.mValues)), mValue(other.Take())
{
}

OwnedCustomValue& OwnedCustomValue::operator=(OwnedCustomValue&& other) noexcept
{
    // Assigning an owner to itself would otherwise free the value it is meant to keep.
    if (this != &other) {
        // Must come before mValues changes, since the old value has to be freed by its own effect
        // and its room returned to its own runner.
        Free();
        mValues = other.mValues; // copied without allocating
        mValue = other.Take();
    }
    return *this;
}

OwnedCustomValue::~OwnedCustomValue()
{
    Free();
}

PF_Handle OwnedCustomValue::Take() noexcept
{
    return std::exchange(mValue, nullptr);
}

// Frees neither value: the former one passes to the caller, and the new one is this owner's to
// free.
PF_Handle OwnedCustomValue::Exchange(PF_Handle other) noexcept
{
    return std::exchange(mValue, other);
}

void OwnedCustomValue::Free() noexcept
{
    // An owner that was moved from has passed on both its value and its room, so it must return
    // nothing.
    if (mValue == nullptr || !mValues)
        return;
    EffectRunner& runner = mValues->Runner();
    runner.DisposeQuietly(*mValues, Take()); // kept, in the room made for it, where memory runs short
    runner.GiveBackRoomToKeep(1);
}

} // namespace brimlow::host
