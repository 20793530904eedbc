// Splitting the comma-separated rows of the stored record lists.
#pragma once

#include <string>
#include <vector>

// Up to maxFields fields of a row split at commas; adjacent commas count as
// one separator and leading or trailing commas are ignored, so no field is
// empty. Fields after maxFields are dropped.
std::vector<std::string> SplitRowFields(const std::string& row, size_t maxFields);

int CountCommas(const std::string& row);

// An optional '-' and at least one decimal digit, nothing else: what "%d"
// writes.
bool IsDecimalInteger(const std::string& text);
