#pragma once

#include "Foundation/NSObject.hpp"

#include <vector>

namespace NS {

// An immutable array; it retains its objects.
class Array : public Referencing<Array> {
public:
    // +1; retains every object.
    static Array* MakeOwned(const std::vector<Object*>& objects);

    UInteger count() const;
    template <class T = Object>
    T* object(UInteger index) const { return static_cast<T*>(objectAtIndex(index)); }
    Object* objectAtIndex(UInteger index) const;

protected:
    ~Array() override;

private:
    std::vector<Object*> mObjects;
};

} // namespace NS
