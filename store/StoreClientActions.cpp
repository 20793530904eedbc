// The connector actions: one form post to the connector's utility screen
// per action, its own fields before the common frame, one XML reply.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "common/TextCompare.h"
#include "common/Value.h"
#include "store/StoreClient.h"

namespace {

// Every action posts with this content type, passed by RunAction to PostForm; the form builders
// url-encode each field to match it.
const char kFormType[] = "application/x-www-form-urlencoded";

// Frees a form body when the action is done with it.
struct BodyHolder {
    // Starts null, so an action that never builds a body frees nothing. Each builder call swaps in
    // a longer block, and the holder frees whichever block stands last when the action returns,
    // whether it succeeded or failed.
    char* text = nullptr;
    ~BodyHolder() { std::free(text); }
};

bool HasQuestionMark(const char* text)
{
    return text != nullptr && std::strchr(text, '?') != nullptr;
}

// Looks the field up without regard to case, through NoCaseLess. A null name is looked up as the
// empty name, and a field with no entry gets default TextLimits.
TextLimits LimitsByName(const StoreTextLimits& limits, const char* name)
{
    const auto found = limits.find(name ? name : "");
    return found != limits.end() ? found->second : TextLimits();
}

// The store's own text of a field of its copy, or null.
const char* HeldText(CStoreCustomFieldOwner* current, const char* name)
{
    // With no store copy there is nothing held, so LeavesOut can only drop the text through its
    // unread case.
    if (current == nullptr)
        return nullptr;
    int type = 0;
    // Only a text value counts as held. A field that is absent, or that holds a number, yields
    // null and so never causes a changed text to be left out.
    const void* held = current->GetField(name, &type);
    return held != nullptr && type == VALUE_TEXT ? static_cast<const char*>(held) : nullptr;
}

}  // namespace

// Both maps are copied. Every later send and LeaveOut on this connection reads them through
// LimitsOf and LimitsByName, so they should be set before the first sync.
void CStoreClient::SetQuickBooksLimits(const StoreTextLimits& products, const StoreTextLimits& customers)
{
    m_productLimits = products;
    m_customerLimits = customers;
}

// Starts from the QuickBooks limits of the store field behind formName. For a text field it sets
// recordLength to the field's width minus one, so a field of width 41 gives 40. A form name with
// no named field gets default limits, and a non-text field keeps the map's recordLength.
template <class Record>
TextLimits CStoreClient::LimitsOf(const Record& record, const char* formName, const StoreTextLimits& limits) const
{
    const StoreField* field = record.SentField(formName);
    if (field == nullptr || field->name == nullptr)
        return TextLimits();
    TextLimits own = LimitsByName(limits, field->name);
    if (field->kind == FIELD_TEXT)
        own.recordLength = field->width - 1;
    return own;
}

// MayBeShortenedForm judges the text by its limits. A '?' also counts, but only once a reply has
// declared UTF-8.
bool CStoreClient::MayBeShortened(const char* text, const TextLimits& limits) const
{
    return MayBeShortenedForm(text, limits) || (HasQuestionMark(text) && StoreWritesUtf8());
}

// Without a check this returns an empty PlainNameHeld, and then, as the header says, every
// numbered name is left out. The lambda keeps this and the listID pointer, so the record must
// outlive it; each caller here keeps it only for one send or LeaveOut.
PlainNameHeld CStoreClient::PlainNameHeldFor(bool customers, const char* listID) const
{
    if (!m_nameHeld)
        return nullptr;
    return [this, customers, listID](const std::string& plainName) { return m_nameHeld(customers, plainName, listID); };
}

