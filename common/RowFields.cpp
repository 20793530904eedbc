/*
 * Splits stored record rows into non-empty comma-separated fields, counts their commas and checks
 * decimal integers; the three functions share no state.
 */
#include "common/RowFields.h"

#include <algorithm>

std::vector<std::string> SplitRowFields(const std::string& row, size_t maxFields)
{
    std::vector<std::string> fields;
    size_t start = 0;
    while (fields.size() < maxFields && start < row.size()) {
        size_t comma = row.find(',', start);
        if (comma == std::string::npos)
            comma = row.size();
        if (comma > start)
            fields.push_back(row.substr(start, comma - start));
        start = comma + 1;
    }
    return fields;
}

int CountCommas(const std::string& row)
{
    return static_cast<int>(std::count(row.begin(), row.end(), ','));
}

bool IsDecimalInteger(const std::string& text)
{
    // A lone "-" leaves i at the end and is rejected, like an empty text.
    size_t i = (!text.empty() && text[0] == '-') ? 1 : 0;
    if (i == text.size())
        return false;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
    }
    return true;
}
