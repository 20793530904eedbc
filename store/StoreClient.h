// The connection to one store: its administration URL and credentials, the
// url-encoded form bodies, the posts over the HTTP client with an optional
// trace of every exchange, and the reading of each reply chunk by chunk,
// either as connector XML through the reply root or into a sink (a text
// scanner or the JSON reader). There is no login step: every request
// carries the user name and password and ends with "TemporarySession=1".
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>

#include "common/TextCompare.h"
#include "common/ErrorText.h"
#include "common/HttpClient.h"
#include "common/LinkedList.h"
#include "common/XmlParser.h"
#include "common/StoreEntry.h"
#include "common/TextForm.h"
#include "common/TraceMask.h"
#include "store/StoreResponseRoot.h"

class CTextScanner;

// A module version in units of 1/10000, the form in which required versions
// are kept. Rounded: "5.0200" is 50200, although 5.02 * 10000 is a hair
// below it in binary.
int ModuleVersionUnits(double version);

// The bits of SyncProduct's and SyncCustomer's flags argument.
enum StoreSyncFlags {
    STORE_SYNC_MARK = 0x1,          // "..._Sync" = 1
    // "..._Sync" = 0: the update comes from the synchronization, and the
    // store clears the record's changed mark.
    STORE_SYNC_CLEAR_CHANGED = 0x2,
    STORE_SYNC_OVERWRITE = 0x4,     // "..._Overwrite" = 1
    STORE_SYNC_OVERWRITE_LIST_ID = 0x8,  // "..._Overwrite_List_ID" = 1
};

// Store field names are compared without regard to case.
struct NoCaseLess {
    bool operator()(const std::string& a, const std::string& b) const
    {
        return TextCompareNoCase(a.c_str(), b.c_str()) < 0;
    }
};
// TextLimits by store field name.
typedef std::map<std::string, TextLimits, NoCaseLess> StoreTextLimits;

class CStoreClient : public CXmlParser {
public:
    // The four texts are copied; a trace path that is null or empty means
    // no trace.
    CStoreClient(const char* url, const char* storeCode, const char* login, const char* password,
                 const char* tracePath);
    ~CStoreClient() override;

    // Form builders: *body is a malloc block owned by the caller (null and
    // length 0 to start one); each call replaces it with a longer one and
    // returns the new length.
    virtual int AddFormDouble(char** body, int length, const char* name, double value);
    virtual int AddFormInt(char** body, int length, const char* name, int value);
    virtual int AddFormField(char** body, int length, const char* name, const char* value);
    // A text of a record or of the user (a name, an address, a custom
    // field's value, a passphrase): sent in UTF-8 to a store that writes
    // UTF-8, else as it is held (cp1252). Through AddFormField. A text with
    // 8-bit characters, on a connection that has not yet seen a reply
    // declare its encoding, first has the connection ask the store for a
    // reply (LearnStoreEncoding): builders call it before they set the
    // reply root's destinations, as every action does.
    int AddFormText(char** body, int length, const char* name, const char* value);
    // 1 once a connector reply on this connection declared "utf-8", 0 again
    // after one declared another encoding; replies that declare none
    // (administration pages, cut-off or failed replies) leave it as it was.
    int StoreWritesUtf8() const { return m_storeEncoding == XML_ENCODING_UTF8; }
    // Once per connection, when no reply has declared the store's encoding
    // yet: posts the price-group list action, which reads nothing the caller
    // wants and changes nothing in the store, for its reply's declaration.
    // When that fails too, texts go as they are held, as to an 8-bit store.
    void LearnStoreEncoding();