template <class Record>
bool CStoreClient::ReadCopies(StoreCopies<Record>& copies, int (CStoreClient::*readAll)(CLinkedList<Record>*),
                              bool customers)
{
    // Marked as read before the post, so the list is fetched at most once per connection whatever
    // the outcome.
    if (!copies.read) {
        copies.read = true;
        // readAll is GetAllProducts or GetAllCustomers, which fill copies.list through the reply
        // root.
        if (!(this->*readAll)(&copies.list)) {
            // What a failed read brought is no list: a record it lacks would
            // pass for one without a text to keep, and QuickBooks' cut form
            // would replace the store's. Not read again: a list that failed
            // once (too large, too slow) would cost a failed read per record.
            copies.list.RemoveAll();
            // The error is saved because ErrorText is overwritten by the next failure, and later
            // calls must still report why the list is missing.
            copies.failed = true;
            copies.error = ErrorText();
            // Called only inside this first read, so the notice fires once per connection and
            // kind.
            if (m_listUnread)
                m_listUnread(customers, ErrorText());
        }
        // A store whose names mostly lack in cp1252 sends such an update for
        // nearly every record: each finds its copy without a walk.
        for (Record* copy = copies.list.GetFirst(); copy != nullptr; copy = copies.list.GetNext())
            copies.byId.emplace(copy->m_id, copy);
    }
    // Every call after a failure restores the saved text. A caller of ProductsReadOnce therefore
    // sees the list's own error even if other failures have come since.
    if (copies.failed)
        SetError("%s", copies.error.c_str());
    return !copies.failed;
}

// The list belongs to the client and lives as long as it does. Callers must not free it.
CStoreProductList* CStoreClient::ProductsReadOnce()
{
    return ReadCopies(m_storeProducts, &CStoreClient::GetAllProducts, false) ? &m_storeProducts.list : nullptr;
}

CStoreCustomerList* CStoreClient::CustomersReadOnce()
{
    return ReadCopies(m_storeCustomers, &CStoreClient::GetAllCustomers, true) ? &m_storeCustomers.list : nullptr;
}

// Looks only in the index and never reads the list itself. It returns null until ProductsReadOnce,
// or a send that needed the copies, has filled byId.
CStoreProduct* CStoreClient::ProductReadOnce(int id)
{
    const auto found = m_storeProducts.byId.find(id);
    return found != m_storeProducts.byId.end() ? found->second : nullptr;
}

CStoreCustomer* CStoreClient::CustomerReadOnce(int id)
{
    const auto found = m_storeCustomers.byId.find(id);
    return found != m_storeCustomers.byId.end() ? found->second : nullptr;
}

template <class Record>
Record* CStoreClient::StoreCopyOf(const Record& record, StoreCopies<Record>& copies, const StoreTextLimits& limits,
                                  int (CStoreClient::*readAll)(CLinkedList<Record>*), bool customers, bool* unread)
{
    *unread = false;
    // A record with id 0 is new, so the store has no copy of it and nothing is read.
    if (record.m_id == 0)
        return nullptr;
    // A '?' stands for a character the code page lacks only where the store
    // holds more than the code page: a store that writes UTF-8.
    bool wanted = false;
    bool question = false;
    // WriteChanges visits each changed field with its form name, value and type. Only texts are
    // weighed here.
    record.WriteChanges([&](const char* formName, const void* value, int type) {
        if (type != VALUE_TEXT)
            return;
        const char* text = static_cast<const char*>(value);
        wanted = wanted || MayBeShortenedForm(text, LimitsOf(record, formName, limits));
        question = question || HasQuestionMark(text);
    });
    // The list is walked with GetFirst and GetNext, which the record being const would not allow.
    // The fields are only read.
    CStoreCustomFieldList& fields = const_cast<Record&>(record).m_customFields;
    for (CStoreCustomField* field = fields.GetFirst(); field != nullptr; field = fields.GetNext()) {
        if (field->m_changed) {
            wanted = wanted || MayBeShortenedForm(field->GetValue(), LimitsByName(limits, field->m_id));
            question = question || HasQuestionMark(field->GetValue());
        }
    }
    // Example: a changed name "Widget?" that is not a shortened form makes question true and
    // wanted false. If the encoding is still unknown, PGRP is posted first. Only if the store
    // writes UTF-8 is the list then read.
    if (!wanted && question) {
        if (m_storeEncoding == XML_ENCODING_UNKNOWN)
            LearnStoreEncoding();
        wanted = m_storeEncoding == XML_ENCODING_UTF8;
    }
    if (!wanted)
        return nullptr;
    // The return value is not needed here. A failure shows in copies.failed, which becomes
    // *unread, and the lookup then finds nothing because the failed list was emptied.
    ReadCopies(copies, readAll, customers);
    *unread = copies.failed;
    const auto found = copies.byId.find(record.m_id);
    return found != copies.byId.end() ? found->second : nullptr;
}

