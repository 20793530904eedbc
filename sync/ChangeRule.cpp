/*
 * Turns each side's mapped field values into 32-bit hashes, and keeps and settles the agreements
 * built from them. A CPairLayout, built from a mapping list, fixes which QuickBooks and store
 * fields take part and in what order. QBValuesOf and StoreValuesOf hash a record's fields in that
 * order. EncodeAgreement and DecodeAgreement turn an agreement into comma-separated text, with
 * each value list in Base64. FitAgreement must run before SettleAgreement, Differs or
 * DiffersKnown, because it lines the stored hashes up with the current layout's positions by
 * field-name hash.
 */
#include "sync/ChangeRule.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/Base64.h"
#include "common/FieldMapping.h"
#include "common/TextCompare.h"
#include "common/Value.h"
#include "quickbooks/QBCustomer.h"
#include "quickbooks/QBItem.h"
#include "store/StoreRecord.h"

namespace {

// XORs each byte in, then multiplies (32-bit FNV-1a). Passing an earlier result as hash continues
// that hash over further text, which is how the layout signature chains its fields.
uint32_t Fnv(const char* data, size_t length, uint32_t hash = 2166136261u)
{
    for (size_t i = 0; i < length; ++i) {
        // The cast to unsigned char keeps bytes above 0x7F from sign-extending, so the hash does
        // not depend on whether char is signed.
        hash ^= static_cast<unsigned char>(data[i]);
        hash *= 16777619u;
    }
    return hash;
}

uint32_t Fnv(const std::string& text, uint32_t hash = 2166136261u)
{
    return Fnv(text.data(), text.size(), hash);
}

// An amount as it crosses: to the cent, without a negative zero.
std::string Cents(double amount)
{
    char text[64];
    // Rounds to two decimals. A tiny negative such as -0.004 prints as "-0.00" and becomes "0.00",
    // so it hashes and compares the same as zero.
    std::snprintf(text, sizeof text, "%.2f", amount);
    if (std::strcmp(text, "-0.00") == 0)
        return "0.00";
    return text;
}

std::string Lower(const char* text)
{
    // A null text gives an empty string. Only ASCII letters are lowered.
    std::string lower(text ? text : "");
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

void AddField(std::vector<LayoutField>& fields, LayoutField::Kind kind, const std::string& name)
{
    // A field with the same kind and a case-insensitively equal name is kept only once, so a field
    // mapped twice still gets one position.
    for (const LayoutField& field : fields) {
        if (field.kind == kind && TextEqualsNoCase(field.name.c_str(), name.c_str()))
            return;
    }
    fields.push_back({kind, name});
}

int IndexOf(const std::vector<LayoutField>& fields, const char* name)
{
    // Returns the first case-insensitive name match whatever its kind, or -1 when there is none.
    for (size_t i = 0; i < fields.size(); ++i) {
        if (TextEqualsNoCase(fields[i].name.c_str(), name))
            return static_cast<int>(i);
    }
    return -1;
}

// The hashes as one Base64 text, four bytes a value, least significant first.
std::string EncodeValues(const SideValues& values)
{
    // An empty list gives empty text, which DecodeValues reads back as an empty list.
    if (values.empty())
        return std::string();
    std::vector<unsigned char> bytes;
    bytes.reserve(values.size() * 4);
    for (ValueHash value : values) {
        // Writes each hash least significant byte first, for example 0x01020304 as 04 03 02 01.
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(static_cast<unsigned char>(value >> shift));
    }
    // Sized for padded Base64. Three hashes are 12 bytes and need 16 characters; the text is then
    // cut to the length the encoder returns.
    std::string text(((bytes.size() + 2) / 3) * 4, '\0');
    const int length = Base64Encode(bytes.data(), &text[0], static_cast<int>(bytes.size()));
    text.resize(static_cast<size_t>(length));
    return text;
}

bool DecodeValues(const std::string& text, SideValues* values)
{
    values->clear();
    if (text.empty())
        return true;
    // Only padded Base64 is accepted, so the length must be a multiple of four.
    if (text.size() % 4 != 0)
        return false;
    // An upper bound on the decoded size: 16 characters give at most 12 bytes.
    std::vector<unsigned char> bytes(text.size() / 4 * 3);
    const int count = Base64Decode(text.c_str(), bytes.data(), static_cast<int>(text.size()),
                                   static_cast<int>(bytes.size()));
    // A byte count that is not a multiple of four would leave a partial hash, so the whole list is
    // refused.
    if (count < 0 || count % 4 != 0)
        return false;
    for (int at = 0; at < count; at += 4) {
        ValueHash value = 0;
        // Rebuilds the value from the last byte down, undoing the encoder's
        // least-significant-first order.
        for (int i = 3; i >= 0; --i)
            value = (value << 8) | bytes[static_cast<size_t>(at + i)];
        values->push_back(value);
    }
    return true;
}

std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(separator, start);
        // Empty parts are kept, so "a,,b" gives three parts and empty text gives one empty part.
        // Field counts therefore stay fixed.
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return parts;
        start = end + 1;
    }
}

