// The small read and write functions of every settings class, over the
// registry primitives of RegistryApi.h. Conventions of the stored settings:
// numbers, flags and codes are REG_DWORD (read as signed 32-bit integers),
// texts REG_SZ with their NUL, integer lists REG_SZ of decimal numbers joined
// by commas, money and version numbers REG_DWORD of the amount times 100, and
// lists of records subkeys whose REG_SZ values are named "000", "001", ...
// A value that is missing or cannot be read leaves its member unchanged.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/LinkedList.h"
#include "common/RegistryApi.h"

// The program key under HKEY_CURRENT_USER, and the machine-wide key of
// earlier releases under HKEY_LOCAL_MACHINE.
extern const char kProgramKeyPath[];
extern const char kLegacyKeyPath[];

// A REG_SZ or REG_EXPAND_SZ value of any length, up to its first NUL or the
// end of its data, whichever comes first. Missing, of another type, or
// unreadable: value is left unchanged and the status says why.
int32_t ReadRegString(RegKey key, const char* name, std::string& value);
// A REG_DWORD of exactly four bytes; anything else leaves value unchanged.
int32_t ReadRegDword(RegKey key, const char* name, int& value);
int32_t WriteRegDword(RegKey key, const char* name, int value);
int32_t WriteRegString(RegKey key, const char* name, const std::string& value);

// A secret text (the store password). Written protected for the current
// user (SecretProtection.h) as a REG_BINARY value; the type tells it from
// the REG_SZ in clear that earlier versions wrote, which is still read as
// it is (the next save protects it). A blob that cannot be unprotected (made
// by another user or on another machine) leaves value unchanged, gives
// kRegInvalidData and, when unreadable is given, is handed back there as
// stored (else unreadable is emptied), so that a save can keep it. When
// protection itself fails the text is written in clear as before, so a
// save never loses it.
int32_t ReadRegSecret(RegKey key, const char* name, std::string& value, std::string* unreadable = nullptr);
int32_t WriteRegSecret(RegKey key, const char* name, const std::string& value);
// Writes back a blob that ReadRegSecret could not unprotect, as it was.
int32_t WriteRegUnreadableSecret(RegKey key, const char* name, const std::string& blob);

// Empties the list (deleting its integers), then appends one integer per
// comma-separated field of the text ("5,,7" gives 5 and 7; a field that is
// not a number gives 0). A missing or unreadable value leaves it empty.
int32_t ReadRegIntList(RegKey key, const char* name, CIntKeyedList& list);
// "5,7"; an empty list is the empty text.
int32_t WriteRegIntList(RegKey key, const char* name, CIntKeyedList& list);

// The C library's decimal conversion (leading blanks, a sign, digits; no
// digits gives 0), held to the range of int instead of overflowing.
int DecimalValue(const char* text);

// Money and version numbers as stored: the amount times 100, rounded to the
// nearest integer and held to the range of a signed 32-bit value.
int32_t ToHundredths(double amount);

// One row of a record list: the value's name and its text.
struct RegRow {
    std::string name;
    std::string text;
};

// Every readable text value of a list key, in the numeric order of the
// value names ("000", "001", ...; other names after them in the order the
// registry gives). A value that cannot be read (not a text, or changed
// while it was read) is skipped.
int32_t ReadRegRows(RegKey key, std::vector<RegRow>& rows);

// Writes the rows as "000", "001", ... over the rows already there, then
// deletes every other value and subkey of the key, so the key never goes
// missing while another reader looks at it. When a row cannot be written
// nothing is deleted and the failing status is returned.
int32_t WriteRegRows(RegKey key, const std::vector<std::string>& rows);

// Deletes every value and subkey of the key whose name is not among those
// kept (names compared without regard to case); returns the first failure.
int32_t DeleteRegEntriesExcept(RegKey key, const std::vector<std::string>& keepValues,
                               const std::vector<std::string>& keepSubkeys);

// The name of the subkey at index, whatever its length.
int32_t ReadRegSubkeyName(RegKey key, uint32_t index, std::string& name);

// Moves every value and subkey of the source key into the target key: a
// value the target already has wins and the source's is dropped; anything
// else is copied with its own type and deleted from the source only once
// it was written. A subkey is deleted only when it was moved whole.
// Returns kRegOk when the source was emptied, otherwise the first failure.
int32_t MoveRegistryTree(RegKey sourceRoot, const char* sourcePath, RegKey targetRoot, const char* targetPath);

// Moves the legacy machine-wide key into the user's program key and deletes
// it when nothing was left behind; returns the deletion's status, or the
// move's when it did not complete.
int32_t MoveLegacySettingsKey();