    // What QuickBooks keeps of the texts that reach store products and
    // customers, by the store field's name (lower case; a custom field by
    // its id). An update leaves out a text that is only a shortened form of
    // the store's own (TextForm.h): the store keeps its full text. Until
    // set, a product code is taken as an item's name.
    void SetQuickBooksLimits(const StoreTextLimits& products, const StoreTextLimits& customers);
    // Whether QuickBooks holds plainName for another record than the one
    // whose ListID is listID (a customer, or an item). Asked before a
    // numbered name ("%s 001") is left out as the program's form of the
    // store's text; unset, every such name is.
    typedef std::function<bool(bool customers, const std::string& plainName, const char* listID)> NameHeldCheck;
    void SetNameHeldCheck(NameHeldCheck check) { m_nameHeld = std::move(check); }
    // Told once per connection and kind when the store's full list, which
    // those texts are compared with, cannot be read; every text that may be
    // a shortened form is then left out of the connection's updates.
    typedef std::function<void(bool customers, const char* error)> ListUnreadNotice;
    void SetListUnreadNotice(ListUnreadNotice notice) { m_listUnread = std::move(notice); }

    // The most one reply may hold, far above any real reply: a store (or
    // anyone on the path of an http store) that streams without end fails
    // the request with a clear text instead of growing the parser, a scanner
    // or the JSON reader until memory runs out. Tests lower it.
    static constexpr size_t kReplyLimit = 256u << 20;
    void SetReplyLimit(size_t bytes) { m_replyLimit = bytes; }

    // Writes the error text printf-style and returns 0.
    int SetError(const char* format, ...) TANDREL_PRINTF(2, 3);
    // The text of the last failure; overwritten by the next one, never cleared.
    const char* ErrorText() const { return m_errorText.Text(); }

    // The JSON page beside the administration page becomes current (made on
    // first use); returns it. UseAdminPage goes back to the configured URL.
    const char* UseJsonPage();
    void UseAdminPage();
    const char* CurrentUrl() const { return m_currentUrl; }

    // Posts the body with "TemporarySession=1" appended (which updates the
    // caller's body and length) and reads the reply as connector XML: 1 when
    // its Status says success and no administration page stood in the way.
    int PostForm(char** body, int* length, const char* contentType);
    // The same post, with every reply chunk fed to the sink instead; no
    // Status is looked at.
    int PostToSink(CTextScanner* sink, char** body, int* length, const char* contentType);
    // 1 when the first chunk of a reply shows none of the administration
    // pages that need the user's attention, else 0 with the page's text.
    int CheckAdminPage(int length, const char* chunk);

    // --- Connector actions ------------------------------------------------
    // Sends one action with the common frame after the body's own fields
    // (body null: an empty body of its own). The result of PostForm.
    int RunAction(const char* action, char** body, int length);
    // RunAction with the reply's records going to one destination of the
    // root, which is cleared again whatever the outcome.
    template <class Destination>
    int RunWithDestination(const char* action, char** body, int length, void (CStoreResponseRoot::*set)(Destination*),
                           Destination* destination)
    {
        (m_root.*set)(destination);
        const int result = RunAction(action, body, length);
        (m_root.*set)(nullptr);
        return result;
    }

    int CheckPatch(const char* patchCode);
    int BeginMaintenance();
    int EndMaintenance();
    // flags: StoreSyncFlags; the id lists are sent when given. A Product
    // (Customer) element of the reply updates the record itself.
    int SyncProduct(CStoreProduct* product, int flags, CIntKeyedList* priceGroups,
                    CIntKeyedList* availabilityGroups);
    int DeleteProduct(int id);
    // Takes out of a record about to be sent the texts its send would leave
    // out (a shortened form of the store's own, see AddChangedFields): what
    // the record still carries is then what the store will hold of it.
    void LeaveOutShortenedForms(CStoreProduct* product);
    void LeaveOutShortenedForms(CStoreCustomer* customer);
    int GetAllProducts(CStoreProductList* list);
    int GetModifiedProducts(CStoreProductList* list);
    int GetPaymentMethods(CStorePaymentMethodList* list);
    int GetNewOrders(int lastOrderId, CStoreOrderList* list);
    int GetOrder(int orderId, CStoreOrder* order);
    // process: "" reads the payment data, "mark" marks it processed,
    // "process" processes it. When the store wants a passphrase, its prompt
    // is copied into prompt (left alone otherwise) and the result is 0.
    int ProcessOrderPayment(int orderId, const char* process, const char* passphrase,
                            char* prompt, size_t promptSize, CStoreOrder* order);
    int SyncCustomer(CStoreCustomer* customer, int flags, CIntKeyedList* priceGroups,
                     CIntKeyedList* availabilityGroups, CIntKeyedList* mailingLists);
    int DeleteCustomer(int id);
    int GetAllCustomers(CStoreCustomerList* list);
    int GetModifiedCustomers(CStoreCustomerList* list);
    int GetAvailabilityGroups(CStoreListItemList* list);
    int GetPriceGroups(CStoreListItemList* list);
    int GetMailingLists(CStoreListItemList* list);
    int GetProductCustomFields(CStoreCustomFieldList* list);
    int GetCustomerCustomFields(CStoreCustomFieldList* list);
    // "RSET": nothing in the programs calls it.
    int ResetConnector();

