#pragma once

#include <string>
#include <utility>

namespace qe::render {

// The root of every named GPU object; the name is the native object's debug label.
class ObjectWithName {
public:
    explicit ObjectWithName(std::string name) : mName(std::move(name)) {}
    virtual ~ObjectWithName() = default;
    ObjectWithName(const ObjectWithName&) = delete;
    ObjectWithName& operator=(const ObjectWithName&) = delete;

    const std::string& GetName() const { return mName; }

private:
    const std::string mName;
};

} // namespace qe::render