// The text of a value for comparisons across the sides.
std::string ValueText(const void* value, int type)
{
    char text[4096];
    if (type == VALUE_TEXT)
        return static_cast<const char*>(value);
    // Doubles compare as their cent text, so 1.004 and 1.00 read the same.
    if (type == VALUE_DOUBLE)
        return Cents(*static_cast<const double*>(value));
    ValueToBuffer(value, type, text, sizeof text);
    return text;
}

bool IsNumber(int type)
{
    return type == VALUE_DOUBLE || type == VALUE_INT;
}

double NumberOf(const void* value, int type)
{
    // An int is widened to double so that both numeric types compare by the same half-cent rule.
    return type == VALUE_DOUBLE ? *static_cast<const double*>(value) : *static_cast<const int*>(value);
}

template <class Record>
SideValues QBValues(const CPairLayout& layout, Record& record, const TaxCodes* codes)
{
    SideValues values;
    values.reserve(layout.QBFields().size());
    // One hash for each QuickBooks layout field, in layout order, so that position i always
    // matches QBNames()[i].
    for (const LayoutField& field : layout.QBFields()) {
        int type = 0;
        const void* value = nullptr;
        int taxable = 0;
        switch (field.kind) {
        case LayoutField::MAPPED:
            value = record.GetField(field.name.c_str(), &type);
            break;
        case LayoutField::CUSTOM:
            // A custom field the record does not carry leaves value null and hashes as absent.
            if (const CQBDataExt* custom = record.FindDataExt(field.name.c_str())) {
                value = custom->m_dataExtValue;
                type = VALUE_TEXT;
            }
            break;
        case LayoutField::TAX:
            // The sales tax code's ListID becomes 0 or 1 against the profile's two codes. Any
            // other code leaves value null and hashes as absent. Customers pass no codes, so their
            // TAX fields always hash as absent.
            if (codes != nullptr) {
                const char* code = record.m_salesTaxCodeRef.Get().m_listID;
                if (TextEqualsNoCase(code, codes->nonTaxable.c_str())) {
                    value = &taxable;
                } else if (TextEqualsNoCase(code, codes->taxable.c_str())) {
                    taxable = 1;
                    value = &taxable;
                }
                type = VALUE_INT;
            }
            break;
        }
        values.push_back(HashValue(value, type));
    }
    return values;
}

}  // namespace

ValueHash HashValue(const void* value, int type)
{
    std::string text;
    // The leading letter keeps types apart, so text "5.00" and the number 5 hash differently. Ints
    // and doubles share "N", so int 5 and double 5.0 both hash "N5.00".
    if (value == nullptr) {
        text = "A";
    } else if (type == VALUE_TEXT) {
        text = "T";
        text += static_cast<const char*>(value);
    } else if (type == VALUE_DOUBLE) {
        text = "N" + Cents(*static_cast<const double*>(value));
    } else if (type == VALUE_INT) {
        text = "N" + Cents(*static_cast<const int*>(value));
    } else {
        // A type other than text, double or int hashes like a missing value.
        text = "A";
    }
    const ValueHash hash = Fnv(text);
    // A real hash that happens to equal kChangedValue is moved to 1. This keeps the marker from
    // ever standing for an actual value.
    return hash == kChangedValue ? 1 : hash;
}

