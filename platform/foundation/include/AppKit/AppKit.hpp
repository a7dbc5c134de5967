// Stand-in for the fonts of the application kit, in the shape of the C++ interface of the
// Foundation objects (namespace NS). Our own declarations; only what the plug-ins call.
#pragma once

#include <CoreFoundation/CoreFoundation.h>
#include <Foundation/Foundation.hpp>

namespace NS {

// One font of the system at one point size.
class Font : public Referencing<Font> {
public:
    // Autoreleased; nil when the system has no font of that name (a family, full or PostScript
    // name, or a name the system's configuration binds to installed families, as "Courier").
    // Stand-in: fontconfig resolves the name.
    static Font* fontWithName(const String* name, CGFloat size);

    // The PostScript name of the face ("DejaVuSansMono"); owned by the font.
    String* fontName() const;
    CGFloat pointSize() const;

protected:
    ~Font() override;

private:
    Font(String* postScriptName, CGFloat size);

    String* mFontName;
    CGFloat mPointSize;
};

} // namespace NS
