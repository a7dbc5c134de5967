// Stand-in for the part of Core Foundation that the plug-ins use on Linux: reference counting,
// strings, dictionaries, data and the application's preferences (the store behind the standard
// user defaults). Our own declarations; C++ only.
#pragma once

#include <stddef.h>
#include <stdint.h>

typedef unsigned char Boolean;
typedef uint8_t UInt8;
typedef long CFIndex;
typedef unsigned long CFTypeID;
typedef uint32_t CFStringEncoding;

typedef const void* CFTypeRef;
typedef const struct __CFAllocator* CFAllocatorRef;
typedef const struct __CFString* CFStringRef;
typedef const struct __CFDictionary* CFDictionaryRef;
typedef struct __CFDictionary* CFMutableDictionaryRef;
typedef const struct __CFData* CFDataRef;
typedef const struct __CFURL* CFURLRef;
typedef double CGFloat;
typedef CFTypeRef CFPropertyListRef;

typedef struct {
    CFIndex location;
    CFIndex length;
} CFRange;

inline CFRange CFRangeMake(CFIndex location, CFIndex length) { return CFRange{location, length}; }

#define kCFAllocatorDefault ((CFAllocatorRef) nullptr)
#define kCFStringEncodingUTF8 ((CFStringEncoding)0x08000100)

// Dictionaries of Core Foundation objects retain their keys and values and compare keys by value.
// The stand-in takes only string keys.
typedef struct CFDictionaryKeyCallBacks {
    CFIndex version;
} CFDictionaryKeyCallBacks;
typedef struct CFDictionaryValueCallBacks {
    CFIndex version;
} CFDictionaryValueCallBacks;

extern "C" {

extern const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks;
extern const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks;

// Every object starts with one reference, owned by whoever called a Create or Copy function.
CFTypeRef CFRetain(CFTypeRef object);
void CFRelease(CFTypeRef object);
CFTypeID CFGetTypeID(CFTypeRef object);

CFTypeID CFStringGetTypeID(void);
// Null when the bytes are not valid in the encoding (the stand-in knows only UTF-8).
CFStringRef CFStringCreateWithBytes(CFAllocatorRef allocator, const UInt8* bytes, CFIndex byteCount,
                                    CFStringEncoding encoding, Boolean isExternalRepresentation);
// The length in UTF-16 code units.
CFIndex CFStringGetLength(CFStringRef string);
// Converts the UTF-16 units of `range` into `buffer` (or only measures when it is null); returns
// the number of units converted and writes the bytes used.
CFIndex CFStringGetBytes(CFStringRef string, CFRange range, CFStringEncoding encoding, UInt8 lossByte,
                         Boolean isExternalRepresentation, UInt8* buffer, CFIndex maxBufferLength,
                         CFIndex* usedBufferLength);
// A string that is never freed, for CFSTR.
CFStringRef __CFStringMakeConstantString(const char* text);
#define CFSTR(text) __CFStringMakeConstantString("" text "")

CFTypeID CFDictionaryGetTypeID(void);
CFMutableDictionaryRef CFDictionaryCreateMutable(CFAllocatorRef allocator, CFIndex capacity,
                                                 const CFDictionaryKeyCallBacks* keyCallBacks,
                                                 const CFDictionaryValueCallBacks* valueCallBacks);
void CFDictionarySetValue(CFMutableDictionaryRef dictionary, const void* key, const void* value);
const void* CFDictionaryGetValue(CFDictionaryRef dictionary, const void* key);
CFIndex CFDictionaryGetCount(CFDictionaryRef dictionary);
void CFDictionaryGetKeysAndValues(CFDictionaryRef dictionary, const void** keys, const void** values);

CFTypeID CFDataGetTypeID(void);
CFDataRef CFDataCreate(CFAllocatorRef allocator, const UInt8* bytes, CFIndex length);
CFIndex CFDataGetLength(CFDataRef data);
const UInt8* CFDataGetBytePtr(CFDataRef data);

CFTypeID CFURLGetTypeID(void);
typedef enum { kCFURLPOSIXPathStyle = 0 } CFURLPathStyle;
// The caller owns the path; only file URLs in the POSIX style.
CFStringRef CFURLCopyFileSystemPath(CFURLRef url, CFURLPathStyle style);

// The preferences of the running application, the domain that the standard user defaults read
// and write. Values are property lists: the stand-in keeps strings and dictionaries of them.
// Stand-in: the domain is the file "<root>/Library/Preferences/CurrentApplication.json", where
// <root> is the environment variable BRIMLOW_FOUNDATION_ROOT, else
// "$BRIMLOW_STANDIN_ROOT/foundation", else "$HOME/.brimlow/foundation";
// values set are written there when the domain is synchronised.
extern const CFStringRef kCFPreferencesCurrentApplication;
CFPropertyListRef CFPreferencesCopyAppValue(CFStringRef key, CFStringRef applicationID);
void CFPreferencesSetAppValue(CFStringRef key, CFPropertyListRef value, CFStringRef applicationID);
Boolean CFPreferencesAppSynchronize(CFStringRef applicationID);

} // extern "C"
