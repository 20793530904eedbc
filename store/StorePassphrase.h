// The store's request for the passphrase that unlocks an order's payment
// data ("Passphrase"), with the prompt to show the user.
#pragma once

#include "store/StoreRecord.h"

struct StorePassphraseData {
    char m_prompt[513];
};

class CStorePassphrase : public StorePassphraseData, public CStoreRecord {
public:
    explicit CStorePassphrase(CXmlElementHandler* parent);
};
