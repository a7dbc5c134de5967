#pragma once

// The state behind tinyply::PlyFile, shared by its header parser, data reader and writer.
#include "Brimlow/PlyHeader.h"

#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace tinyply {

struct PlyFile::PlyFileImpl {
    // What read fills for one element: the data, and the element's properties in the order
    // they were asked for.
    struct Request {
        std::vector<size_t> mProperties;
        std::shared_ptr<PlyData> mData;
    };
    // Properties [mFirst, mFirst + mCount) of an element with the values write writes.
    struct ValueGroup {
        size_t mFirst = 0;
        size_t mCount = 0;
        PlyData mValues;
    };

    bool mIsBinary = false;
    bool mIsBigEndian = false;
    bool mNamesAscii = false; // a "format" line named ascii
    bool mStartsWithMagic = false;
    bool mHasEndHeader = false;
    std::vector<PlyElement> mElements;
    std::vector<std::string> mComments;
    std::vector<std::string> mObjInfo;
    std::map<uint32_t, std::vector<Request>> mRequests;    // by element index
    std::map<uint32_t, std::vector<ValueGroup>> mWritten;  // by element index, in property order
};

// Calls `visit` with a value of the C++ type of a PLY type (int8_t for INT8, ...) and returns
// what it returns. Throws std::invalid_argument for INVALID.
template <class Visit>
decltype(auto) VisitType(Type type, Visit&& visit)
{
    switch (type) {
    case Type::INT8: return visit(int8_t{});
    case Type::UINT8: return visit(uint8_t{});
    case Type::INT16: return visit(int16_t{});
    case Type::UINT16: return visit(uint16_t{});
    case Type::INT32: return visit(int32_t{});
    case Type::UINT32: return visit(uint32_t{});
    case Type::FLOAT32: return visit(float{});
    case Type::FLOAT64: return visit(double{});
    case Type::INVALID: break;
    }
    throw std::invalid_argument("a value of an unknown type");
}

// Whether the type can count the items of a list.
inline bool IsCountType(Type type)
{
    return type != Type::INVALID && type != Type::FLOAT32 && type != Type::FLOAT64;
}

} // namespace tinyply
