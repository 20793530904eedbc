// The order numbers a user types into the Download Orders window: numbers
// and ranges ("1001,1005-1007") separated by commas.
#pragma once

#include "common/LinkedList.h"

// The most numbers one range may expand to: a typed "1-4000000000" would
// otherwise run for hours and exhaust memory.
const int kMaxOrdersPerRange = 10000;

// A number as the window reads it: optional leading blanks, an optional
// sign, then decimal digits up to the first other character; no digits
// read as 0. Saturates at the int range instead of overflowing.
int ReadOrderNumber(const char* text, const char* end);

// Appends the numbers of one piece (no commas) to the list: a piece with a
// '-' is a range first-last (ascending; nothing when last < first; an empty
// side reads as 0), any other piece one number. Returns false, appending
// nothing, when the range holds more than kMaxOrdersPerRange numbers.
bool ExpandOrderToken(const char* piece, const char* end, CIntList& list);

// Splits the text at commas and expands each piece in order (a trailing
// comma adds nothing; an empty piece elsewhere adds 0). Duplicates stay.
// Returns false when a range was too wide; *wideRange (when given) then
// holds that piece.
bool ParseOrderList(const char* text, CIntList& list, const char** wideRange = nullptr, int* wideRangeLength = nullptr);