// Each changed field goes through AddChangedField unless it is a text that LeavesOut drops.
// Numbers, and texts with no named store field, are always sent.
template <class Record>
int CStoreClient::AddChangedFields(char** body, int length, Record& record, Record* current, bool unread,
                                   const PlainNameHeld& heldElsewhere, const StoreTextLimits& limits)
{
    record.WriteChanges([&](const char* formName, const void* value, int type) {
        const StoreField* field = record.SentField(formName);
        const char* name = field != nullptr ? field->name : nullptr;
        if (type == VALUE_TEXT && name != nullptr &&
            LeavesOut(static_cast<const char*>(value), LimitsOf(record, formName, limits), HeldText(current, name),
                      unread, heldElsewhere))
            return;
        length = AddChangedField(body, length, formName, value, type);
    });
    return length;
}

// A text is dropped in two cases. Either the list is unread and the text may be shortened, or a
// held text exists and this one is a shortened form of it. With unread false and held null, the
// text is always sent.
bool CStoreClient::LeavesOut(const char* text, const TextLimits& own, const char* held, bool unread,
                             const PlainNameHeld& heldElsewhere) const
{
    if (unread && MayBeShortened(text, own))
        return true;
    return held != nullptr && IsShortenedFormOf(text, held, own, heldElsewhere);
}

// Makes the same choices a send would make, using the same StoreCopyOf and limits. A later
// SyncProduct or SyncCustomer then finds the dropped texts no longer changed and sends what the
// record shows.
template <class Record>
void CStoreClient::LeaveOut(Record& record, StoreCopies<Record>& copies, const StoreTextLimits& limits,
                            int (CStoreClient::*readAll)(CLinkedList<Record>*), bool customers)
{
    bool unread = false;
    Record* current = StoreCopyOf(record, copies, limits, readAll, customers, &unread);
    const PlainNameHeld heldElsewhere = PlainNameHeldFor(customers, record.m_qbListId);
    // The change bits are gathered during the walk and cleared together after it, while
    // WriteChanges is no longer visiting the fields.
    int dropped = 0;
    record.WriteChanges([&](const char* formName, const void* value, int type) {
        const StoreField* field = record.SentField(formName);
        if (type == VALUE_TEXT && field != nullptr && field->name != nullptr &&
            LeavesOut(static_cast<const char*>(value), LimitsOf(record, formName, limits),
                      HeldText(current, field->name), unread, heldElsewhere))
            dropped |= field->changeBit;
    });
    record.m_changeBits &= ~dropped;
    // Custom fields have no change bit. Their m_changed flag is cleared instead, which also takes
    // them out of AddCustomFields.
    for (CStoreCustomField* field = record.m_customFields.GetFirst(); field != nullptr;
         field = record.m_customFields.GetNext()) {
        if (field->m_changed && LeavesOut(field->GetValue(), LimitsByName(limits, field->m_id),
                                          HeldText(current, field->m_id), unread, heldElsewhere))
            field->m_changed = 0;
    }
}

void CStoreClient::LeaveOutShortenedForms(CStoreProduct* product)
{
    LeaveOut(*product, m_storeProducts, m_productLimits, &CStoreClient::GetAllProducts, false);
}

void CStoreClient::LeaveOutShortenedForms(CStoreCustomer* customer)
{
    LeaveOut(*customer, m_storeCustomers, m_customerLimits, &CStoreClient::GetAllCustomers, true);
}

// The action's own fields come first, then this common frame, and PostForm appends
// TemporarySession=1. When body is null the local holder supplies the block and frees it on
// return; otherwise the caller's holder owns the grown block.
int CStoreClient::RunAction(const char* action, char** body, int length)
{
    BodyHolder own;
    if (body == nullptr) {
        body = &own.text;
        length = 0;
    }
    length = AddFormField(body, length, "UserName", m_login);
    length = AddFormField(body, length, "Password", m_password);
    length = AddFormField(body, length, "Store_Code", m_storeCode);
    length = AddFormField(body, length, "Module_Code", "tandrel");
    length = AddFormField(body, length, "Action", "SUTL");
    length = AddFormField(body, length, "Tandrel_Action", action);
    length = AddFormField(body, length, "Screen", "SUTL");
    return PostForm(body, &length, kFormType);
}

int CStoreClient::CheckPatch(const char* patchCode)
{
    BodyHolder body;
    const int length = AddFormField(&body.text, 0, "Patch_Code", patchCode);
    return RunAction("PATC", &body.text, length);
}

