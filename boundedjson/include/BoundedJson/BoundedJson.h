#pragma once

#include <nlohmann/json.hpp>

#include <array>
#include <cstddef>
#include <iterator>
#include <memory>
#include <streambuf>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Reading JSON texts that others wrote (projects, dumps, clipboard texts, stored settings) with a
// bound on how deep their arrays and objects nest in one another, checked while the text is read:
// the array or object one level past the bound is never made, so that no value read nests deeper
// and nothing that later walks a value by recursion (writing it out, copying, comparing) goes
// deeper than the bound. Apart from that bound a text is read as the JSON library reads it, with
// the library's own errors.
namespace boundedjson {

// The deepest that the arrays and objects of a text read may nest ([[1]] nests two). The deepest
// text the program writes itself nests 259 levels: a copied parameter list (a list of records)
// holding a gradient whose editor state nests 256, the most the effect keeps. Writing out or
// copying a value walks it by recursion, some 150 bytes of stack a level in an optimised build:
// 512 levels take some 80 KB, well within the 512 KB of a secondary thread on macOS.
inline constexpr int kDeepestNesting = 512;

// How a text is read.
struct Options {
    int deepest = kDeepestNesting; // the deepest its arrays and objects may nest
    bool strict = true;            // the text is one value; else one value is read and the rest left
    bool comments = false;         // comments are passed over rather than refused
    bool exceptions = true;        // errors are thrown; else a text that cannot be read gives false
};

// Where the last byte read of a text stands, counted as the JSON library counts for its errors.
struct Place {
    std::size_t bytes = 0;     // bytes read
    std::size_t lines = 0;     // line breaks read
    std::size_t lineStart = 0; // bytes read up to the last line break, that one included

    void Take(char byte)
    {
        ++bytes;
        if (byte == '\n') [[unlikely]] {
            ++lines;
            lineStart = bytes;
        }
    }
    // Bytes read since the last line break.
    std::size_t Column() const { return bytes - lineStart; }
};

// The JSON library's input from a text in memory, which counts what it reads in a Place.
class TextInput {
public:
    using char_type = char;

    TextInput(std::string_view text, Place& place) : mAt(text.data()), mEnd(text.data() + text.size()), mPlace(&place) {}

    std::char_traits<char>::int_type get_character()
    {
        if (mAt == mEnd)
            return std::char_traits<char>::eof();
        mPlace->Take(*mAt);
        return std::char_traits<char>::to_int_type(*mAt++);
    }

private:
    const char* mAt;
    const char* mEnd;
    Place* mPlace;
};

// The JSON library's input from a stream's buffer, read a byte at a time as the library reads a
// stream, which counts what it reads in a Place.
class BufferInput {
public:
    using char_type = char;

    BufferInput(std::streambuf& buffer, Place& place) : mBuffer(&buffer), mPlace(&place) {}