bool IsEmptyValue(const void* value, int type, bool flag)
{
    // Null, empty text and amounts under half a cent are all empty. An int zero counts as empty
    // only when it is not a flag, where 0 means a real false.
    if (value == nullptr)
        return true;
    if (type == VALUE_TEXT)
        return static_cast<const char*>(value)[0] == '\0';
    if (type == VALUE_DOUBLE)
        return std::fabs(*static_cast<const double*>(value)) < 0.005;
    if (type == VALUE_INT)
        return !flag && *static_cast<const int*>(value) == 0;
    return false;
}

bool IsEmptyHash(ValueHash hash)
{
    // The hashes are computed once. An int zero also hashes as "N0.00", so it matches the zero
    // amount here, flags included.
    static const double zero = 0.0;
    static const ValueHash absent = HashValue(nullptr, 0);
    static const ValueHash text = HashValue("", VALUE_TEXT);
    static const ValueHash amount = HashValue(&zero, VALUE_DOUBLE);
    return hash == absent || hash == text || hash == amount;
}

bool IsFlagField(const char* name)
{
    // The names are matched case-insensitively.
    static const char* const kFlags[] = {"active", "isactive", "taxable", "inventory_active", "istaxable"};
    for (const char* flag : kFlags) {
        if (TextEqualsNoCase(name, flag))
            return true;
    }
    return false;
}

bool SameValue(const void* qbValue, int qbType, const void* storeValue, int storeType, size_t qbWidth)
{
    // A missing value equals only another missing value.
    if (qbValue == nullptr || storeValue == nullptr)
        return qbValue == storeValue;
    if (IsNumber(qbType) && IsNumber(storeType))
        return std::fabs(NumberOf(qbValue, qbType) - NumberOf(storeValue, storeType)) < 0.005;
    std::string store = ValueText(storeValue, storeType);
    // The store text is cut to the QuickBooks width before a case-insensitive comparison, so a
    // long store value matches its own truncated copy.
    if (qbWidth != 0 && store.size() > qbWidth)
        store.resize(qbWidth);
    return TextEqualsNoCase(ValueText(qbValue, qbType).c_str(), store.c_str());
}

CPairLayout::CPairLayout(CFieldMappingList& list, bool taxFields)
{
    for (CFieldMapping* mapping = list.GetFirst(); mapping != nullptr; mapping = list.GetNext()) {
        // Only mappings flagged MAP_ON_UPDATE add fields to the layout.
        if (!(mapping->m_flags & MAP_ON_UPDATE))
            continue;
        if (mapping->m_flags & MAP_QB_TO_STORE) {
            // QuickBooks custom fields go under their QuickBooks name. Quantity on hand, and the
            // store's inventory_stock below, never join a layout.
            if (mapping->m_flags & MAP_QB_CUSTOM)
                AddField(m_qb, LayoutField::CUSTOM, mapping->GetQBName());
            else if (!TextEqualsNoCase(mapping->GetQBField(), "quantityonhand"))
                AddField(m_qb, LayoutField::MAPPED, Lower(mapping->GetQBField()));
        }
        if ((mapping->m_flags & MAP_STORE_TO_QB) && !TextEqualsNoCase(mapping->GetStoreField(), "inventory_stock"))
            AddField(m_store, LayoutField::MAPPED, mapping->GetStoreField());
    }
    // For items, the tax pair is added after every mapped field.
    if (taxFields) {
        AddField(m_qb, LayoutField::TAX, "salestaxcoderef");
        AddField(m_store, LayoutField::MAPPED, "taxable");
    }
    // The signature chains the kind and lowercase name of each QuickBooks field, then "S", then
    // each store name, so adding, dropping or reordering a field changes it. Each per-field name
    // hash is computed alone, so it stays the same under reordering.
    uint32_t signature = Fnv(std::string("Q"));
    for (const LayoutField& field : m_qb) {
        signature = Fnv(std::to_string(field.kind) + Lower(field.name.c_str()) + ";", signature);
        m_qbNames.push_back(Fnv(std::to_string(field.kind) + Lower(field.name.c_str())));
    }
    signature = Fnv(std::string("S"), signature);
    for (const LayoutField& field : m_store) {
        signature = Fnv(Lower(field.name.c_str()) + ";", signature);
        m_storeNames.push_back(Fnv("S" + Lower(field.name.c_str())));
    }
    m_signature = signature;
}