void CStoreClient::LearnStoreEncoding()
{
    // Runs at most once per connection. The flag is set before the post, so a failed post is not
    // repeated, and the call does nothing once any reply has declared an encoding.
    if (m_encodingAsked || m_storeEncoding != XML_ENCODING_UNKNOWN)
        return;
    m_encodingAsked = 1;
    // No list is set: the reply's records are skipped. Only its
    // declaration counts, which Post notes.
    RunAction("PGRP", nullptr, 0);
}

int CStoreClient::BeginMaintenance()
{
    return RunAction("MNT1", nullptr, 0);
}

int CStoreClient::EndMaintenance()
{
    return RunAction("MNT0", nullptr, 0);
}

int CStoreClient::ResetConnector()
{
    return RunAction("RSET", nullptr, 0);
}

// The type picks the builder. Anything that is neither double nor int is taken as text and goes
// through AddFormText, and so through its UTF-8 choice.
int CStoreClient::AddChangedField(char** body, int length, const char* name, const void* value, int type)
{
    switch (type) {
    case VALUE_DOUBLE: return AddFormDouble(body, length, name, *static_cast<const double*>(value));
    case VALUE_INT:    return AddFormInt(body, length, name, *static_cast<const int*>(value));
    default:           return AddFormText(body, length, name, static_cast<const char*>(value));
    }
}

// Example: prefix "Tandrel_Product" with flags 0x5 sends Tandrel_Product_Sync=1 and
// Tandrel_Product_Overwrite=1. Flags 0 add nothing.
int CStoreClient::AddSyncFlags(char** body, int length, const char* prefix, int flags)
{
    char name[64];
    if (flags & STORE_SYNC_MARK) {
        std::snprintf(name, sizeof name, "%s_Sync", prefix);
        length = AddFormField(body, length, name, "1");
    }
    if (flags & STORE_SYNC_CLEAR_CHANGED) {
        std::snprintf(name, sizeof name, "%s_Sync", prefix);
        length = AddFormField(body, length, name, "0");
    }
    if (flags & STORE_SYNC_OVERWRITE) {
        std::snprintf(name, sizeof name, "%s_Overwrite", prefix);
        length = AddFormField(body, length, name, "1");
    }
    if (flags & STORE_SYNC_OVERWRITE_LIST_ID) {
        std::snprintf(name, sizeof name, "%s_Overwrite_List_ID", prefix);
        length = AddFormField(body, length, name, "1");
    }
    return length;
}

// A null list leaves the field out, while an empty list sends it with an empty value. Ids 3 and 7
// give "3,7".
int CStoreClient::AddIdList(char** body, int length, const char* name, CIntKeyedList* list)
{
    if (list == nullptr)
        return length;
    std::string joined;
    for (int* id = list->GetFirst(); id != nullptr; id = list->GetNext()) {
        if (!joined.empty())
            joined += ',';
        joined += std::to_string(*id);
    }
    return AddFormField(body, length, name, joined.c_str());
}

// Numbering counts only the fields actually sent, so a field that is left out leaves no gap. With
// three changed fields and the second dropped, _1 and _2 are sent with a count of 2. The count is
// sent only when at least one field went.
int CStoreClient::AddCustomFields(char** body, int length, const char* prefix, CStoreCustomFieldList& fields,
                                  CStoreCustomFieldOwner* current, bool unread, const PlainNameHeld& heldElsewhere,
                                  const StoreTextLimits& limits)
{
    char name[96];
    int n = 0;
    for (CStoreCustomField* field = fields.GetFirst(); field != nullptr; field = fields.GetNext()) {
        if (!field->m_changed || LeavesOut(field->GetValue(), LimitsByName(limits, field->m_id),
                                           HeldText(current, field->m_id), unread, heldElsewhere))
            continue;
        ++n;
        std::snprintf(name, sizeof name, "%s_CustomField_%d_ID", prefix, n);
        length = AddFormText(body, length, name, field->m_id);
        std::snprintf(name, sizeof name, "%s_CustomField_%d_Value", prefix, n);
        length = AddFormText(body, length, name, field->GetValue());
    }
    if (n != 0) {
        std::snprintf(name, sizeof name, "%s_CustomField_Count", prefix);
        length = AddFormInt(body, length, name, n);
    }
    return length;
}

