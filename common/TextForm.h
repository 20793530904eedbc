// The forms a store text takes on its way into QuickBooks and back: the
// program's store records keep a fixed number of characters, QuickBooks
// keeps fewer for many fields, the 8-bit code page reads what it lacks as
// '?', and names are compared without regard to case and numbered when
// taken ("%s %03d" after their first characters). A value that differs
// from the store's own text only in these ways says nothing new: writing it
// to the store would replace the store's text with a shortened one.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

struct TextLimits {
    size_t recordLength = 0;   // characters the program's store record keeps; 0: any
    size_t qbLength = 0;       // characters QuickBooks keeps; 0: any
    bool name = false;         // QuickBooks ignores case and numbers a name in use
    size_t numberedBase = 0;   // characters of a name in front of " 001"; 0: never numbered
};

// The numbers the program gives a name in use: " 001" to " 010".
const int kFirstNameNumber = 1;
const int kLastNameNumber = 10;

// name is "%s %03d" of base's first baseLength characters (without case),
// with a number the program gives (kFirstNameNumber to kLastNameNumber).
bool IsNumberedFormOf(const char* name, const char* base, size_t baseLength);

// Whether QuickBooks holds the plain name (the store's text as QuickBooks
// keeps it) for another record than the one being sent: only then did the
// program number the record's own name.
typedef std::function<bool(const std::string& plainName)> PlainNameHeld;

// Whether value is only the form that storeText, the store's own text as
// the program reads it (code page 1252, '?' for what it lacks), takes in a
// field with these limits: cut to the record's or to QuickBooks' width, in
// another case or numbered where it is a name, or the same text where the
// store's may be more than was read (it fills the record, or holds a '?').
// A value the same as a text that was read whole is no shortened form. A
// numbered name is one only where heldElsewhere says the plain name is
// another record's (without it, wherever the number fits).
bool IsShortenedFormOf(const char* value, const char* storeText, const TextLimits& limits,
                       const PlainNameHeld& heldElsewhere = nullptr);

// Whether value could be such a form by its width or as a name, which only
// the store's own text can tell. (A '?' may also stand for what the code
// page lacks, but only in a store that holds more than the code page.)
bool MayBeShortenedForm(const char* value, const TextLimits& limits);