int CPairLayout::StoreIndex(const char* name) const
{
    return IndexOf(m_store, name);
}

int CPairLayout::QBIndex(const char* name) const
{
    return IndexOf(m_qb, name);
}

SideValues QBValuesOf(const CPairLayout& layout, CQBItem& item, const TaxCodes& codes)
{
    return QBValues(layout, item, &codes);
}

SideValues QBValuesOf(const CPairLayout& layout, CQBCustomer& customer, const TaxCodes&)
{
    return QBValues(layout, customer, nullptr);
}

SideValues StoreValuesOf(const CPairLayout& layout, CStoreRecord& record)
{
    SideValues values;
    values.reserve(layout.StoreFields().size());
    for (const LayoutField& field : layout.StoreFields()) {
        int type = 0;
        const void* value = record.GetField(field.name.c_str(), &type);
        values.push_back(HashValue(value, type));
    }
    return values;
}

// Version 2 keeps each side's field names ahead of the values:
// "2,seq,ListID,flags,EditSequence,qbNames,storeNames,qb,store,prevQB,
// prevStore". Version 1 kept the values by position under a layout
// signature: "1,seq,ListID,signature,flags,EditSequence,qb,store,prevQB,
// prevStore".
std::string EncodeAgreement(const CAgreement& agreement)
{
    // Four flag bits: 1 writes QB, 2 writes store, 4 first link, 8 unknown.
    const int flags = (agreement.writesQB ? 1 : 0) | (agreement.writesStore ? 2 : 0) |
                      (agreement.firstLink ? 4 : 0) | (agreement.unknown ? 8 : 0);
    char head[96];
    // An agreement carrying names is written as version 2; one without names is written as version
    // 1 with its signature.
    const bool named = !agreement.qbNames.empty() || !agreement.storeNames.empty();
    std::snprintf(head, sizeof head, "%d,%llu,", named ? 2 : 1, static_cast<unsigned long long>(agreement.seq));
    std::string text = head;
    text += agreement.listID;
    if (named) {
        std::snprintf(head, sizeof head, ",%d,", flags);
        text += head;
        text += agreement.editSequence + "," + EncodeValues(agreement.qbNames) + "," +
                EncodeValues(agreement.storeNames) + ",";
    } else {
        std::snprintf(head, sizeof head, ",%lu,%d,", static_cast<unsigned long>(agreement.signature), flags);
        text += head;
        text += agreement.editSequence + ",";
    }
    text += EncodeValues(agreement.qb) + "," + EncodeValues(agreement.store) + "," + EncodeValues(agreement.prevQB) +
            "," + EncodeValues(agreement.prevStore);
    return text;
}

