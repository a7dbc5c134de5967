#pragma once

// The frames of a render that the effect drew without a model they should hold. The effect says
// once that a model failed to load, then keeps the failed load for that version of the file
// (its path, size and modification time) and draws every later frame without it, silently; the
// host tells those frames from the effect's message and its own look at each model file before
// the frame is drawn.

#include "Brimlow/ModelFile.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace brimlow::host {
struct EffectInstance;
}

namespace brimlow::cli {

class EffectSession;

class UndrawnModels {
public:
    // For the frames of the instance, drawn one by one in increasing order. A frame should hold the
    // model of each of the effect's model slots that is shown at its time and whose layer is footage
    // of a file: the layer chosen before expressions, as the effect reads it.
    UndrawnModels(EffectSession& session, host::EffectInstance& instance);

    // Before a frame at `seconds` of the layer's time is drawn: the versions of its model files now.
    void Look(double seconds);
    // After the frame looked at last was drawn (the effect was called): what the effect said of it.
    // A model is not drawn when the effect said it failed to load, when its file is no regular file
    // (no such file: nothing can be loaded from it), or when the effect said so of this version of
    // the file before (a version it was before and after that frame). Answers whether the frame
    // left a model out.
    bool Drawn(int32_t frame, const std::vector<std::string>& messages);
    // A line per model and run of frames drawn without it, in the order of their first frames:
    // "frames 11-46: model "m.ply" not drawn: No such file or directory", the system's reason
    // where the file cannot be read ("frame 47: ..." for one frame).
    std::vector<std::string> Lines() const;

private:
    struct Slot {
        size_t model; // the host indices of its layer parameter and of its switch
        size_t shown;
    };
    struct Version {
        std::string file;
        splat::FileStamp stamp;
    };
    struct Run {
        std::string file;
        std::string reason; // empty: the file can be read
        int32_t first = 0;
        int32_t last = 0;
    };
    struct StampOrder {
        bool operator()(const splat::FileStamp& a, const splat::FileStamp& b) const
        {
            return a.mSize != b.mSize ? a.mSize < b.mSize : a.mModified < b.mModified;
        }
    };

    void LeftOut(int32_t frame, const std::string& file);

    EffectSession& mSession;
    host::EffectInstance& mInstance;
    std::vector<Slot> mSlots;
    std::vector<Version> mLooked; // of the frame being drawn, each file once
    // The versions of each file whose load the effect said failed.
    std::map<std::string, std::set<splat::FileStamp, StampOrder>> mFailed;
    std::vector<Run> mRuns; // in the order they began, of their first frames
};

} // namespace brimlow::cli
