#pragma once

#include "Foundation/Foundation.hpp"

namespace MTL {

class Device;

// An encoder records into its command buffer from its creation to endEncoding(); the command
// buffer owns it (the pointer its creator returns is borrowed).
class CommandEncoder : public NS::Referencing<CommandEncoder> {
public:
    void endEncoding();
    Device* device() const;
    NS::String* label() const;
    void setLabel(const NS::String* label);
};

} // namespace MTL