bool DecodeAgreement(const std::string& text, CAgreement* agreement)
{
    const std::vector<std::string> parts = Split(text, ',');
    // Version 2 has exactly 11 parts and version 1 has 10, including the empty parts that Split
    // keeps.
    const bool named = parts.size() == 11 && parts[0] == "2";
    if (!named && (parts.size() != 10 || parts[0] != "1"))
        return false;
    // A record without a ListID is refused.
    if (parts[2].empty())
        return false;
    CAgreement read;
    char* end = nullptr;
    read.seq = std::strtoull(parts[1].c_str(), &end, 10);
    // The sequence number must be the whole part, made of digits only.
    if (end == parts[1].c_str() || *end != '\0')
        return false;
    read.listID = parts[2];
    size_t at = 3;
    if (!named) {
        read.signature = static_cast<uint32_t>(std::strtoul(parts[at].c_str(), &end, 10));
        if (end == parts[at].c_str() || *end != '\0')
            return false;
        ++at;
    }
    const int flags = std::atoi(parts[at++].c_str());
    read.writesQB = (flags & 1) != 0;
    read.writesStore = (flags & 2) != 0;
    read.firstLink = (flags & 4) != 0;
    read.unknown = (flags & 8) != 0;
    read.editSequence = parts[at++];
    if (named) {
        if (!DecodeValues(parts[at], &read.qbNames) || !DecodeValues(parts[at + 1], &read.storeNames))
            return false;
        at += 2;
    }
    // Any list that fails to decode refuses the whole record, and the caller's agreement is left
    // untouched.
    if (!DecodeValues(parts[at], &read.qb) || !DecodeValues(parts[at + 1], &read.store) ||
        !DecodeValues(parts[at + 2], &read.prevQB) || !DecodeValues(parts[at + 3], &read.prevStore))
        return false;
    // Names and values go in pairs: a value without its name is damage.
    if (named && (read.qb.size() != read.qbNames.size() || read.store.size() != read.storeNames.size() ||
                  (!read.prevQB.empty() && read.prevQB.size() != read.qbNames.size()) ||
                  (!read.prevStore.empty() && read.prevStore.size() != read.storeNames.size())))
        return false;
    *agreement = read;
    return true;
}

namespace {

// One side's values, kept under names, in the order of wanted.
SideValues Refit(const SideValues& values, const std::vector<uint32_t>& names, const std::vector<uint32_t>& wanted,
                 std::vector<bool>* known)
{
    // Fields with no matching name stay kChangedValue, which Differs and DiffersKnown always treat
    // as changed.
    SideValues fitted(wanted.size(), kChangedValue);
    if (known != nullptr)
        known->assign(wanted.size(), false);
    // Values that do not match their names stay empty when they were empty, such as a cleared prev
    // list; otherwise every field becomes unknown.
    if (values.size() != names.size())
        return values.empty() ? SideValues() : fitted;
    for (size_t i = 0; i < wanted.size(); ++i) {
        for (size_t j = 0; j < names.size(); ++j) {
            if (names[j] != wanted[i])
                continue;
            fitted[i] = values[j];
            if (known != nullptr)
                (*known)[i] = true;
            break;
        }
    }
    return fitted;
}

}  // namespace

bool FitAgreement(CAgreement& agreement, const CPairLayout& layout, std::vector<bool>* qbKnown,
                  std::vector<bool>* storeKnown)
{
    // A version 1 record is usable only under the very layout it was saved with. It then takes
    // that layout's names, because its positions already match.
    if (agreement.qbNames.empty() && agreement.storeNames.empty()) {
        if (agreement.signature != layout.Signature())
            return false;
        // Kept by position under this very layout: every field is known.
        agreement.qbNames = layout.QBNames();
        agreement.storeNames = layout.StoreNames();
    }
    if (qbKnown != nullptr)
        qbKnown->assign(layout.QBNames().size(), true);
    if (storeKnown != nullptr)
        storeKnown->assign(layout.StoreNames().size(), true);
    // The prev values are refit before the names are replaced, since both refits need the old
    // names.
    if (agreement.qbNames != layout.QBNames()) {
        agreement.prevQB = Refit(agreement.prevQB, agreement.qbNames, layout.QBNames(), nullptr);
        agreement.qb = Refit(agreement.qb, agreement.qbNames, layout.QBNames(), qbKnown);
        agreement.qbNames = layout.QBNames();
    }
    if (agreement.storeNames != layout.StoreNames()) {
        agreement.prevStore = Refit(agreement.prevStore, agreement.storeNames, layout.StoreNames(), nullptr);
        agreement.store = Refit(agreement.store, agreement.storeNames, layout.StoreNames(), storeKnown);
        agreement.storeNames = layout.StoreNames();
    }
    agreement.signature = layout.Signature();
    return true;
}

