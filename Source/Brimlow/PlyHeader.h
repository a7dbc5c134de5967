#pragma once

#include <cstdint>
#include <istream>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The text header of a PLY file: its elements with their typed properties, the format flags
// and the comments. The splat reader reads the data section itself; its row layout follows from
// the order of an element's properties and the sizes in PropertyTable. PlyFile also reads a data
// section into typed buffers and writes whole files, binary or ascii, for other tools.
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
    // The count as the header wrote it when that was not a plain decimal number ("12abc", "-1",
    // no count at all); mCount then holds what its leading digits give (12, 0, 0).
    std::optional<std::string> mMalformedCount;
};

// Index of the first element, or property, of that name in the list; -1 when there is none.
int64_t find_element(std::string_view key, const std::vector<PlyElement>& list);
int64_t find_property(std::string_view key, const std::vector<PlyProperty>& list);

// The values of one request or of one group of written properties, row by row, in the type of
// the properties and in the machine's byte order: a row holds one value of each property, in the
// order the properties were named; a list's rows are their items one after another.
struct PlyData {
    Type mType = Type::INVALID;
    bool mIsList = false;
    uint64_t mCount = 0;                 // rows
    std::vector<uint8_t> mBuffer;
    std::vector<uint64_t> mListLengths;  // a list's item count of each row
};

// One header being read, or one file being put together for writing; belongs to one thread.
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
    // Whether a "format" line named ascii and none named a binary format.
    bool is_ascii_file() const;
    // Whether the first line parse_header read was the magic line "ply" (or "PLY").
    bool starts_with_magic() const;
    // Whether parse_header met the line "end_header".
    bool has_end_header() const;
    std::vector<PlyElement> get_elements() const;
    // The comment and obj_info lines without their keyword; write writes what these hold.
    std::vector<std::string>& get_comments();
    const std::vector<std::string>& get_comments() const;
    std::vector<std::string>& get_info();
    const std::vector<std::string>& get_info() const;

    // Asks read to fill the returned data with the named properties of the header's element
    // `elementKey`. The properties must share one type; a list property is asked for alone.
    // Throws std::invalid_argument when the element or a property is not in the header, when no
    // property, a property twice, a list with others or properties of several types are asked
    // for, or when the element was asked for before.
    std::shared_ptr<PlyData> request_properties_from_element(std::string_view elementKey,
                                                             const std::vector<std::string>& propertyKeys);
    // Reads the data section, binary (either byte order) or ascii, from the stream that
    // parse_header left at its start, and fills every requested data. Throws std::runtime_error
    // when the section ends early, an ascii word is not a value of its property's type, a list
    // count is negative, or the header gives an element a malformed count or a property an
    // unknown type.
    void read(std::istream& stream);

    // Adds properties with their values to the element `elementKey`, which is made when new, for
    // write. `values` holds `count` rows in the machine's byte order: one value of `type` per
    // property, or for a single list property `listCount` items per row, written after a count
    // of `listType`. Throws std::invalid_argument for names a header cannot hold, a property the
    // element has already, a count other than the element's, values of another size, or a list
    // count that `listType` cannot hold.
    void add_properties_to_element(std::string_view elementKey, const std::vector<std::string>& propertyKeys,
                                   Type type, uint64_t count, std::span<const uint8_t> values,
                                   Type listType = Type::INVALID, uint64_t listCount = 0);
    // Writes the header (comments and obj_info included) and every element's rows, binary
    // little-endian or ascii. Throws std::invalid_argument when a property has no values or a
    // comment holds a line break, std::runtime_error when the stream fails.
    void write(std::ostream& stream, bool isBinary);

    struct PlyFileImpl;

private:
    std::unique_ptr<PlyFileImpl> mImpl;
};

} // namespace tinyply
