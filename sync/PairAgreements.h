// What both sides of each linked pair last agreed on, as one run keeps it
// with the store's profile: loaded once, written ahead of every write of a
// pair as what the write will leave, recorded again where the replies show
// otherwise, settled after writes whose outcome no run learned, and dropped
// with a pair's link. The passes ask it which sides changed a pair and tell
// it what their writes will leave; nothing else touches "Agreed Values".
//
// A write goes only after its agreement is kept: a registry that refuses it
// leaves the pair unwritten and the run stopped (Refused), so that no pair
// is ever written with a stale agreement behind it. A write whose outcome is
// unknown stays in flight, flagged in its own value, until a run reads both
// records and settles it; "Agreed Through" never stands for it.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "sync/ChangeRule.h"

class CFieldMappingList;
class CStoreProfile;
class CStoreRecord;

// The two kinds of QuickBooks record an add makes for a store record, and
// of linked pairs.
enum class AddKind { Customer, Item };

class CPairAgreements {
public:
    explicit CPairAgreements(CStoreProfile& profile) : m_profile(profile) {}
    CPairAgreements(const CPairAgreements&) = delete;
    CPairAgreements& operator=(const CPairAgreements&) = delete;

    // A run begins: no pair is first linked by it yet.
    void NewRun()
    {
        m_linkedThisRun.clear();
        m_deferred.clear();
    }

    // ---- what the passes ask ----

    // The agreement kept for a pair, or null: none kept, one kept for
    // another QuickBooks record or under other mappings, or one still in
    // flight. A pair without one is a first link.
    const CAgreement* Kept(AddKind kind, int storeId, const char* listID, const CPairLayout& layout);
    // The agreement kept for a pair under other mappings (a mapping added or
    // removed since), fitted to layout: the fields still mapped keep their
    // values (known), the fields mapped since have none. False: none kept
    // for that record, one in flight, or one that cannot be read under
    // layout (kept by position under other mappings).
    bool Partial(AddKind kind, int storeId, const char* listID, const CPairLayout& layout, CAgreement* fitted,
                 std::vector<bool>* qbKnown, std::vector<bool>* storeKnown);
    // A pair whose writes no run has settled yet: it waits for a run that
    // can read both records, and no pass judges it meanwhile.
    bool InFlight(AddKind kind, int storeId);
    // The pairs this run first linked: one left without an agreement (the
    // store kept values of its own) is a first link still when a later
    // pass meets it, not a pair linked before agreements were kept.
    bool LinkedThisRun(AddKind kind, int storeId) const;

    // Which sides changed a pair since its agreement (PairChange flags). A
    // store record not in hand (null) counts as unchanged: its change is
    // the store's pass's to find.
    static int Changed(const CAgreement& kept, const SideValues& qbNow, const SideValues* storeNow)
    {
        return (Differs(qbNow, kept.qb) ? CHANGED_QB : 0) |
               (storeNow != nullptr && Differs(*storeNow, kept.store) ? CHANGED_STORE : 0);
    }

    // ---- what the passes tell ----

