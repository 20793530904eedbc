// Parse time and peak memory of QueryAllItems' response: a generated
// ItemQueryRs of mixed items (about 100 MB for the default 50,000), read
// through the response root into one CQBItemList as the session reads it,
// whole, in one Parse call.
//
//   build/native/bench/item_query_bench [items]


#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/Measure.h"
#include "common/XmlParser.h"
#include "quickbooks/QBItem.h"
#include "quickbooks/QBResponseRoot.h"

namespace {

// Parser whose root handler is its own member `root`, so the response root lives as long as the
// session. The benchmark body can attach a list to it before Parse and read its status afterwards.
class CBenchSession : public CXmlParser {
public:
    // The body sets `m_itemList` on this before Parse and reads `m_status` from it after Parse.
    CQBResponseRoot root;

protected:
    // Hands out the address of the member rather than a new object, so the root's lifetime is the
    // session's.
    CXmlElementHandler* CreateRootHandler() override { return &root; }
};

// Owner ID written into the DataExtRet blocks of every kind that has an extension; only the
// inventory `Color` extension uses owner "0" instead.
const char kOwner[] = "{6A1F3C2E-8B4D-4E7A-9C10-2D5B7E8F9A03}";

// Sentences of product copy; an item's descriptions take a varying run of
// them, so that items are 1 to 3 KB as in a real company file.
const char* const kCopy[] = {
    "Hand-finished oak &amp; walnut with soft-close hinges and two adjustable shelves. ",
    "Ships flat; assembly takes about 40 minutes with the included tools. ",
    "Caf&#233; finish, sealed against rings and spills &lt;indoor use only&gt;. ",
    "Each piece is cut from FSC-certified timber and inspected by hand before packing. ",
    "Matches the Harbor collection; see the catalogue for coordinating pieces. ",
    "Dimensions 120 x 45 x 80 cm, weight 32 kg, load per shelf up to 25 kg. ",
};

// Appends `sentences` entries of kCopy starting at `seed` and wrapping round the table. With the
// six entries, seed 8 and three sentences picks indices 2, 3 and 4. The entities in the copy go
// into the document as they stand, so the parser has to decode them.
void AppendCopy(std::string& doc, size_t seed, size_t sentences)
{
    // The modulus is the table's length, worked out at compile time, so any seed stays in range.
    for (size_t k = 0; k < sentences; ++k)
        doc += kCopy[(seed + k) % (sizeof(kCopy) / sizeof(kCopy[0]))];
}

// Writes `<element><ListID>…</ListID><FullName>…</FullName></element>` and a newline. The values
// are appended raw, so callers pass text that is already escaped, as the `&amp;` in one vendor
// name shows.
void AppendRef(std::string& doc, const char* element, const char* listID, const char* fullName)
{
    doc += "<";
    doc += element;
    doc += "><ListID>";
    doc += listID;
    doc += "</ListID><FullName>";
    doc += fullName;
    doc += "</FullName></";
    doc += element;
    doc += ">\n";
}

// snprintf truncates anything longer than the 512-byte buffer; the names and types passed here
// leave the line well short of that.
void AppendDataExt(std::string& doc, const char* owner, const char* name, const char* type, size_t value)
{
    char buf[512];
    std::snprintf(buf, sizeof(buf),
                  "<DataExtRet><OwnerID>%s</OwnerID><DataExtName>%s</DataExtName><DataExtType>%s</DataExtType>"
                  "<DataExtValue>%zu</DataExtValue></DataExtRet>\n",
                  owner, name, type, value);
    doc += buf;
}

// Fields that open every item, all varied by n. For n = 21: ListID `80000015-1000000021`, modified
// on day 1 + 21 % 28 = 22 at minute 21, and IsActive true. IsActive is false only when n is a
// multiple of 9, as for n = 27.
void AppendHeader(std::string& doc, size_t n, const char* name)
{
    // `name` is formatted three times, so this buffer is larger than the one in AppendDataExt.
    char buf[768];
    std::snprintf(buf, sizeof(buf),
                  "<ListID>8%07zX-1%09zu</ListID>\n<TimeCreated>2019-03-01T10:22:31-08:00</TimeCreated>\n"
                  "<TimeModified>2024-02-%02zuT09:%02zu:00-08:00</TimeModified>\n<EditSequence>17%08zu</EditSequence>\n"
                  "<Name>%s %zu</Name>\n<FullName>Catalogue:%s:%s %zu</FullName>\n<IsActive>%s</IsActive>\n"
                  "<ParentRef><ListID>80000010-1</ListID><FullName>Catalogue:%s</FullName></ParentRef>\n<Sublevel>2</Sublevel>\n",
                  n, n, 1 + n % 28, n % 60, n, name, n, name, name, n, n % 9 ? "true" : "false", name);
    doc += buf;
}

// One item of the kind that n selects, in the proportions of a shop's file:
// mostly inventory and non-inventory items, some of every other kind.
// Returns 0 for a fixed asset (which the root leaves out), else 1.
int AppendItem(std::string& doc, size_t n)
{
    char buf[1024];
    // n % 20 picks the kind. 0–8 are inventory (9 in 20), 9–13 non-inventory (5 in 20), 14
    // service, 15 assembly, 16 group, 17 charge or discount, 18 one of four miscellaneous kinds,
    // and 19 a fixed asset. For the default 50,000 items that gives 2,500 fixed assets.
    const size_t kind = n % 20;
    if (kind < 9) {  // inventory
        doc += "<ItemInventoryRet>\n";
        AppendHeader(doc, n, "Cabinet");
        std::snprintf(buf, sizeof(buf), "<ManufacturerPartNumber>CAB-%06zu</ManufacturerPartNumber>\n", n);
        doc += buf;
        AppendRef(doc, "UnitOfMeasureSetRef", "UOM-1", "Each");
        AppendRef(doc, "SalesTaxCodeRef", "STC-1", "Tax");
        doc += "<SalesDesc>";
        // The sales text takes 6 to 17 sentences (6 + n % 12), most of what makes inventory items
        // the largest.
        AppendCopy(doc, n, 6 + n % 12);
        std::snprintf(buf, sizeof(buf), "</SalesDesc>\n<SalesPrice>%zu.%02zu</SalesPrice>\n", 50 + n % 900, n % 100);
        doc += buf;
        AppendRef(doc, "IncomeAccountRef", "ACC-INC", "Sales:Furniture");
        doc += "<PurchaseDesc>";
        // Seeded at n + 3 so the purchase text starts three sentences on from the sales text.
        AppendCopy(doc, n + 3, 1 + n % 3);
        std::snprintf(buf, sizeof(buf), "</PurchaseDesc>\n<PurchaseCost>%zu.%02zu</PurchaseCost>\n", 20 + n % 400, n % 100);
        doc += buf;
        AppendRef(doc, "COGSAccountRef", "ACC-COGS", "Cost of Goods Sold");
        AppendRef(doc, "PrefVendorRef", "VEND-7", "Harbor Mill &amp; Sons");
        AppendRef(doc, "AssetAccountRef", "ACC-ASSET", "Inventory Asset");
        std::snprintf(buf, sizeof(buf),
                      "<ReorderPoint>%zu</ReorderPoint>\n<QuantityOnHand>%zu</QuantityOnHand>\n"
                      "<AverageCost>%zu.5</AverageCost>\n<QuantityOnOrder>%zu</QuantityOnOrder>\n"
                      "<QuantityOnSalesOrder>0</QuantityOnSalesOrder>\n",
                      n % 10, n % 250, 20 + n % 400, n % 7);
        doc += buf;
        // Inventory items carry three extensions; every other kind carries one or two, all under
        // kOwner.
        AppendDataExt(doc, "0", "Color", "STR255TYPE", n % 12);
        AppendDataExt(doc, kOwner, "SyncID-ASNFZ4mrze8BI0VniavN7w==", "INTTYPE", n);
        AppendDataExt(doc, kOwner, "SyncIV-ASNFZ4mrze8BI0VniavN7w==", "INTTYPE", n % 250);
        doc += "</ItemInventoryRet>\n";
    } else if (kind < 14) {  // non-inventory, both price blocks
        doc += "<ItemNonInventoryRet>\n";
        AppendHeader(doc, n, "Fitting");
        AppendRef(doc, "SalesTaxCodeRef", "STC-1", "Tax");
        // Odd kinds (9, 11, 13) get the single SalesOrPurchase block and even kinds (10, 12) get
        // SalesAndPurchase, so both shapes are parsed.
        if (kind % 2) {
            doc += "<SalesOrPurchase>\n<Desc>";
            AppendCopy(doc, n, 4 + n % 10);
            std::snprintf(buf, sizeof(buf), "</Desc>\n<Price>%zu.%02zu</Price>\n", 5 + n % 90, n % 100);
            doc += buf;
            AppendRef(doc, "AccountRef", "ACC-INC", "Sales:Fittings");
            doc += "</SalesOrPurchase>\n";
        } else {
            doc += "<SalesAndPurchase>\n<SalesDesc>";
            AppendCopy(doc, n, 4 + n % 10);
            std::snprintf(buf, sizeof(buf), "</SalesDesc>\n<SalesPrice>%zu.%02zu</SalesPrice>\n", 5 + n % 90, n % 100);
            doc += buf;
            AppendRef(doc, "IncomeAccountRef", "ACC-INC", "Sales:Fittings");
            doc += "<PurchaseDesc>";
            // Exactly one sentence, seeded one past the sales text.
            AppendCopy(doc, n + 1, 1);
            std::snprintf(buf, sizeof(buf), "</PurchaseDesc>\n<PurchaseCost>%zu.%02zu</PurchaseCost>\n", 2 + n % 40, n % 100);
            doc += buf;
            AppendRef(doc, "ExpenseAccountRef", "ACC-EXP", "Supplies");
            AppendRef(doc, "PrefVendorRef", "VEND-2", "Fittings Wholesale");
            doc += "</SalesAndPurchase>\n";
        }
        AppendDataExt(doc, kOwner, "SyncID-ASNFZ4mrze8BI0VniavN7w==", "INTTYPE", n);
        doc += "</ItemNonInventoryRet>\n";
    } else if (kind == 14) {  // service
        doc += "<ItemServiceRet>\n";
        AppendHeader(doc, n, "Service");
        AppendRef(doc, "SalesTaxCodeRef", "STC-2", "Non");
        doc += "<SalesOrPurchase>\n<Desc>";
        AppendCopy(doc, n, 4);
        doc += "</Desc>\n<Price>55.00</Price>\n";
        AppendRef(doc, "AccountRef", "ACC-SVC", "Services");
        doc += "</SalesOrPurchase>\n</ItemServiceRet>\n";
    } else if (kind == 15) {  // assembly
        doc += "<ItemInventoryAssemblyRet>\n";
        AppendHeader(doc, n, "Desk set");
        AppendRef(doc, "SalesTaxCodeRef", "STC-1", "Tax");
        doc += "<SalesDesc>";
        AppendCopy(doc, n, 6);
        doc += "</SalesDesc>\n<SalesPrice>599.00</SalesPrice>\n";
        AppendRef(doc, "IncomeAccountRef", "ACC-INC", "Sales:Furniture");
        AppendRef(doc, "COGSAccountRef", "ACC-COGS", "Cost of Goods Sold");
        AppendRef(doc, "AssetAccountRef", "ACC-ASSET", "Inventory Asset");
        doc += "<BuildPoint>2</BuildPoint>\n<QuantityOnHand>4</QuantityOnHand>\n<AverageCost>240.00</AverageCost>\n";
        // Three component lines with quantities 1 to 3. Their ListIDs use the header's hex form
        // for n, n + 1 and n + 2 but without its decimal suffix.
        for (int line = 0; line < 3; ++line) {
            std::snprintf(buf, sizeof(buf),
                          "<ItemInventoryAssemblyLine><ItemInventoryRef><ListID>8%07zX-1</ListID>"
                          "<FullName>Catalogue:Cabinet:Part %d</FullName></ItemInventoryRef><Quantity>%d</Quantity>"
                          "</ItemInventoryAssemblyLine>\n",
                          n + line, line, line + 1);
            doc += buf;
        }
        AppendDataExt(doc, kOwner, "SyncID-ASNFZ4mrze8BI0VniavN7w==", "INTTYPE", n);
        AppendDataExt(doc, kOwner, "SyncIV-ASNFZ4mrze8BI0VniavN7w==", "INTTYPE", 4);
        doc += "</ItemInventoryAssemblyRet>\n";
    } else if (kind == 16) {  // group
        doc += "<ItemGroupRet>\n";
        AppendHeader(doc, n, "Kit");
        doc += "<ItemDesc>";
        AppendCopy(doc, n, 3);
        doc += "</ItemDesc>\n<IsPrintItemsInGroup>false</IsPrintItemsInGroup>\n";
        // Four group lines, each naming a cabinet by the hex ListID and number n + line, with
        // quantities 1 to 4.
        for (int line = 0; line < 4; ++line) {
            std::snprintf(buf, sizeof(buf),
                          "<ItemGroupLine><ItemRef><ListID>8%07zX-1</ListID><FullName>Catalogue:Cabinet:Cabinet %zu"
                          "</FullName></ItemRef><Quantity>%d</Quantity></ItemGroupLine>\n",
                          n + line, n + line, line + 1);
            doc += buf;
        }
        AppendDataExt(doc, kOwner, "SyncID-ASNFZ4mrze8BI0VniavN7w==", "INTTYPE", n);
        doc += "</ItemGroupRet>\n";
    } else if (kind == 17) {  // other charge or discount
        // Kind 17 only occurs for n % 40 equal to 17 or 37, so this alternates. n = 17 writes an
        // other-charge item and n = 37 writes a discount. The closing tag repeats the same test so
        // the two tags match.
        doc += n % 40 < 20 ? "<ItemOtherChargeRet>\n" : "<ItemDiscountRet>\n";
        AppendHeader(doc, n, "Charge");
        doc += "<ItemDesc>Handling and packing</ItemDesc>\n";
        AppendRef(doc, "AccountRef", "ACC-OTH", "Other Income");
        doc += n % 40 < 20 ? "</ItemOtherChargeRet>\n" : "</ItemDiscountRet>\n";
    } else if (kind == 18) {  // sales tax, payment, subtotal, tax group
        static const char* const kElements[] = {"ItemSalesTaxRet", "ItemPaymentRet", "ItemSubtotalRet", "ItemSalesTaxGroupRet"};
        // (n / 20) % 4 cycles the four element names over every 80 items. n = 18 gives
        // ItemSalesTaxRet, 38 ItemPaymentRet, 58 ItemSubtotalRet and 78 ItemSalesTaxGroupRet. All
        // four share the same body.
        const char* element = kElements[(n / 20) % 4];
        // The opening and closing tags are both built from `element`, so they always match.
        doc += std::string("<") + element + ">\n";
        AppendHeader(doc, n, "Misc");
        doc += "<ItemDesc>State and county sales tax</ItemDesc>\n<TaxRate>7.25</TaxRate>\n";
        AppendRef(doc, "TaxVendorRef", "VEND-TAX", "State Board of Equalization");
        AppendRef(doc, "DepositToAccountRef", "ACC-UNDEP", "Undeposited Funds");
        doc += std::string("</") + element + ">\n";
    } else {  // fixed asset, left out of the list
        doc += "<ItemFixedAssetRet>\n";
        AppendHeader(doc, n, "Van");
        doc += "<AcquiredAs>New</AcquiredAs>\n<PurchaseDesc>";
        AppendCopy(doc, n, 4);
        doc += "</PurchaseDesc>\n<PurchaseDate>2020-05-01</PurchaseDate>\n<PurchaseCost>32000.00</PurchaseCost>\n";
        AppendRef(doc, "AssetAccountRef", "ACC-FA", "Vehicles");
        doc += "</ItemFixedAssetRet>\n";
        return 0;
    }
    return 1;
}

// Wraps items 1..items in an ItemQueryRs whose statusCode is "0", the value the body's check looks
// for. Adds AppendItem's 0 or 1 into *routed, the count main expects the parsed list to hold.
std::string MakeResponse(size_t items, size_t* routed)
{
    std::string doc =
        "<?xml version=\"1.0\" ?>\n<QBXML>\n<QBXMLMsgsRs>\n"
        "<ItemQueryRs requestID=\"0\" statusCode=\"0\" statusSeverity=\"Info\" statusMessage=\"Status OK\">\n";
    // Roughly 2,200 bytes per item, so the string does not keep reallocating while tens of
    // megabytes are appended.
    doc.reserve(items * 2200);
    *routed = 0;
    // Numbering starts at 1, so item 0 (kind 0, an inventory item) is never generated.
    for (size_t n = 1; n <= items; ++n)
        *routed += static_cast<size_t>(AppendItem(doc, n));
    doc += "</ItemQueryRs>\n</QBXMLMsgsRs>\n</QBXML>\n";
    return doc;
}

}  // namespace

