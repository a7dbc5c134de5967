#include "RampText.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <system_error>

namespace qe::ramptext {
namespace {

constexpr std::string_view kInterpolation = R"({"interpolation":)";
constexpr std::string_view kKeys = R"(,"keys":[)";
constexpr std::string_view kType = R"(,"type":)";

// Room for a number as either writer below writes it: the library's float writer asks for 64.
constexpr size_t kNumberRoom = 64;
// The longest text of a key and the comma before the next: two numbers of at most 24 bytes
// ("-1.1754943508222875e-38" and the like) and four punctuation bytes.
constexpr size_t kLongestKey = 52;

void AppendInteger(std::string& text, int32_t value)
{
    char digits[kNumberRoom];
    char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    text.append(digits, end);
}

// A float as the JSON library writes the double it holds: the shortest digits that read back as
// that double, "null" for a value that is not finite.
void AppendNumber(std::string& text, float value)
{
    if (!std::isfinite(value)) {
        text += "null";
        return;
    }
    char digits[kNumberRoom];
    char* end = nlohmann::detail::to_chars(digits, digits + sizeof digits, static_cast<double>(value));
    text.append(digits, end);
}

// A cursor over a text read as written, each step false where the text departs from that form.
class Cursor {
public:
    explicit Cursor(std::string_view text) : mAt(text.data()), mEnd(text.data() + text.size()) {}

    bool Take(std::string_view literal)
    {
        if (static_cast<size_t>(mEnd - mAt) < literal.size() || std::string_view(mAt, literal.size()) != literal)
            return false;
        mAt += literal.size();
        return true;
    }

    bool Take(char byte)
    {
        if (mAt == mEnd || *mAt != byte)
            return false;
        ++mAt;
        return true;
    }

    bool AtEnd() const { return mAt == mEnd; }

    // A JSON integer that fits 32 bits ("-0" is 0, as the library reads it).
    bool Integer(int32_t& value)
    {
        const Number number = Scan();
        if (!number.valid || !number.whole)
            return false;
        const auto [end, error] = std::from_chars(number.begin, mAt, value);
        return error == std::errc() && end == mAt;
    }

    // A JSON number as the library reads it into a float: a whole number through the integer it
    // reads ("-0" is +0), any other through the double it reads. Finite values only.
    bool Float(float& value)
    {
        const Number number = Scan();
        if (!number.valid)
            return false;
        if (number.whole) { // one past 64 bits, which the library reads as a double, is left to it
            int64_t whole = 0;
            const auto [end, error] = std::from_chars(number.begin, mAt, whole);
            value = static_cast<float>(whole);
            return error == std::errc() && end == mAt;
        }
        double read = 0.0;
        const auto [end, error] = std::from_chars(number.begin, mAt, read);
        value = static_cast<float>(read);
        return error == std::errc() && end == mAt && std::isfinite(value);
    }

private:
    struct Number {
        const char* begin;
        bool valid;
        bool whole; // no fraction and no exponent
    };

    bool IsDigit() const { return mAt != mEnd && *mAt >= '0' && *mAt <= '9'; }

    size_t TakeDigits()
    {
        const char* begin = mAt;
        while (IsDigit())
            ++mAt;
        return static_cast<size_t>(mAt - begin);
    }

    // Passes over one number of JSON's grammar: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
    Number Scan()
    {
        Number number{mAt, false, true};
        Take('-');
        if (!IsDigit())
            return number;
        const bool leadingZero = *mAt == '0';
        if (TakeDigits() > 1 && leadingZero)
            return number;
        if (Take('.')) {
            number.whole = false;
            if (TakeDigits() == 0)
                return number;
        }
        if (Take('e') || Take('E')) {
            number.whole = false;
            if (!Take('+'))
                Take('-');
            if (TakeDigits() == 0)
                return number;
        }
        number.valid = true;
        return number;
    }

    const char* mAt;
    const char* mEnd;
};

bool ReadKeys(Cursor& cursor, std::map<float, float>& keys)
{
    if (cursor.Take(']'))
        return true;
    do {
        float position = 0.0f;
        float value = 0.0f;
        if (!cursor.Take('[') || !cursor.Float(position) || !cursor.Take(',') || !cursor.Float(value) ||
            !cursor.Take(']'))
            return false;
        keys.emplace(position, value); // the first of equal positions stays, as the library's reading keeps it
    } while (cursor.Take(','));
    return cursor.Take(']');
}

} // namespace

std::string Write(int32_t type, int32_t interpolation, const std::map<float, float>& keys)
{
    std::string text;
    text.reserve(kInterpolation.size() + kKeys.size() + kType.size() + 2 * kNumberRoom +
                 keys.size() * kLongestKey);
    text += kInterpolation;
    AppendInteger(text, interpolation);
    text += kKeys;
    bool first = true;
    for (const auto& [position, value] : keys) {
        if (!first)
            text += ',';
        first = false;
        text += '[';
        AppendNumber(text, position);
        text += ',';
        AppendNumber(text, value);
        text += ']';
    }
    text += ']';
    text += kType;
    AppendInteger(text, type);
    text += '}';
    return text;
}

bool ReadAsWritten(std::string_view text, Fields& fields)
{
    Cursor cursor(text);
    return cursor.Take(kInterpolation) && cursor.Integer(fields.interpolation) && cursor.Take(kKeys) &&
           ReadKeys(cursor, fields.keys) && cursor.Take(kType) && cursor.Integer(fields.type) &&
           cursor.Take('}') && cursor.AtEnd();
}

} // namespace qe::ramptext
