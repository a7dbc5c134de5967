/*
 * Serves the host's requests on arbitrary-data parameters, whose values are C++ objects living
 * inside host memory handles. HandleArbitrary finds the handler through the refcon of each request
 * and passes the arguments on to it. Methods that produce a value build it with NewValue, and
 * those that read one hold it through LockValue. A handle given to them must already contain a
 * constructed T, because they use it as an object and Dispose runs its destructor.
 */
#include "PluginBase/Parameters/Custom/AE/ArbHandlerAE.h"

#include "PluginBase/AE/Exception.h"
#include "PluginBase/AE/Handle.h"
#include "PluginBase/Parameters/Custom/Gradient.h"
#include "PluginBase/Ramp.h"

#include <cstring>
#include <new>
#include <string>
#include <string_view>

namespace qe {
namespace {

// A new handle holding a default T on which `work` runs while the handle is locked. When the
// work fails the value is destroyed and the handle freed: it never reaches the host.
template <class T, class Work>
PF_Handle NewValue(Work&& work)
{
    PF_Handle handle = handle::New(sizeof(T));
    // This flag and the value pointer record how far the work got, so the handler below undoes
    // only the steps that were taken.
    bool locked = false;
    T* value = nullptr;
    try {
        void* memory = handle::Lock(handle);
        locked = true;
        // The handle gives raw memory, so the object is constructed in place. If the constructor
        // throws, value stays null and no destructor runs on an object that never existed.
        value = new (memory) T();
        work(*value);
        handle::Unlock(handle);
        return handle;
    } catch (...) {
        // The value goes first, while the handle is still locked and its address holds; the memory
        // is freed last.
        if (value)
            value->~T();
        if (locked)
            handle::Unlock(handle);
        handle::Dispose(handle);
        throw;
    }
}

// The returned pointer keeps the handle locked until it goes out of scope. It gives access and not
// ownership, which is why Dispose calls the destructor itself.
template <class T>
UniquePtr<T> LockValue(PF_Handle handle)
{
    return handle::LockUnique<T>(handle);
}

// The host sizes its buffer from the size it asked for before; a smaller one is refused rather
// than written past.
void CheckBufferSize(const char* operation, const CustomBase& value, uint64_t needed, uint32_t size)
{
    // Compared in 64 bits, so a large need is not cut down before the test. A need of 20 bytes
    // passes with a buffer of 20 and throws with 16.
    if (needed > size) {
        QE_THROW(kErrBadCallbackParam, "Failed to {} a {} value: the host's buffer of {} bytes is smaller than its {} bytes",
                 operation, value.GetType(), size, needed);
    }
}

} // namespace

template <class T>
ArbHandlerAE<T>& ArbHandlerAE<T>::Instance()
{
    // One handler for each T, built on first use and kept until the program ends, so a pointer to
    // it stays valid as a refcon.
    static ArbHandlerAE<T> instance;
    return instance;
}

template <class T>
PF_Handle ArbHandlerAE<T>::Create() const
{
    return NewValue<T>([](T&) {});
}

template <class T>
void ArbHandlerAE<T>::Dispose(PF_Handle handle) const
{
    if (!handle)
        return;
    // The temporary lock lasts to the end of this statement: the destructor runs under the lock,
    // and the handle is unlocked before it is freed.
    LockValue<T>(handle)->~T();
    handle::Dispose(handle);
}

template <class T>
PF_Handle ArbHandlerAE<T>::Copy(PF_Handle source) const
{
    // Copies through T's assignment and not byte by byte, since two objects with the same bytes
    // would share whatever memory T owns.
    return NewValue<T>([source](T& value) { value = *LockValue<T>(source); });
}

template <class T>
uint32_t ArbHandlerAE<T>::FlatSize(PF_Handle handle) const
{
    // With a null buffer ToBin only reports the size and writes nothing.
    return static_cast<uint32_t>(LockValue<T>(handle)->ToBin(nullptr));
}

template <class T>
void ArbHandlerAE<T>::Flatten(PF_Handle handle, uint32_t size, void* buffer) const
{
    const auto value = LockValue<T>(handle);
    // The size is measured again under the same lock that covers the write, so the test applies to
    // the value being written.
    CheckBufferSize("flatten", *value, static_cast<uint64_t>(value->ToBin(nullptr)), size);
    value->ToBin(buffer);
}

template <class T>
PF_Handle ArbHandlerAE<T>::Unflatten(uint32_t size, const void* buffer) const
{
    // Data that FromBin rejects by throwing leaves no handle behind, as NewValue cleans up.
    return NewValue<T>([size, buffer](T& value) { value.FromBin(size, buffer); });
}

template <class T>
PF_Handle ArbHandlerAE<T>::Interpolate(double t, PF_Handle left, PF_Handle right) const
{
    return NewValue<T>([t, left, right](T& value) {
        const auto leftValue = LockValue<T>(left);
        // The same handle on both sides is locked twice; the host's lock counts.
        const auto rightValue = LockValue<T>(right);
        T::Interpolate(t, *leftValue, *rightValue, value);
    });
}

template <class T>
PF_ArbCompareResult ArbHandlerAE<T>::Compare(PF_Handle a, PF_Handle b) const
{
    const auto first = LockValue<T>(a);
    const auto second = LockValue<T>(b);
    // Only equal or not equal is answered; these values have no order.
    return *first == *second ? PF_ArbCompare_EQUAL : PF_ArbCompare_NOT_EQUAL;
}

template <class T>
uint32_t ArbHandlerAE<T>::PrintSize(PF_Handle handle) const
{
    // One more than the text for the closing NUL: "abc" needs 4 bytes, as Print also counts.
    return static_cast<uint32_t>(LockValue<T>(handle)->ToString().size() + 1);
}

template <class T>
void ArbHandlerAE<T>::Print(PF_Handle handle, uint32_t size, char* buffer) const
{
    const auto value = LockValue<T>(handle);
    // The text is made once, so the length tested and the bytes copied belong together.
    const std::string text = value->ToString();
    CheckBufferSize("print", *value, text.size() + 1, size);
    std::memcpy(buffer, text.c_str(), text.size() + 1);
}

template <class T>
PF_Handle ArbHandlerAE<T>::Scan(uint32_t size, const char* text) const
{
    // The text ends at its NUL or after the bytes the host names, whichever comes first.
    return NewValue<T>([size, text](T& value) { value.FromString(std::string_view(text, strnlen(text, size))); });
}

// The member definitions are in this source file, so each value type needs an instantiation here
// to be usable elsewhere.
template class ArbHandlerAE<Ramp>;
template class ArbHandlerAE<Gradient>;

void ArbHandlerBaseAE::HandleArbitrary(PF_ArbParamsExtra* extra)
{
    // The refcon must have been stored as an ArbHandlerBaseAE pointer; a void pointer made from
    // another type in the hierarchy need not convert back to the right address.
    const auto handler = [](void* refcon) -> const ArbHandlerBaseAE& { return *static_cast<ArbHandlerBaseAE*>(refcon); };
    auto& u = extra->u;
    // Results are assigned after the handler returns, so when it throws, the host's output field
    // is not written.
    switch (extra->which_function) {
    case PF_Arbitrary_NEW_FUNC:
        *u.new_func_params.arbPH = handler(u.new_func_params.refconPV).Create();
        break;
    case PF_Arbitrary_DISPOSE_FUNC:
        handler(u.dispose_func_params.refconPV).Dispose(u.dispose_func_params.arbH);
        break;
    case PF_Arbitrary_COPY_FUNC:
        *u.copy_func_params.dst_arbPH = handler(u.copy_func_params.refconPV).Copy(u.copy_func_params.src_arbH);
        break;
    case PF_Arbitrary_FLAT_SIZE_FUNC:
        *u.flat_size_func_params.flat_data_sizePLu =
            handler(u.flat_size_func_params.refconPV).FlatSize(u.flat_size_func_params.arbH);
        break;
    case PF_Arbitrary_FLATTEN_FUNC: {
        const auto& p = u.flatten_func_params;
        handler(p.refconPV).Flatten(p.arbH, p.buf_sizeLu, p.flat_dataPV);
        break;
    }
    case PF_Arbitrary_UNFLATTEN_FUNC: {
        const auto& p = u.unflatten_func_params;
        *p.arbPH = handler(p.refconPV).Unflatten(p.buf_sizeLu, p.flat_dataPV);
        break;
    }
    case PF_Arbitrary_INTERP_FUNC: {
        const auto& p = u.interp_func_params;
        *p.interpPH = handler(p.refconPV).Interpolate(p.tF, p.left_arbH, p.right_arbH);
        break;
    }
    case PF_Arbitrary_COMPARE_FUNC: {
        const auto& p = u.compare_func_params;
        *p.compareP = handler(p.refconPV).Compare(p.a_arbH, p.b_arbH);
        break;
    }
    case PF_Arbitrary_PRINT_SIZE_FUNC:
        *u.print_size_func_params.print_sizePLu =
            handler(u.print_size_func_params.refconPV).PrintSize(u.print_size_func_params.arbH);
        break;
    case PF_Arbitrary_PRINT_FUNC: {
        const auto& p = u.print_func_params;
        handler(p.refconPV).Print(p.arbH, p.print_sizeLu, p.print_bufferPC);
        break;
    }
    case PF_Arbitrary_SCAN_FUNC: {
        const auto& p = u.scan_func_params;
        *p.arbPH = handler(p.refconPV).Scan(p.bytes_to_scanLu, p.bufPC);
        break;
    }
    // Other requests are passed over without an error and without output.
    default:
        break;
    }
}

} // namespace qe
