#pragma once

#include "Foundation/NSString.hpp"

namespace NS {

using ErrorDomain = String*;

// A failure a call reports through its NS::Error** argument (autoreleased).
class Error : public Referencing<Error> {
public:
    static Error* error(ErrorDomain domain, Integer code, const char* description);

    Integer code() const;
    ErrorDomain domain() const;
    // The text of the failure; owned by the error.
    String* localizedDescription() const;

protected:
    ~Error() override;

private:
    String* mDomain = nullptr;
    Integer mCode = 0;
    String* mDescription = nullptr;
};

} // namespace NS
