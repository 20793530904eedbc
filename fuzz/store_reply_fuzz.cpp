// Connector replies into the store reply root with the destinations a
// connector action would set (single records or lists, chosen by the
// input), fed in chunks the input chooses, several replies over one root.
#include <fuzzer/FuzzedDataProvider.h>

#include <string>

#include "common/XmlParser.h"
#include "store/StoreResponseRoot.h"

namespace {

// The root handler is the member itself, so one reply root persists across Parse calls and
// replies.
class CFuzzConnection : public CXmlParser {
public:
    CStoreResponseRoot root;

protected:
    CXmlElementHandler* CreateRootHandler() override { return &root; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider provider(data, size);
    CFuzzConnection connection;
    // The destinations are declared after the connection, so they are destroyed before it.
    CStoreIdentity store;
    CStoreProduct product;
    CStoreOrder order;
    CStoreCustomer customer;
    CStoreProductList products(1);
    CStorePaymentMethodList paymentMethods(1);
    CStoreOrderList orders(1);
    CStoreCustomerList customers(1);
    CStoreListItemList listItems(1);
    CStoreLinkList links(1);
    CStoreCustomFieldList customFields(1);

    int replies = provider.ConsumeIntegralInRange<int>(1, 3);
    for (int r = 0; r < replies && provider.remaining_bytes() > 0; ++r) {
        CStoreResponseRoot& root = connection.root;
        root.BeginReply();
        // One byte picks single destinations or product, order and customer lists; the other four
        // lists are set for every reply.
        if (provider.ConsumeBool()) {
            root.SetStoreTarget(&store);
            root.SetProductTarget(&product);
            root.SetOrderTarget(&order);
            root.SetCustomerTarget(&customer);
        } else {
            root.SetProductList(&products);
            root.SetOrderList(&orders);
            root.SetCustomerList(&customers);
        }
        root.SetPaymentMethodList(&paymentMethods);
        root.SetListItemList(&listItems);
        root.SetLinkList(&links);
        root.SetCustomFieldList(&customFields);
        // Replies are parsed both with and without the passphrase deleted first.
        if (provider.ConsumeBool())
            root.DeletePassphrase();
        std::string reply = provider.ConsumeRandomLengthString(size);
        bool first = true;
        // The "|| first" makes Parse run once even for an empty reply, with first set only on the
        // first call of each reply.
        for (size_t at = 0; at < reply.size() || first;) {
            size_t n = provider.ConsumeIntegralInRange<size_t>(1, 8192);
            // A chunk of 1 to 8192 bytes is cut to what remains.
            n = std::min(n, reply.size() - at);
            connection.Parse(reply.data() + at, static_cast<int>(n), first);
            first = false;
            at += n;
        }
        // The status message is read after every reply and the result dropped.
        root.GetStatusMessage();
        // All eleven destinations are reset to null, so the root keeps no pointer to objects
        // destroyed before the connection.
        root.SetStoreTarget(nullptr);
        root.SetProductTarget(nullptr);
        root.SetOrderTarget(nullptr);
        root.SetCustomerTarget(nullptr);
        root.SetProductList(nullptr);
        root.SetOrderList(nullptr);
        root.SetCustomerList(nullptr);
        root.SetPaymentMethodList(nullptr);
        root.SetListItemList(nullptr);
        root.SetLinkList(nullptr);
        root.SetCustomFieldList(nullptr);
    }
    return 0;
}