    // --- Administration screens and the connector module ------------------
    // The platform version from the About screen, read once and cached (0
    // when the screen names none); a failed read is not cached.
    int GetStoreVersion(double* version);
    // The stores of the login, from the navigation page below version 9 and
    // from the JSON store list from 9 on; the caller judges by the list.
    void LoadStoreList(CStoreEntryList* list);
    int LoadStoreListFromLinks(CStoreEntryList* list);
    int LoadStoreListFromJson(CStoreEntryList* list);
    // version 0: read the platform version first.
    int IsModuleInstalled(double version);
    int FindModuleJson();
    int FindModuleScreen();
    // The installed module's version and install id; both untouched when
    // the post fails.
    int GetModuleVersion(double* moduleVersion, int* installId);
    int InstallModule(const char* path);
    int UpgradeModule(const char* path);
    // The multipart upload of the module file as "tandrel5.vnx".
    int UploadModule(const char* action, const char* path);
    // version 0: read the platform version first; from 10 on through the
    // module manager, below through the store's module screen.
    void AssignModule(const char* storeCode, int installId, double version);
    int AssignModuleToStore(const char* storeCode, int installId);
    int InstallModuleManager(const char* storeCode, int installId);
    // The store's module screen without the ids; nothing in the programs
    // calls it.
    int AssignModuleWithoutIds(const char* storeCode);

    // The secret values the trace ("Kestrine XML Log") remembers and masks
    // wherever they stand, shared with the QuickBooks trace of the run.
    void UseTraceSecrets(std::shared_ptr<CTraceSecrets> secrets) { m_traceSecrets = std::move(secrets); }

    // The store's full product (customer) list as this connection read it,
    // at most once (the same read the comparisons of shortened texts use):
    // null when it could not be read, with the connection's error text then.
    CStoreProductList* ProductsReadOnce();
    CStoreCustomerList* CustomersReadOnce();
    // One record of that list by its id, or null.
    CStoreProduct* ProductReadOnce(int id);
    CStoreCustomer* CustomerReadOnce(int id);

    // The reply root: the last reply's Status, version and Passphrase.
    CStoreResponseRoot& Root() { return m_root; }
    // Tests hand the client a request factory through this.
    CHttpClient* HttpClient() { return m_http; }

protected:
    CXmlElementHandler* CreateRootHandler() override;

private:
    // The reply root, which also notes whether the document element of a
    // reply was closed: a reply cut off after its Status must not pass for
    // a complete list.
    class CReplyRoot : public CStoreResponseRoot {
    public:
        void BeginDocument();
        int DocumentClosed() const { return m_documentState == DOCUMENT_CLOSED; }
        CXmlElementHandler* OnTag(const char* name) override;
        CXmlElementHandler* OnStartTagEnd(int selfClosing) override;

    private:
        enum { DOCUMENT_NONE, DOCUMENT_OPEN, DOCUMENT_CLOSED };
        int m_documentState = DOCUMENT_NONE;
        int m_startTagPending = 0;
        std::string m_documentElement;
    };

