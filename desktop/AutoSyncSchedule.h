// When a store is due for its automatic synchronization: its interval has
// passed since the last successful run. Times are 64-bit seconds, so an
// interval of many days cannot overflow the sum.
#pragma once

#include <cstdint>
#include <string>

class CStoreProfile;

// Parses a "Last Synchronization" text as the program writes it,
// "%04d-%02d-%02dT%02d:%02d:%02d" and its UTC offset ("-05:00", never "Z"),
// or without one in local time as older copies wrote it, into seconds since
// 1970-01-01 00:00 UTC. False for anything else: other shapes, fields out of
// range (a 31st of April, an hour 24, an offset "+25:00") or a time the
// system cannot convert.
bool ParseSyncStamp(const std::string& text, int64_t* seconds);

// The store list's text of a "Last Synchronization": the local time now of
// the instant a stamp with its offset names, in the form older copies
// showed ("2026-11-01T01:50:00"); any other text as it stands.
std::string SyncStampForDisplay(const std::string& stamp);

// The interval in seconds for "AutoSync Type" (0 days, 1 hours, 2 minutes)
// and "AutoSync Interval"; false for another type.
bool AutoSyncIntervalSeconds(int type, int interval, int64_t* seconds);

struct AutoSyncDecision {
    bool due;
    // Why the rule could not be applied as written (an unknown type, a
    // stamp that is no time): the store is then due, and the text is what
    // its log should say. Empty otherwise.
    std::string problem;
};

// The due rule for a store with automatic synchronization enabled: due when
// never synchronized, when now >= last + interval, or when the stamp lies
// after now (the clock was put back since). A store whose type or
// stamp cannot be read is due too: running it is safe, while never running
// it would stop its synchronization silently for good.
AutoSyncDecision DecideAutoSync(int type, int interval, const std::string& lastSynchronization, int64_t now);

// Appends one line to a store's log file in the engine's line format
// ("[MM/DD/YYYY hh:mm:ss] text", local time). Nothing for an empty path or
// a file that cannot be opened.
void AppendStoreLog(const std::string& path, const std::string& text);

// Logs a problem of the due rule in the profile's log, once per store and
// problem text for the life of the program: the worker looks at every store
// each minute and would otherwise repeat the line every minute.
void LogAutoSyncProblemOnce(const CStoreProfile& profile, const std::string& problem);

// The log line of a store the worker skipped because another run of it was
// in progress.
extern const char kAutoSyncStoreBusyText[];

// The worker skips a busy store until its next look and says so in the
// store's log once per busy spell: NoteStoreBusy is true the first time a
// store is found busy since it last ran, NoteStoreFree ends the spell.
bool NoteStoreBusy(const std::string& storeKey);
void NoteStoreFree(const std::string& storeKey);
