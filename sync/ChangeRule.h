// What the two sides of a linked pair held when a run last left them
// agreed, and the one rule that tells from it which side changed a record.
//
// Clocks and change marks cannot tell it: an edit saved while a run works
// falls beside the run's own writes, a custom field's write moves a record's
// time without a new EditSequence, a full scan or a lost list of changed
// records leaves no mark at all, and another store's run on the same company
// moves every record it writes. Values can: a side changed a record when the
// values it gives the other side differ from those it held at the last
// agreement, whoever wrote them and whenever. The conflict rule decides only
// when both sides changed; a pair without an agreement is a first link.
//
// Each side's values are kept as one hash per field, with the field's name
// (as a hash too), so that a write that carries only some fields moves the
// agreement of those alone, a mapping change keeps the agreement of every
// field still mapped, and the agreement costs a few bytes a field.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CFieldMapping;
class CFieldMappingList;
class CQBCustomer;
class CQBItem;
class CStoreRecord;

// A value's hash. kChangedValue stands for a value known to have changed,
// whatever it is now: no real value hashes to it.
typedef uint32_t ValueHash;
const ValueHash kChangedValue = 0;

// A side's values, one hash a field of its layout.
typedef std::vector<ValueHash> SideValues;

// The hash of a typed value (VALUE_TEXT, VALUE_DOUBLE, VALUE_INT); null is
// a value the record does not carry. Amounts count to the cent, which is
// all that crosses (both sides are sent "%.2f").
ValueHash HashValue(const void* value, int type);

// Whether a value holds nothing: absent, an empty text, or an amount or
// count of zero (QuickBooks gives no sign of an item without a price: it
// reads 0.00; a store product without a reorder point holds 0). A flag's 0
// is a value: flag names the field as a yes or no.
bool IsEmptyValue(const void* value, int type, bool flag = false);
// Whether a kept hash is that of an empty value (absent, "", no amount).
bool IsEmptyHash(ValueHash hash);
// Whether a mapping name is a yes or no ("active", "isactive", "taxable").
bool IsFlagField(const char* name);

// Whether two values of the two sides say the same: equal numbers, or texts
// equal without regard to case once the store's is cut to what QuickBooks
// keeps (qbWidth, 0: whole), as a first link finds records by name.
bool SameValue(const void* qbValue, int qbType, const void* storeValue, int storeType, size_t qbWidth);

// One field of a side: a mapping name, a QuickBooks custom field (by its
// DataExtName) or the item's tax code and the product's taxable flag, which
// every update carries whatever the mappings say.
struct LayoutField {
    enum Kind { MAPPED, CUSTOM, TAX };
    Kind kind;
    std::string name;
};

// The fields that the mappings of one kind carry on update: QuickBooks'
// fields whose values go to the store and the store's fields whose values go
// to QuickBooks. The quantity on hand is left out: stock follows its own
// rule (the item's "SyncIV-").
class CPairLayout {
public:
    CPairLayout() = default;
    // taxFields: items and products, whose tax code and taxable flag go
    // with every update.
    CPairLayout(CFieldMappingList& list, bool taxFields);

    const std::vector<LayoutField>& QBFields() const { return m_qb; }
    const std::vector<LayoutField>& StoreFields() const { return m_store; }
    // Changes with the fields. An agreement kept by position (before the
    // fields' names were kept with it) is read under this layout only when
    // it was kept under the same.
    uint32_t Signature() const { return m_signature; }
    // Each field's name as a hash, in the order of the fields.
    const std::vector<uint32_t>& QBNames() const { return m_qbNames; }
    const std::vector<uint32_t>& StoreNames() const { return m_storeNames; }
    // The position of a store field ("price"), or -1.
    int StoreIndex(const char* name) const;
    int QBIndex(const char* name) const;

private:
    std::vector<LayoutField> m_qb;
    std::vector<LayoutField> m_store;
    std::vector<uint32_t> m_qbNames;
    std::vector<uint32_t> m_storeNames;
    uint32_t m_signature = 0;
};

// The tax codes that mean taxable and not taxable, for an item's tax field.
struct TaxCodes {
    std::string taxable;
    std::string nonTaxable;
};

// What each side gives the other, as its records hold it now.
SideValues QBValuesOf(const CPairLayout& layout, CQBItem& item, const TaxCodes& codes);
SideValues QBValuesOf(const CPairLayout& layout, CQBCustomer& customer, const TaxCodes& codes);
SideValues StoreValuesOf(const CPairLayout& layout, CStoreRecord& record);

// The agreement of one linked pair, kept with the store's profile: what each
// side held after the run's writes of the pair. A run writes it before its
// first write of the pair, as what the writes will leave, together with
// what was agreed before; a run that learns every outcome needs nothing
// more. A pair whose writes got no answer (a lost reply, a killed run) is
// settled by the next run from both records.
struct CAgreement {
    uint64_t seq = 0;             // the order of writes of the profile
    std::string listID;           // the QuickBooks record of the pair
    // The fields its values are of (CPairLayout's names); empty in one kept
    // by position, which signature then tells the layout of.
    std::vector<uint32_t> qbNames;
    std::vector<uint32_t> storeNames;
    uint32_t signature = 0;
    SideValues qb;
    SideValues store;
    // While the writes are in flight: which sides they write, the agreement
    // before them (none at a first link) and the QuickBooks record's
    // EditSequence when the run read it.
    bool writesQB = false;
    bool writesStore = false;
    bool firstLink = false;
    SideValues prevQB;
    SideValues prevStore;
    std::string editSequence;
    // A write of the pair got no answer: settled from both records.
    bool unknown = false;
};

std::string EncodeAgreement(const CAgreement& agreement);
// The agreement with its values in the order of layout's fields. A field
// it was not kept for (mapped since) gets kChangedValue and is not known;
// a field no longer mapped is dropped. False when nothing of it can be read
// under the layout: one kept by position under other mappings.
bool FitAgreement(CAgreement& agreement, const CPairLayout& layout, std::vector<bool>* qbKnown,
                  std::vector<bool>* storeKnown);
// Whether a side's values differ from those agreed in a field known.
bool DiffersKnown(const SideValues& now, const SideValues& agreed, const std::vector<bool>& known);
// False for a text that is no agreement (a damaged value): none is kept.
bool DecodeAgreement(const std::string& text, CAgreement* agreement);

// Whether a side's values differ from those agreed. Values of a different
// count (a layout changed meanwhile) always do.
bool Differs(const SideValues& now, const SideValues& agreed);

// The sides that changed a pair since its agreement, as flags.
enum PairChange { CHANGED_QB = 1, CHANGED_STORE = 2 };

// After writes whose outcome is unknown, from both records as they are now:
// a side written took the writes where some value they changed holds what
// they left or a third value, an edit made since (QuickBooks: only with a
// new EditSequence, since a modification changes every value at once or
// none); a field found otherwise than they left is changed after them, the
// written side's one change. The side the writes came from counts as
// changed again unless they all took, so its change is carried once more.
// Returns false when nothing stands agreed: a first link whose writes did
// not all take is a first link again.
bool SettleAgreement(CAgreement& agreement, const SideValues& qbNow, const std::string& editSequenceNow,
                     const SideValues& storeNow);

// The conflict rule: which side's values a pair that changed on both sides
// takes. resolution 1: QuickBooks wins; any other value: the store.
inline bool QuickBooksWins(int resolution)
{
    return resolution == 1;
}