    std::char_traits<char>::int_type get_character()
    {
        const std::char_traits<char>::int_type byte = mBuffer->sbumpc();
        if (byte != std::char_traits<char>::eof())
            mPlace->Take(std::char_traits<char>::to_char_type(byte));
        return byte;
    }

private:
    std::streambuf* mBuffer;
    Place* mPlace;
};

// The JSON library's parse error for a text whose arrays and objects nest more than `deepest`
// levels, placed at the one that opens past it: "[json.exception.parse_error.101] parse error at
// line 1, column 513: arrays and objects nest more than 512 levels deep".
inline nlohmann::json::parse_error NestingTooDeep(const Place& place, int deepest)
{
    const nlohmann::detail::position_t position{place.bytes, place.Column(), place.lines};
    return nlohmann::json::parse_error::create(
        101, position, "arrays and objects nest more than " + std::to_string(deepest) + " levels deep", nullptr);
}

// Whether `value` holds no other value, so that the library destroys it without allocating. An
// array or object the library left without its container is made null first: the library turns a
// null value into one (operator[], push_back) before it makes the container, and where making it
// runs short of memory, the value it leaves can be neither used nor destroyed as it is. It holds
// nothing, so nothing is lost where it is made again in its place.
inline bool HoldsNothing(nlohmann::json& value) noexcept
{
    if ((value.is_object() && value.get_ptr<nlohmann::json::object_t*>() == nullptr) ||
        (value.is_array() && value.get_ptr<nlohmann::json::array_t*>() == nullptr)) {
        std::construct_at(&value);
        return true;
    }
    return !value.is_structured() || value.empty();
}

// Empties `document` from its innermost values out, each value that holds no other destroyed
// without allocating: the library's own destruction of an array or object first sets aside its
// elements in a vector of their number, which a shortage of memory may not give, and a destructor
// that throws, as while a shortage unwinds, ends the program. The path down to the value being
// emptied is kept on the stack, room for kDeepestNesting levels (4 KB), as deep as any text read
// nests; below a value deeper still, which only the program can have built, the part past the room
// is emptied first and then walked down to again from the document, never with more room.
inline void Dismantle(nlohmann::json& document) noexcept
{
    std::array<nlohmann::json*, kDeepestNesting> path;
    std::size_t size = 0;
    for (;;) {
        if (size == 0) {
            if (HoldsNothing(document))
                return;
            path[size++] = &document;
        }
        nlohmann::json& value = *path[size - 1];
        if (value.empty()) {
            --size; // its holder removes it next: it is the holder's last element
            continue;
        }
        nlohmann::json& last = value.back();
        if (HoldsNothing(last))
            value.erase(std::prev(value.end()));
        else if (size < path.size())
            path[size++] = &last;
        else {
            path[0] = &last; // past the room: this part first, then down again from the document
            size = 1;
        }
    }
}

// Makes `into`, which is null, a copy of `value` where it stands, element by element: whatever a
// shortage of memory leaves of the copy lies in `into`, for its holder (a Document) to take apart
// without allocating. The library's own copy, cut short, destroys the elements it had copied as the
// library destroys them, which allocates, and so ends the program while the shortage unwinds.
// Recursion as deep as the value nests.
inline void CopyInto(const nlohmann::json& value, nlohmann::json& into)
{
    if (value.is_array()) {
        into = nlohmann::json::array();
        into.get_ref<nlohmann::json::array_t&>().reserve(value.size());
        for (const nlohmann::json& element : value)
            CopyInto(element, into.emplace_back());
    } else if (value.is_object()) {
        into = nlohmann::json::object();
        for (const auto& [key, element] : value.items())
            CopyInto(element, into[key]);
    } else {
        into = value;
    }
}

// Sets the member `key` of `object` to `value`, the member made first: a value made first would be
// destroyed, as the library destroys it, where a shortage of memory refused it its place. So, with
// arrays and objects made in their places, a value being made lies in its document from the first.
template <class Value>
nlohmann::json& Put(nlohmann::json& object, const char* key, const Value& value)
{
    nlohmann::json& member = object[key];
    member = value;
    return member;
}

// Builds a document from the JSON library's parse events (nlohmann::json::sax_parse) as the
// library's own builder does, and stops the parse at the first array or object that would open
// more than `deepest` levels deep, without making it. The document, however far it was built, can
// be taken apart without allocating (Dismantle), and nothing the building destroys allocates: a
// name met again in an object replaces the value met first, which the library would destroy as it
// destroys any value, allocating as it takes an array or object apart; it is taken apart first.
class Builder {
public:
    explicit Builder(nlohmann::json& document, const Options& options = {}) : mDocument(document), mOptions(options) {}

    const Options& GetOptions() const { return mOptions; }
    // Whether the parse stopped at an array or object past the bound.
    bool TooDeep() const { return mTooDeep; }
    // The arrays and objects open.
    int Level() const { return static_cast<int>(mOpen.size()); }
    // Whether the parse met an error (with exceptions, the error is thrown as well).
    bool is_errored() const { return mErrored; }

    bool null() { return Put(nullptr); }
    bool boolean(bool value) { return Put(value); }
    bool number_integer(nlohmann::json::number_integer_t value) { return Put(value); }
    bool number_unsigned(nlohmann::json::number_unsigned_t value) { return Put(value); }
    bool number_float(nlohmann::json::number_float_t value, const nlohmann::json::string_t&) { return Put(value); }
    bool string(nlohmann::json::string_t& value) { return Put(value); }
    bool binary(nlohmann::json::binary_t& value) { return Put(std::move(value)); }
    bool start_object(std::size_t) { return Open(nlohmann::json::value_t::object); }
    bool start_array(std::size_t) { return Open(nlohmann::json::value_t::array); }
    bool end_object() { return Close(); }
    bool end_array() { return Close(); }
    bool key(nlohmann::json::string_t& name)
    {
        mMember = &(*mOpen.back())[name];
        boundedjson::Dismantle(*mMember); // the value of a name met again
        return true;
    }

    template <class Exception>
    bool parse_error(std::size_t, const std::string&, const Exception& error)
    {
        mErrored = true;
        if (mOptions.exceptions)
            throw error;
        return false;
    }

    // Empties the document, however far it was built, without allocating (boundedjson::Dismantle).
    void Dismantle() noexcept { boundedjson::Dismantle(mDocument); }

private:
    // Places a value: the document itself, the next element of the array open, or the member of
    // the object open named last.
    template <class Value>
    nlohmann::json* Place(Value&& value)
    {
        if (mOpen.empty()) {
            mDocument = nlohmann::json(std::forward<Value>(value));
            return &mDocument;
        }
        nlohmann::json& open = *mOpen.back();
        if (open.is_array())
            return &open.emplace_back(std::forward<Value>(value));
        *mMember = nlohmann::json(std::forward<Value>(value));
        return mMember;
    }

