#pragma once

#include <cstdint>
#include <istream>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The text header of a PLY file: its elements with their typed properties, the format flags
// and the comments. The data section is not read here; its row layout follows from the order
// of an element's properties and the sizes in PropertyTable.
namespace tinyply {

enum class Type : uint8_t {
    INVALID = 0,
    INT8 = 1,
    UINT8 = 2,
    INT16 = 3,
    UINT16 = 4,
    INT32 = 5,
    UINT32 = 6,
    FLOAT32 = 7,
    FLOAT64 = 8,
};

struct PropertyInfo {
    int32_t mSize = 0; // bytes of one value
    std::string mName;
};

// The nine scalar types with their sizes ("INVALID" has size 0). Built before main runs and only
// read afterwards, so any thread may look types up.
extern const std::map<Type, PropertyInfo> PropertyTable;

// "float32"/"float" -> FLOAT32 and so on; exact, case included; INVALID for any other name.
Type property_type_from_string(std::string_view name);

// Byte size of one value of the type (0 for INVALID).
int32_t property_type_size(Type type);

struct PlyProperty {
    std::string mName;                       // empty when the line names none
    Type mType = Type::INVALID;              // for a list: the type of its items
    bool mIsList = false;
    Type mListCountType = Type::INVALID;     // for a list: the type of the per-row item count
    uint64_t mListCount = 0;
};

struct PlyElement {
    std::string mName;
    uint64_t mCount = 0; // rows
    std::vector<PlyProperty> mProperties;
};

// One header being read; belongs to one thread.
class PlyFile {
public:
    PlyFile();
    ~PlyFile();
    PlyFile(const PlyFile&) = delete;
    PlyFile& operator=(const PlyFile&) = delete;

    // Reads lines up to and including "end_header" and leaves the stream at the first data
    // byte (or at its end when the header does not close). Returns false when a line with an
    // unknown first word was met (such lines are skipped). Throws std::runtime_error
    // "no elements defined; file is malformed" for a "property" line before any "element".
    bool parse_header(std::istream& stream);

    bool is_binary_file() const;
    bool is_big_endian() const;
    // Whether parse_header met the line "end_header".
    bool has_end_header() const;
    std::vector<PlyElement> get_elements() const;
    const std::vector<std::string>& get_comments() const;
    const std::vector<std::string>& get_info() const;

    struct PlyFileImpl;

private:
    std::unique_ptr<PlyFileImpl> mImpl;
};

} // namespace tinyply