    // One step's writes of a pair. Begin: what each side holds before them
    // (the store's kept values where it is not in hand) and the agreement
    // they start from (null: a first link). WillLeave: what they will
    // leave, kept before the first write goes out so that a reply that
    // never comes still finds it; false when the registry refused it, and
    // then nothing of the pair may be written. Left: what they left, as the
    // replies show. Deferred: a send the store's mark may have kept out,
    // made before the run read the store's record; the pair stays as agreed
    // before until the store's pass has read it (Met), or, when that pass
    // did not list it, the store had no edit to guard, and what the send
    // left is agreed at the pass's end (AgreeDeferred). tookAll: the reply
    // holds every value sent. Met with the record unmarked (a full scan
    // lists records the store did not change), such a send is agreed at
    // once, and the store's own change is what differs from it; a marked
    // record, or one that kept values of its own, is decided from the
    // agreement before, as the store's edit stands against the send. Failed: a write got
    // no answer or was refused; a run settles it from both records. A pair
    // begun and neither left nor failed when the next one begins (or the run
    // ends) counts as failed. Left, Deferred and AgreeNow are false when the
    // registry refused the agreement: the run stops.
    void Begin(AddKind kind, int storeId, const char* listID, const CPairLayout& layout, const CAgreement* kept,
               const SideValues& qbBefore, const SideValues& storeBefore, const char* editSequence);
    bool WillLeave(const SideValues& qb, const SideValues& store, bool writesQB, bool writesStore);
    bool Left(const SideValues& qb, const SideValues& store);
    bool Deferred(const SideValues& qb, const SideValues& store, bool tookAll);
    bool Met(AddKind kind, int storeId, bool marked);
    bool AgreeDeferred(AddKind kind);
    void Failed();
    // A pair both sides hold alike now (a record just made from the other
    // side's, or one nobody needs to write): agreed as it stands.
    bool AgreeNow(AddKind kind, int storeId, const char* listID, const CPairLayout& layout, const SideValues& qb,
                  const SideValues& store);
    // A pair without an agreement, sent from QuickBooks' side: agreed on
    // what the store's reply holds when the store took every value sent
    // (sent: StoreWillHold over unknown values); otherwise left for the
    // store's own pass to decide.
    bool AgreeOnReply(AddKind kind, int storeId, const CPairLayout& layout, const char* listID,
                      const SideValues& qbNow, const SideValues& sent, CStoreRecord& reply);
    // A pair whose link is gone: its agreement with it.
    bool Forget(AddKind kind, int storeId);
    // At the end of an operation: the agreements written so far have known
    // outcomes ("Agreed Through"), unless a write of them was refused.
    void Through();

    // ---- what a write will leave ----

    // Of the store's values: those before, with the ones the record sets
    // replaced.
    static SideValues StoreWillHold(const CPairLayout& layout, const SideValues& before, CStoreRecord& sent);
    // Of a store-to-QuickBooks update: the store's values now, except each
    // that goes to a QuickBooks custom field, which stays as kept agreed
    // until the run learns that its write took.
    static SideValues StoreAheadOfCustomWrites(CFieldMappingList& list, const CPairLayout& layout,
                                               const SideValues& storeNow, const CAgreement& kept);
    // What a send left, from the store's reply: a value set and held as
    // sent took; every other stays as before (the send left it out).
    // overwrote: the values went with the overwrite flag, which wins the
    // record: the pair is agreed on all the reply holds.
    static SideValues StoreHolds(const CPairLayout& layout, const SideValues& before, const SideValues& willHold,
                                 CStoreRecord& reply, bool overwrote = false);

    // ---- settling writes whose outcome is unknown ----

    struct Unsettled {
        AddKind kind;
        int storeId;
        CAgreement agreement;
    };
    // The pairs in flight, as loaded (and flagged so in the registry).
    std::vector<Unsettled> InFlightPairs();
    // A pair settled from both records (agreement as SettleAgreement left
    // it), or null: nothing stands agreed (a record gone, a first link
    // whose writes did not all take, other mappings).
    bool Settled(AddKind kind, int storeId, const CAgreement* agreement);

    // ---- a refused registry write ----

    bool Refused() const { return m_refusedStatus != 0; }
    // The value refused ("Agreed Values\Product 12") and the registry's
    // error code.
    const std::string& RefusedValue() const { return m_refusedValue; }
    int32_t RefusedStatus() const { return m_refusedStatus; }

private:
    struct PairInFlight {
        bool active = false;
        bool saved = false;
        std::string key;
        CAgreement agreement;
        // What was kept before the pair's writes began (none: a first link
        // or a legacy pair), to fall back on when the store kept its own.
        bool hadKept = false;
        CAgreement kept;
    };

    std::map<std::string, CAgreement>& Loaded();
    // The agreement of the pair under way, holding those values, settled.
    CAgreement PairLeaving(const SideValues& qb, const SideValues& store) const;
    bool Save(const std::string& key, const CAgreement* agreement);

    CStoreProfile& m_profile;
    PairInFlight m_pair;
    std::map<std::string, CAgreement> m_agreements;  // decoded, by key
    bool m_loaded = false;
    uint64_t m_nextSeq = 0;
    bool m_wrote = false;
    std::set<std::string> m_linkedThisRun;
    struct DeferredPair {
        CAgreement agreement;
        bool tookAll = false;
    };
    std::map<std::string, DeferredPair> m_deferred;
    std::string m_refusedValue;
    int32_t m_refusedStatus = 0;
};
