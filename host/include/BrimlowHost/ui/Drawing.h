#pragma once

#include "BrimlowHost/ui/Canvas.h"

#include "ae/Drawbot.h"
#include "ae/EffectExtras.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace brimlow::host {

// One drawing object a plug-in made through the Drawbot suites.
struct DrawbotObject {
    enum class Kind { Supplier, Surface, Pen, Brush, Path, Image };
    Kind kind;
    int references = 1;
    DRAWBOT_ColorRGBA color{};
    float size = 0.0f;
    std::vector<PathElement> path;
    int width = 0;
    int height = 0;
    int rowBytes = 0;
    DRAWBOT_PixelLayout layout = 0;
    std::vector<uint8_t> pixels; // an image's rows, copied when it is made
};

// What the plug-in drew during one draw event of a custom-UI context, as one line per operation,
// and, when the drawing has a canvas, as pixels on it.
class Drawing {
public:
    explicit Drawing(bool prefersBGRA, Canvas* canvas = nullptr);

    Canvas* GetCanvas() const { return mCanvas; }
    DRAWBOT_DrawRef GetReference() { return reinterpret_cast<DRAWBOT_DrawRef>(this); }
    bool PrefersBGRA() const { return mPrefersBGRA; }
    const std::vector<std::string>& GetOperations() const { return mOperations; }
    void AddOperation(std::string operation) { mOperations.push_back(std::move(operation)); }
    // Pens, brushes, paths and images not released yet.
    size_t GetLiveObjectCount() const;

    DrawbotObject* NewObject(DrawbotObject::Kind kind);
    DrawbotObject* Find(const void* handle) const;
    bool Release(const void* handle);
    DrawbotObject& GetSupplier() { return *mSupplier; }
    DrawbotObject& GetSurface() { return *mSurface; }

private:
    bool mPrefersBGRA;
    Canvas* mCanvas;
    std::vector<std::string> mOperations;
    std::map<const void*, std::unique_ptr<DrawbotObject>> mObjects;
    DrawbotObject* mSupplier;
    DrawbotObject* mSurface;
};

// The drawings of the custom-UI contexts that are being drawn, by context.
class Drawings {
public:
    // The canvas, when given, must outlive the drawing.
    Drawing& Begin(PF_ContextH context, bool prefersBGRA, Canvas* canvas = nullptr);
    std::unique_ptr<Drawing> End(PF_ContextH context);
    Drawing* Find(PF_ContextH context) const;
    // The drawing that owns a Drawbot reference or object.
    Drawing* FindByReference(const void* reference) const;
    Drawing* FindByObject(const void* object) const;

private:
    mutable std::mutex mMutex;
    std::map<PF_ContextH, std::unique_ptr<Drawing>> mDrawings;
};

} // namespace brimlow::host