    int Post(CTextScanner* sink, char** body, int* length, const char* contentType);
    int AddCredentials(char** body, int length);
    // One post of the About screen; the match of the markers, or null.
    int ScanAboutScreen(const char* start, const char* end, bool* found, std::string* match);
    // Product and customer sends share their shape.
    int AddIdList(char** body, int length, const char* name, CIntKeyedList* list);
    // current: the store's own copy of the record, or null (see StoreCopyOf).
    int AddCustomFields(char** body, int length, const char* prefix, CStoreCustomFieldList& fields,
                        CStoreCustomFieldOwner* current, bool unread, const PlainNameHeld& heldElsewhere,
                        const StoreTextLimits& limits);
    // The store's own copy of an existing record, when an update is about
    // to send a text that may be only a shortened form of the store's own
    // (see TextForm.h); else null. The store's records are read once per
    // connection (its full product or customer list); *unread is set when
    // that read failed, and the texts cannot be told apart.
    template <class Record>
    struct StoreCopies {
        CLinkedList<Record> list{1};
        std::unordered_map<int, Record*> byId;  // filled once the list is read
        bool read = false;
        bool failed = false;
        std::string error;  // what the failed read said
    };
    // Reads the list once; false when it could not be read.
    template <class Record>
    bool ReadCopies(StoreCopies<Record>& copies, int (CStoreClient::*readAll)(CLinkedList<Record>*), bool customers);
    template <class Record>
    Record* StoreCopyOf(const Record& record, StoreCopies<Record>& copies, const StoreTextLimits& limits,
                        int (CStoreClient::*readAll)(CLinkedList<Record>*), bool customers, bool* unread);
    // Whether a text sent to the store may be only a shortened form of the
    // store's own, which nothing but the store's text can tell.
    bool MayBeShortened(const char* text, const TextLimits& limits) const;
    // What QuickBooks holds under a record's plain name, for IsShortenedFormOf.
    PlainNameHeld PlainNameHeldFor(bool customers, const char* listID) const;
    // How a changed text of the record may be cut on its way: its own
    // field's width and what the engine said of the QuickBooks side.
    template <class Record>
    TextLimits LimitsOf(const Record& record, const char* formName, const StoreTextLimits& limits) const;
    // Writes the record's changed fields, without the texts that are only a
    // shortened form of the store's own (current, when there is one), and,
    // when the store's list was unread, without every text that may be one.
    template <class Record>
    int AddChangedFields(char** body, int length, Record& record, Record* current, bool unread,
                         const PlainNameHeld& heldElsewhere, const StoreTextLimits& limits);
    // Whether a send leaves out a changed text (own: its limits): a form of
    // the store's own text held (null: none), or, unread, one that may be.
    bool LeavesOut(const char* text, const TextLimits& own, const char* held, bool unread,
                   const PlainNameHeld& heldElsewhere) const;
    template <class Record>
    void LeaveOut(Record& record, StoreCopies<Record>& copies, const StoreTextLimits& limits,
                  int (CStoreClient::*readAll)(CLinkedList<Record>*), bool customers);
    int AddSyncFlags(char** body, int length, const char* prefix, int flags);
    int AddChangedField(char** body, int length, const char* name, const void* value, int type);

    char* m_currentUrl;  // m_url or m_jsonUrl
    char* m_url;
    char* m_jsonUrl;
    char* m_storeCode;
    char* m_login;
    char* m_password;
    double m_storeVersion;
    int m_storeEncoding;  // XML_ENCODING_ of the last reply that declared one
    int m_encodingAsked;
    CReplyRoot m_root;
    // After the root: its records name the root as their parent.
    // The store's own products and customers, read at most once (StoreCopyOf).
    StoreCopies<CStoreProduct> m_storeProducts;
    StoreCopies<CStoreCustomer> m_storeCustomers;
    StoreTextLimits m_productLimits;
    StoreTextLimits m_customerLimits;
    NameHeldCheck m_nameHeld;
    ListUnreadNotice m_listUnread;
    CHttpClient* m_http;
    char* m_tracePath;
    std::shared_ptr<CTraceSecrets> m_traceSecrets = std::make_shared<CTraceSecrets>();
    size_t m_replyLimit;
    CErrorText<8192> m_errorText;
};