// StoreCopyOf runs before any text is added and before RunWithDestination sets the product target.
// Its possible PGRP post and list read therefore settle the encoding that AddFormText uses, and
// their reply records cannot land in this product.
int CStoreClient::SyncProduct(CStoreProduct* product, int flags, CIntKeyedList* priceGroups,
                              CIntKeyedList* availabilityGroups)
{
    BodyHolder body;
    int length = 0;
    if (product->m_id != 0)
        length = AddFormInt(&body.text, length, "Tandrel_Product_ID", product->m_id);
    bool unread = false;
    CStoreProduct* current =
        StoreCopyOf(*product, m_storeProducts, m_productLimits, &CStoreClient::GetAllProducts, false, &unread);
    const PlainNameHeld heldElsewhere = PlainNameHeldFor(false, product->m_qbListId);
    length = AddFormText(&body.text, length, "Tandrel_Product_List_ID", product->m_qbListId);
    length = AddChangedFields(&body.text, length, *product, current, unread, heldElsewhere, m_productLimits);
    length = AddSyncFlags(&body.text, length, "Tandrel_Product", flags);
    length = AddIdList(&body.text, length, "Tandrel_Product_PriceGroups", priceGroups);
    length = AddIdList(&body.text, length, "Tandrel_Product_AvailabilityGroups", availabilityGroups);
    length = AddCustomFields(&body.text, length, "Tandrel_Product", product->m_customFields, current, unread,
                             heldElsewhere, m_productLimits);

    // The reply's Product element updates product itself. The target is cleared again whatever the
    // result.
    return RunWithDestination("PSYC", &body.text, length, &CStoreResponseRoot::SetProductTarget, product);
}

// Follows the same order as SyncProduct and adds the mailing lists. Its reads go to the customer
// copies and customer limits.
int CStoreClient::SyncCustomer(CStoreCustomer* customer, int flags, CIntKeyedList* priceGroups,
                               CIntKeyedList* availabilityGroups, CIntKeyedList* mailingLists)
{
    BodyHolder body;
    int length = 0;
    if (customer->m_id != 0)
        length = AddFormInt(&body.text, length, "Tandrel_Customer_ID", customer->m_id);
    bool unread = false;
    CStoreCustomer* current =
        StoreCopyOf(*customer, m_storeCustomers, m_customerLimits, &CStoreClient::GetAllCustomers, true, &unread);
    const PlainNameHeld heldElsewhere = PlainNameHeldFor(true, customer->m_qbListId);
    length = AddFormText(&body.text, length, "Tandrel_Customer_List_ID", customer->m_qbListId);
    length = AddChangedFields(&body.text, length, *customer, current, unread, heldElsewhere, m_customerLimits);
    length = AddSyncFlags(&body.text, length, "Tandrel_Customer", flags);
    length = AddIdList(&body.text, length, "Tandrel_Customer_PriceGroups", priceGroups);
    length = AddIdList(&body.text, length, "Tandrel_Customer_AvailabilityGroups", availabilityGroups);
    length = AddIdList(&body.text, length, "Tandrel_Customer_MailingLists", mailingLists);
    length = AddCustomFields(&body.text, length, "Tandrel_Customer", customer->m_customFields, current, unread,
                             heldElsewhere, m_customerLimits);

    return RunWithDestination("CSYC", &body.text, length, &CStoreResponseRoot::SetCustomerTarget, customer);
}

// Sends only the id. The result is PostForm's judgement of the reply's Status.
int CStoreClient::DeleteProduct(int id)
{
    BodyHolder body;
    const int length = AddFormInt(&body.text, 0, "Tandrel_Product_ID", id);
    return RunAction("PDEL", &body.text, length);
}

int CStoreClient::DeleteCustomer(int id)
{
    BodyHolder body;
    const int length = AddFormInt(&body.text, 0, "Tandrel_Customer_ID", id);
    return RunAction("CDEL", &body.text, length);
}

// Also serves as ReadCopies' reader for the copies behind shortened-text comparisons, which is why
// it takes the list as a parameter.
int CStoreClient::GetAllProducts(CStoreProductList* list)
{
    return RunWithDestination("PRDA", nullptr, 0, &CStoreResponseRoot::SetProductList, list);
}

int CStoreClient::GetModifiedProducts(CStoreProductList* list)
{
    return RunWithDestination("PRDS", nullptr, 0, &CStoreResponseRoot::SetProductList, list);
}