    template <class Value>
    bool Put(Value&& value)
    {
        Place(std::forward<Value>(value));
        return true;
    }

    bool Open(nlohmann::json::value_t kind)
    {
        mTooDeep = Level() >= mOptions.deepest;
        if (mTooDeep)
            return false;
        mOpen.push_back(Place(kind));
        return true;
    }

    bool Close()
    {
        mOpen.pop_back();
        return true;
    }

    nlohmann::json& mDocument;
    Options mOptions;
    std::vector<nlohmann::json*> mOpen; // the arrays and objects open, outermost first
    nlohmann::json* mMember = nullptr;  // the member of the object open named last
    bool mTooDeep = false;
    bool mErrored = false;
};

// Reads the input into `builder` (a Builder, or a class derived from one) with the JSON library's
// own parser, as the builder's options say. A text that cannot be read throws the library's error,
// and one that nests past the bound throws NestingTooDeep; where the options ask for no
// exceptions, both answer false. Whatever ends the reading short, a shortage of memory included,
// what was built of the document is taken apart without allocating (Dismantle) before the error
// passes on or false is answered: that is the one place where a half-built value is taken apart.
template <class Input, class SaxBuilder>
bool ParseWith(Input input, const Place& place, SaxBuilder& builder)
{
    const Options& options = builder.GetOptions();
    bool read = false;
    try {
        nlohmann::detail::parser<nlohmann::json, Input> parser(std::move(input), nullptr, true, options.comments);
        read = parser.sax_parse(&builder, options.strict) && !builder.is_errored();
        if (builder.TooDeep() && options.exceptions)
            throw NestingTooDeep(place, options.deepest);
    } catch (...) {
        builder.Dismantle();
        throw;
    }
    if (!read)
        builder.Dismantle();
    return read;
}

// Reads the text into `builder`, as ParseWith says.
template <class SaxBuilder>
bool ParseInto(std::string_view text, SaxBuilder& builder)
{
    Place place;
    return ParseWith(TextInput(text, place), place, builder);
}

// Reads from the buffer into `builder` until the value ends (`strict`: until the buffer ends), as
// ParseWith says.
template <class SaxBuilder>
bool ParseInto(std::streambuf& buffer, SaxBuilder& builder)
{
    Place place;
    return ParseWith(BufferInput(buffer, place), place, builder);
}

// The value the text holds, as nlohmann::json::parse reads it, within the bound: errors as
// ParseInto throws them, or, without exceptions, a discarded value (is_discarded()). The value is
// the caller's, destroyed as the library destroys it: one that may be large is better held by a
// Document.
inline nlohmann::json Parse(std::string_view text, const Options& options = {})
{
    nlohmann::json document;
    Builder builder(document, options);
    if (!ParseInto(text, builder))
        document = nlohmann::json::value_t::discarded;
    return document;
}

// A JSON value taken apart without allocating (Dismantle) when it is destroyed or replaced: a large
// value may be held while memory runs short. A document read from a text others wrote, within the
// bound, or a value the program built of what others wrote.
class Document {
public:
    // Null.
    Document() = default;
    // The value the text holds, as Parse reads it.
    explicit Document(std::string_view text, const Options& options = {})
    {
        Builder builder(mRoot, options);
        if (!ParseInto(text, builder))
            mRoot = nlohmann::json::value_t::discarded;
    }
    // The value, held from now on.
    static Document Holding(nlohmann::json value) noexcept { return Document(std::move(value), Held{}); }
    ~Document() { Dismantle(); }

    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;
    Document(Document&&) noexcept = default;
    Document& operator=(Document&& other) noexcept
    {
        if (this != &other) {
            Dismantle();
            mRoot = std::move(other.mRoot);
        }
        return *this;
    }

    const nlohmann::json& Root() const { return mRoot; }
    // The document to change where it stands; what is put in it is taken apart with it.
    nlohmann::json& Root() { return mRoot; }
    // The document moved out, for a holder that destroys it as the library does (a small text);
    // this one is left empty.
    nlohmann::json TakeRoot() noexcept { return std::move(mRoot); }

    // Empties the document without allocating (boundedjson::Dismantle).
    void Dismantle() noexcept { boundedjson::Dismantle(mRoot); }

private:
    struct Held {};
    Document(nlohmann::json value, Held) noexcept : mRoot(std::move(value)) {}

    nlohmann::json mRoot;
};

} // namespace boundedjson
