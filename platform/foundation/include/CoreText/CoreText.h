// Stand-in for the font descriptors of Core Text. Our own declarations; C++ only.
#pragma once

#include <CoreFoundation/CoreFoundation.h>

typedef const struct __CTFontDescriptor* CTFontDescriptorRef;

extern "C" {

// The attribute whose value is the URL (CFURLRef) of the font's file.
extern const CFStringRef kCTFontURLAttribute;

// A descriptor of the font with that PostScript name and size; released with CFRelease.
CTFontDescriptorRef CTFontDescriptorCreateWithNameAndSize(CFStringRef name, CGFloat size);
// The caller owns the value; null when the descriptor has no such attribute (for the URL: no
// installed face has the descriptor's name). Stand-in: only kCTFontURLAttribute, found with
// fontconfig.
CFTypeRef CTFontDescriptorCopyAttribute(CTFontDescriptorRef descriptor, CFStringRef attribute);

} // extern "C"