int CStoreClient::GetPaymentMethods(CStorePaymentMethodList* list)
{
    return RunWithDestination("PMTH", nullptr, 0, &CStoreResponseRoot::SetPaymentMethodList, list);
}

// lastOrderId is sent as it is. Which orders come back is decided by the store's reply.
int CStoreClient::GetNewOrders(int lastOrderId, CStoreOrderList* list)
{
    BodyHolder body;
    const int length = AddFormInt(&body.text, 0, "Tandrel_OrderList_Last_ID", lastOrderId);
    return RunWithDestination("ORDS", &body.text, length, &CStoreResponseRoot::SetOrderList, list);
}

int CStoreClient::GetOrder(int orderId, CStoreOrder* order)
{
    BodyHolder body;
    const int length = AddFormInt(&body.text, 0, "Tandrel_Order_ID", orderId);
    return RunWithDestination("ORDR", &body.text, length, &CStoreResponseRoot::SetOrderTarget, order);
}

// The passphrase goes through AddFormText, as every text of the user does.
int CStoreClient::ProcessOrderPayment(int orderId, const char* process, const char* passphrase,
                                      char* prompt, size_t promptSize, CStoreOrder* order)
{
    BodyHolder body;
    int length = AddFormInt(&body.text, 0, "Tandrel_Order_ID", orderId);
    length = AddFormField(&body.text, length, "Tandrel_Order_Process", process);
    length = AddFormText(&body.text, length, "Tandrel_Passphrase", passphrase);

    // The last reply's passphrase request is cleared, so a request from an earlier call cannot be
    // taken for this reply's.
    m_root.DeletePassphrase();
    // A retry with the passphrase gets the payment fields again; the ones
    // of an earlier try must not stay in front of them.
    order->m_paymentFields.RemoveAll();
    m_root.SetOrderTarget(order);
    const int result = RunAction("ORDP", &body.text, length);
    m_root.SetOrderTarget(nullptr);

    // This applies only when the post failed and the Status says failure. A passphrase request
    // yields its prompt; otherwise a non-empty Status message replaces the error text. The result
    // stays 0 either way.
    const CStoreStatus* status = m_root.GetStatus();
    if (result == 0 && status != nullptr && status->m_success == 0) {
        const CStorePassphrase* asked = m_root.GetPassphrase();
        if (asked != nullptr) {
            // A copy: the record goes with the next payment action.
            if (prompt != nullptr && promptSize > 0)
                CopyTextBounded(prompt, promptSize, asked->m_prompt);
        } else if (status->m_message[0] != '\0') {
            SetError("%s", status->m_message);
        }
    }
    return result;
}

// Also serves as ReadCopies' reader for the customer copies.
int CStoreClient::GetAllCustomers(CStoreCustomerList* list)
{
    return RunWithDestination("CSTA", nullptr, 0, &CStoreResponseRoot::SetCustomerList, list);
}

int CStoreClient::GetModifiedCustomers(CStoreCustomerList* list)
{
    return RunWithDestination("CSTS", nullptr, 0, &CStoreResponseRoot::SetCustomerList, list);
}

// The three list-item actions share one destination setter and differ only in their action code.
int CStoreClient::GetAvailabilityGroups(CStoreListItemList* list)
{
    return RunWithDestination("AGRP", nullptr, 0, &CStoreResponseRoot::SetListItemList, list);
}

int CStoreClient::GetPriceGroups(CStoreListItemList* list)
{
    return RunWithDestination("PGRP", nullptr, 0, &CStoreResponseRoot::SetListItemList, list);
}

int CStoreClient::GetMailingLists(CStoreListItemList* list)
{
    return RunWithDestination("MLST", nullptr, 0, &CStoreResponseRoot::SetListItemList, list);
}

// Product and customer custom fields share SetCustomFieldList, with PFLD for products and CFLD for
// customers.
int CStoreClient::GetProductCustomFields(CStoreCustomFieldList* list)
{
    return RunWithDestination("PFLD", nullptr, 0, &CStoreResponseRoot::SetCustomFieldList, list);
}

int CStoreClient::GetCustomerCustomFields(CStoreCustomFieldList* list)
{
    return RunWithDestination("CFLD", nullptr, 0, &CStoreResponseRoot::SetCustomFieldList, list);
}