int main(int argc, char** argv)
{
    // Defaults to 50,000 items when no argument is given.
    size_t count = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 50000;
    size_t routed = 0;
    // Built before any fork, so the document is already resident when each child takes its
    // starting VmRSS and does not count as parse memory.
    std::string doc = MakeResponse(count, &routed);
    const double mb = doc.size() / (1024.0 * 1024.0);

    // Each of the three runs happens in its own forked child, and the fastest one is reported.
    BenchRun best = BestOf(3, [&](int* ok) {
        CQBItemList* items = new CQBItemList(1);
        CBenchSession* session = new CBenchSession;
        // The list must be attached before Parse, since the root fills whatever list it is given
        // during the parse.
        session->root.m_itemList = items;
        // The whole response goes in one call from the NUL-terminated `c_str()` buffer, as the
        // session reads it.
        session->Parse(doc.c_str(), -1, 1);
        // No recorded status, or a status code other than "0", leaves ok at 0.
        const CQBStatus* status = session->root.m_status;
        *ok = status && std::strcmp(status->m_statusCode, "0") == 0;
        return static_cast<size_t>(items->GetCount());  // the list dies with the process
    });
    // Kilobytes to megabytes (1024 KB each), matching `mb`, which also divides by 1024².
    const double peakMb = best.peakKilobytes / 1024.0;
    std::printf("response: %.1f MB, %zu items (%zu fixed assets left out), parsed whole; best of 3 runs\n", mb, count,
                count - routed);
    std::printf("parse time      %8.2f s\n", best.seconds);
    std::printf("throughput      %8.1f MB/s\n", mb / best.seconds);
    std::printf("records/s       %8.0f\n", best.records / best.seconds);
    std::printf("peak memory     %8.1f MB (%.2f x the response)\n", peakMb, peakMb / mb);
    // Peak growth spread over the parsed items. For example, a 96,000 KB peak over 47,500 items is
    // about 2,070 bytes per item.
    std::printf("per item        %8.0f bytes (response: %.0f bytes per item)\n",
                best.peakKilobytes * 1024.0 / best.records, doc.size() / static_cast<double>(count));
    // Fails if the list holds a different number of items than were routed (for 50,000 items,
    // 47,500), or if the status check failed.
    if (best.records != routed || !best.ok) {
        std::printf("parsed %zu items of %zu, status %s\n", best.records, routed, best.ok ? "ok" : "missing");
        return 1;
    }
    return 0;
}