bool DiffersKnown(const SideValues& now, const SideValues& agreed, const std::vector<bool>& known)
{
    // Only positions marked known are compared, over the common length of the three lists.
    for (size_t i = 0; i < now.size() && i < agreed.size() && i < known.size(); ++i) {
        if (known[i] && (agreed[i] == kChangedValue || now[i] != agreed[i]))
            return true;
    }
    return false;
}

bool Differs(const SideValues& now, const SideValues& agreed)
{
    // A length mismatch differs, and so does any position holding kChangedValue.
    if (now.size() != agreed.size())
        return true;
    for (size_t i = 0; i < now.size(); ++i) {
        if (agreed[i] == kChangedValue || now[i] != agreed[i])
            return true;
    }
    return false;
}

namespace {

// Whether the writes of one side took: some value they changed holds what
// they left (a write that changed no value took trivially), or holds
// neither that nor what it held before. A third value is an edit made
// after the writes took: a write that never arrived leaves the values it
// would have changed as they were, and nobody edits a value back to what a
// write he never saw would have left. Only values all found as before leave
// it open whether the writes took.
bool Took(const SideValues& now, const SideValues& next, const SideValues& before)
{
    // For example, before [a,b], next [a,c] and now [a,d]: position 1 changed and now holds
    // neither b nor... (continued below)
    if (now.size() != next.size() || before.size() != next.size())
        return false;
    bool changedAny = false;
    for (size_t i = 0; i < next.size(); ++i) {
        if (next[i] == before[i])
            continue;
        changedAny = true;
        if (now[i] != before[i])
            return true;
    }
    return !changedAny;
}

// A side whose writes took: what they left, and a change for every value
// found otherwise since.
SideValues AfterTook(const SideValues& now, const SideValues& next)
{
    // For example, next [a,c] and now [a,d] give [a, changed]. A now of a different length marks
    // every position changed.
    SideValues agreed(next.size());
    for (size_t i = 0; i < next.size(); ++i)
        agreed[i] = now.size() == next.size() && now[i] == next[i] ? next[i] : kChangedValue;
    return agreed;
}

}  // namespace

bool SettleAgreement(CAgreement& agreement, const SideValues& qbNow, const std::string& editSequenceNow,
                     const SideValues& storeNow)
{
    // A side that sent no writes counts as taken.
    bool tookQB = true;
    if (agreement.writesQB) {
        // A modification that QuickBooks performed gave the record a new
        // EditSequence; the same one says nothing happened there since.
        tookQB = editSequenceNow != agreement.editSequence && Took(qbNow, agreement.qb, agreement.prevQB);
    }
    const bool tookStore = !agreement.writesStore || Took(storeNow, agreement.store, agreement.prevStore);
    const bool all = tookQB && tookStore;
    // A first link settles only when both sides' writes took; returning false lets the caller drop
    // the link.
    if (agreement.firstLink && !all)
        return false;
    // A side that wrote keeps what its writes left if they took, or its previous values if not. A
    // side that did not write takes the agreed values only when everything took.
    SideValues qb = agreement.writesQB ? (tookQB ? AfterTook(qbNow, agreement.qb) : agreement.prevQB)
                                       : (all ? agreement.qb : agreement.prevQB);
    SideValues store = agreement.writesStore ? (tookStore ? AfterTook(storeNow, agreement.store) : agreement.prevStore)
                                             : (all ? agreement.store : agreement.prevStore);
    agreement.qb.swap(qb);
    agreement.store.swap(store);
    // Clears the in-flight marks and before-values, leaving a plain settled agreement.
    agreement.writesQB = agreement.writesStore = agreement.firstLink = agreement.unknown = false;
    agreement.prevQB.clear();
    agreement.prevStore.clear();
    agreement.editSequence.clear();
    return true;
}
