/*
 * Registers the one prompt field against the StorePassphraseData base; it is the only data a
 * passphrase record reads.
 */
#include "store/StorePassphrase.h"

#include <cstddef>

namespace {

#define FIELD(member) offsetof(StorePassphraseData, member), sizeof(StorePassphraseData::member)
const StoreField kPassphraseFields[] = {
    {"prompt", nullptr, FIELD_TEXT, FIELD(m_prompt), 0, 0},
};
#undef FIELD

}  // namespace

CStorePassphrase::CStorePassphrase(CXmlElementHandler* parent)
    : StorePassphraseData(), CStoreRecord(parent)
{
    AddFields(MakeStoreFieldTable(kPassphraseFields), static_cast<StorePassphraseData*>(this), sizeof(StorePassphraseData));
}
