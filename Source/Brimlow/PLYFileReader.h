#pragma once

#include "Brimlow/ByteVector.h"
#include "Brimlow/Executor.h"

#include "PluginBase/AE/Exception.h"

#include <array>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

// Throws the reader's refusal of a model file: PLYFileReader::LoadModelException (code 512) with a
// "{}"-formatted message.
#define QE_THROW_LOAD(...)                                                                          \
    throw ::PLYFileReader::LoadModelException(QE_HERE, ::qe::kErrInternalStructDamaged,             \
                                              ::fmt::format(__VA_ARGS__),                           \
                                              ::PLYFileReader::LoadModelException::Kind::Refusal)

// Throws a failure to load a model that is not the reader's refusal of the file, with `code`, in
// place of the exception being handled (use it in a catch block): the failure keeps that exception
// as its cause, so that a caller may pass it on as it was raised.
#define QE_THROW_LOAD_FAILURE(code, ...)                                                            \
    throw ::PLYFileReader::LoadModelException(QE_HERE, code, ::fmt::format(__VA_ARGS__),           \
                                              ::PLYFileReader::LoadModelException::Kind::Failure,  \
                                              ::std::current_exception())

// A failure with the host's out-of-memory code (4): the file is fine, the memory at hand was not
// enough for it this time. It has no cause: the shortage itself is what callers pass on.
#define QE_THROW_LOAD_SHORTAGE(...)                                                                 \
    throw ::PLYFileReader::LoadModelException(QE_HERE, ::qe::kErrOutOfMemory,                      \
                                              ::fmt::format(__VA_ARGS__),                           \
                                              ::PLYFileReader::LoadModelException::Kind::Failure)

namespace splat {
class ModelFile;
}

// Reads a binary little-endian PLY splat model: plain (one element "vertex" of float splat
// properties) or compressed (elements "chunk" and "vertex" of packed rows). It checks the
// header, records the row layout and reads the data section unconverted; the asset creator
// converts it. Holds no state: ReadFile may run on several threads at once.
class PLYFileReader {
public:
    PLYFileReader() = delete;

    // The raw result of one read, owned by the caller.
    struct PLYData {
        uint64_t mCount = 0;    // splats: rows of the element "vertex"
        int32_t mStride = 0;    // bytes of one vertex row
        int32_t mShDegree = 0;  // SH degree to use: the file's, lowered to the maximum asked for
        // SH degree of the file's own coefficients: 0 to 3 for 0, 9, 24 or 45 "f_rest_"
        // properties (each channel has 0, 3, 8 or 15 of them).
        int32_t mFileShDegree = 0;
        // Whether the file has "opacity"; without it splats are fully opaque.
        bool mHasOpacity = false;
        std::array<int32_t, 3> mPositionOffsets{};
        std::array<int32_t, 3> mDcOffsets{};
        std::array<int32_t, 45> mRestOffsets{};
        int32_t mOpacityOffset = 0;
        std::array<int32_t, 3> mScaleOffsets{};
        std::array<int32_t, 4> mRotationOffsets{};
        bool mCompressed = false; // packed rows with chunk rows, kept as stored
        uint64_t mDataOffset = 0;  // plain files: where the vertex rows start in the file
        splat::ByteVector mVertexData; // mCount rows of mStride bytes, as stored
        splat::ByteVector mChunkData;  // compressed files: 48-byte chunk rows, as stored
    };

    // A model that cannot be loaded; mMessage is the text for the user.
    class LoadModelException : public qe::Exception {
    public:
        enum class Kind {
            // The reader refuses the file: it cannot be opened, or holds no splats in a form the
            // reader accepts (code 512).
            Refusal,
            // Loading failed otherwise: the header parser's own error, a conversion that the
            // settings or the GPU's limits do not allow (code 512), or not enough memory at
            // hand (code 4, the host's out-of-memory code).
            Failure,
        };

        LoadModelException(const char* file, int line, const char* function, int32_t code, std::string_view message,
                           Kind kind, std::exception_ptr cause = nullptr);

        bool IsRefusal() const { return mKind == Kind::Refusal; }
        // A transient failure: the same file may load once memory is free again.
        bool IsShortage() const { return GetCode() == qe::kErrOutOfMemory; }
        // The exception this failure stands for, as it was raised: the header parser's standard
        // error, or the conversion's own qe::Exception with its place of throw. Null for the
        // reader's refusals and for a shortage of memory.
        const std::exception_ptr& GetCause() const { return mCause; }

        std::string mMessage;

    private:
        Kind mKind;
        std::exception_ptr mCause;
    };

    // Reads the model at `path`; with readData false only the header (every check still runs
    // and the layout is filled, the two byte blocks stay empty). Large blocks are read on the
    // executor's threads. Every failure is a LoadModelException: the reader's refusals, and the
    // header parser's errors (kept as the failure's cause) and allocation failures as failures
    // of another kind.
    static PLYData ReadFile(const std::filesystem::path& path, int32_t maxShDegree, bool readData,
                            const splat::Executor& executor = splat::CallingThread());
    // The same through a file already open: as large as the file was when it was opened.
    static PLYData ReadFile(const splat::ModelFile& file, int32_t maxShDegree, bool readData,
                            const splat::Executor& executor = splat::CallingThread());

    // The same for a whole file already in memory.
    static PLYData ReadBytes(std::span<const uint8_t> bytes, int32_t maxShDegree, bool readData);

    // Reads the vertex rows [first, first + count) of the plain model in `file`, whose header
    // ReadFile read into `data` (without its rows), into `rows` (count * mStride bytes). A file
    // that has become shorter since its header was read is a LoadModelException.
    static void ReadRows(const splat::ModelFile& file, const PLYData& data, uint64_t first, uint64_t count,
                         uint8_t* rows);
};
