#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <istream>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>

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
    std::size_t bytes = 0;  // bytes read
    std::size_t lines = 0;  // line breaks read
    std::size_t column = 0; // bytes read since the last line break

    void Take(char byte)
    {
        ++bytes;
        ++column;
        if (byte == '\n') {
            ++lines;
            column = 0;
        }
    }
};

// An input iterator that reads through another and counts what it reads in a Place.
template <class Inner>
class CountingIterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = char;

    CountingIterator(Inner inner, Place* place) : mInner(std::move(inner)), mPlace(place) {}

    char operator*() const { return *mInner; }
    CountingIterator& operator++()
    {
        mPlace->Take(*mInner);
        ++mInner;
        return *this;
    }
    bool operator==(const CountingIterator& other) const { return mInner == other.mInner; }
    bool operator!=(const CountingIterator& other) const { return !(*this == other); }

private:
    Inner mInner;
    Place* mPlace;
};

// The JSON library's parse error for a text whose arrays and objects nest more than `deepest`
// levels, placed at the one that opens past it: "[json.exception.parse_error.101] parse error at
// line 1, column 513: arrays and objects nest more than 512 levels deep".
inline nlohmann::json::parse_error NestingTooDeep(const Place& place, int deepest)
{
    const nlohmann::detail::position_t position{place.bytes, place.column, place.lines};
    return nlohmann::json::parse_error::create(
        101, position, "arrays and objects nest more than " + std::to_string(deepest) + " levels deep", nullptr);
}

// Builds a document from the JSON library's parse events (nlohmann::json::sax_parse) as the
// library's own builder does, and stops the parse at the first array or object that would open
// more than `deepest` levels deep, without making it.
class Builder : public nlohmann::detail::json_sax_dom_parser<nlohmann::json> {
public:
    explicit Builder(nlohmann::json& document, const Options& options = {})
        : json_sax_dom_parser(document, options.exceptions)
        , mOptions(options)
    {
    }

    const Options& GetOptions() const { return mOptions; }
    // Whether the parse stopped at an array or object past the bound.
    bool TooDeep() const { return mTooDeep; }
    // The arrays and objects open.
    int Level() const { return mLevel; }

    bool start_object(std::size_t elements) { return Enter() && json_sax_dom_parser::start_object(elements); }
    bool start_array(std::size_t elements) { return Enter() && json_sax_dom_parser::start_array(elements); }
    bool end_object()
    {
        --mLevel;
        return json_sax_dom_parser::end_object();
    }
    bool end_array()
    {
        --mLevel;
        return json_sax_dom_parser::end_array();
    }

private:
    bool Enter()
    {
        mTooDeep = mLevel >= mOptions.deepest;
        mLevel += mTooDeep ? 0 : 1;
        return !mTooDeep;
    }

    Options mOptions;
    int mLevel = 0;
    bool mTooDeep = false;
};

// Reads the text from `first` to `last` into `builder` (a Builder, or a class derived from one), as
// its options say. A text that cannot be read throws the library's error, and one that nests past
// the bound throws NestingTooDeep; where the options ask for no exceptions, both answer false.
template <class Iterator, class SaxBuilder>
bool ParseInto(Iterator first, Iterator last, SaxBuilder& builder)
{
    const Options& options = builder.GetOptions();
    Place place;
    const bool read = nlohmann::json::sax_parse(CountingIterator<Iterator>(std::move(first), &place),
                                                CountingIterator<Iterator>(std::move(last), &place), &builder,
                                                nlohmann::json::input_format_t::json, options.strict,
                                                options.comments);
    if (builder.TooDeep() && options.exceptions)
        throw NestingTooDeep(place, options.deepest);
    return read && !builder.is_errored();
}

// The value the text holds, as nlohmann::json::parse reads it, within the bound: errors as
// ParseInto throws them, or, without exceptions, a discarded value (is_discarded()).
inline nlohmann::json Parse(std::string_view text, const Options& options = {})
{
    nlohmann::json document;
    Builder builder(document, options);
    if (!ParseInto(text.data(), text.data() + text.size(), builder))
        document = nlohmann::json::value_t::discarded;
    return document;
}

// The value read from the stream, through its buffer.
inline nlohmann::json Parse(std::istream& stream, const Options& options = {})
{
    nlohmann::json document;
    Builder builder(document, options);
    if (!ParseInto(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>(), builder))
        document = nlohmann::json::value_t::discarded;
    return document;
}

} // namespace boundedjson
