/*
 * Turns typed order text into numbers: ParseOrderList splits at commas, ExpandOrderToken makes
 * each piece one number or an ascending range, and ReadOrderNumber reads each number, saturating
 * at the int range.
 */
#include "companion/OrderList.h"

#include <climits>
#include <cstring>

int ReadOrderNumber(const char* text, const char* end)
{
    const char* at = text;
    while (at < end && (*at == ' ' || *at == '\t'))
        ++at;
    bool negative = false;
    if (at < end && (*at == '+' || *at == '-')) {
        negative = *at == '-';
        ++at;
    }
    long long value = 0;
    while (at < end && *at >= '0' && *at <= '9') {
        // Digits past INT_MAX are skipped, so the long long cannot overflow: "99999999999"
        // saturates to INT_MAX.
        if (value <= INT_MAX)
            value = value * 10 + (*at - '0');
        ++at;
    }
    // "-2147483648" accumulates 2147483648, which negates to exactly INT_MIN.
    if (negative)
        value = -value;
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

bool ExpandOrderToken(const char* piece, const char* end, CIntList& list)
{
    // Only the first hyphen splits: "-5" is the range 0 to 5, and "3--5" reads last as -5, giving
    // nothing.
    const char* hyphen = piece < end ? static_cast<const char*>(std::memchr(piece, '-', static_cast<size_t>(end - piece)))
                                     : nullptr;
    if (hyphen == nullptr) {
        list.Add(new int(ReadOrderNumber(piece, end)));
        return true;
    }
    // Kept as long long so last - first + 1 cannot overflow for INT_MIN to INT_MAX.
    const long long first = ReadOrderNumber(piece, hyphen);
    const long long last = ReadOrderNumber(hyphen + 1, end);
    if (last < first)
        return true;
    // "1-10000" holds exactly 10000 numbers and passes; "1-10001" fails before anything is
    // appended.
    if (last - first + 1 > kMaxOrdersPerRange)
        return false;
    // A long long counter lets the loop end when last is INT_MAX.
    for (long long number = first; number <= last; ++number)
        list.Add(new int(static_cast<int>(number)));
    return true;
}

bool ParseOrderList(const char* text, CIntList& list, const char** wideRange, int* wideRangeLength)
{
    // Null text reads as empty: an empty list and true.
    const char* start = text != nullptr ? text : "";
    const char* end = start + std::strlen(start);
    for (;;) {
        const char* comma = static_cast<const char*>(std::memchr(start, ',', static_cast<size_t>(end - start)));
        const char* pieceEnd = comma != nullptr ? comma : end;
        // A piece is expanded when a comma follows it or it is not empty: "" adds nothing, "1,"
        // adds 1, ",2" adds 0 then 2.
        if (comma != nullptr || start < end) {
            if (!ExpandOrderToken(start, pieceEnd, list)) {
                // Numbers appended for earlier pieces stay in the list.
                if (wideRange != nullptr)
                    *wideRange = start;
                if (wideRangeLength != nullptr)
                    *wideRangeLength = static_cast<int>(pieceEnd - start);
                return false;
            }
        }
        if (comma == nullptr)
            return true;
        start = comma + 1;
    }
}
