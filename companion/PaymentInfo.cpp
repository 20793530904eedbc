/*
 * Stateless helpers for payment retrieval and its window. They find a transaction's store order
 * link among its custom fields, build the summary rows and the outcome text, and map choice
 * indexes to text. They also do the arithmetic for row hit-testing and scroll positions, and place
 * the window on the work area at the display's resolution.
 */
#include "companion/PaymentInfo.h"

#include <cstdio>
#include <cstring>

#include "companion/OrderList.h"
#include "common/TextCompare.h"
#include "quickbooks/QBInvoice.h"
#include "quickbooks/QBSession.h"
#include "store/StoreOrder.h"

namespace {

const char kSyncIdPrefix[] = "SyncID-";

// The scroll codes of the Windows scroll bar messages.
enum {
    kLineUp = 0,
    kLineDown = 1,
    kPageUp = 2,
    kPageDown = 3,
    kThumbPosition = 4,
    kThumbTrack = 5,
    kTop = 6,
    kBottom = 7,
};

}  // namespace

bool FindStoreOrderLink(CQBInvoice& transaction, std::string* storeId, int* orderNumber)
{
    // A transaction with no custom fields has no link.
    CQBDataExtList* fields = transaction.m_dataExts.Peek();
    if (fields == nullptr)
        return false;
    // sizeof counts the terminator, so the prefix length is 7.
    const size_t prefixLength = sizeof kSyncIdPrefix - 1;
    for (CQBDataExt* field = fields->GetFirst(); field != nullptr; field = fields->GetNext()) {
        // The name prefix is compared with case; the owner id is not.
        if (std::strncmp(field->m_dataExtName, kSyncIdPrefix, prefixLength) != 0)
            continue;
        // Only the link the synchronization writes: anyone who may edit a
        // transaction can add a public field of the same name, and it would
        // open another order's card data with the stored password.
        if (!TextEqualsNoCase(field->m_ownerID, QB_OWNER_ID))
            continue;
        *storeId = field->m_dataExtName + prefixLength;
        // Value "1234abc" gives 1234; " 12" gives 0, because the blank stops the digit scan.
        const char* value = field->m_dataExtValue;
        const char* end = value;
        // Leading digits only: no blanks, no sign.
        while (*end >= '0' && *end <= '9')
            ++end;
        *orderNumber = ReadOrderNumber(value, end);
        // The first matching field wins; later ones are ignored.
        return true;
    }
    return false;
}

void AddPaymentSummaryRows(CStoreOrder& order)
{
    // Each row goes in at the head, so the last one added, "Processed:", ends on top.
    order.m_paymentFields.Add(new CStorePaymentField("", ""), LIST_HEAD);
    order.m_paymentFields.Add(new CStorePaymentField("Order Total:", order.m_total), LIST_HEAD);
    order.m_paymentFields.Add(new CStorePaymentField("Processed:", order.m_processed ? "Yes" : "No"), LIST_HEAD);
}

const char* ProcessingText(int processingIndex)
{
    switch (processingIndex) {
    case 1:  return "mark";
    case 2:  return "process";
    default: return "";
    }
}

std::string PaymentOutcomeText(const char* kind, const char* refNumber, int orderNumber, int processingIndex,
                               int processed)
{
    char head[600];
    // Kind and reference are capped at 40 and 200 characters, so the line fits in 600 bytes; a
    // null kind or reference prints as empty.
    std::snprintf(head, sizeof head, "The payment information window could not be opened (%.40s %.200s, Order #%d).\n",
                  kind ? kind : "", refNumber ? refNumber : "", orderNumber);
    std::string text = head;
    switch (processingIndex) {
    case 2:  text += "The store has processed the payment.\n"; break;
    case 1:  text += "The store has marked the payment as processed.\n"; break;
    // Any index other than 1 or 2 is reported as read only.
    default: text += "The payment was only read; nothing was processed.\n"; break;
    }
    text += processed ? "Processed: Yes" : "Processed: No";
    return text;
}

int RememberedProcessing(int processingIndex)
{
    // 2 becomes 0; 0 and 1 are kept.
    return processingIndex == 2 ? 0 : processingIndex;
}

const char* TransactionKindName(int recordTypeIndex)
{
    switch (recordTypeIndex) {
    case 0:  return "Invoice";
    case 1:  return "Sales Receipt";
    case 2:  return "Sales Order";
    default: return nullptr;
    }
}

int RowAt(int y, int top, int rowHeight, int rowCount)
{
    // The y < top check is needed because division truncates toward zero: y=5, top=10 would
    // otherwise give row 0.
    if (rowHeight <= 0 || y < top)
        return -1;
    // y=75, top=10, rowHeight=20: 65/20 is 3, which is row 3 if there are at least 4 rows.
    const int row = (y - top) / rowHeight;
    return row < rowCount ? row : -1;
}

int NextScrollPosition(int code, int position, int thumbPosition, int minimum, int maximum)
{
    int next = position;
    switch (code) {
    case kLineUp:        next = position - 10; break;
    case kLineDown:      next = position + 10; break;
    case kPageUp:        next = position - 50; break;
    case kPageDown:      next = position + 50; break;
    case kThumbPosition:
    case kThumbTrack:    next = thumbPosition; break;
    case kTop:           next = minimum; break;
    case kBottom:        next = maximum; break;
    default:             break;
    }
    // The upper bound is applied first, so when minimum exceeds maximum the result is minimum.
    if (next > maximum)
        next = maximum;
    if (next < minimum)
        next = minimum;
    return next;
}

WindowPlace ClampToWorkArea(WindowPlace place, int areaLeft, int areaTop, int areaRight, int areaBottom, int minimum)
{
    // Wide arithmetic: a broken saved value may sit at the int range's ends.
    long long x = place.x, y = place.y, width = place.width, height = place.height;
    const long long areaWidth = static_cast<long long>(areaRight) - areaLeft;
    const long long areaHeight = static_cast<long long>(areaBottom) - areaTop;
    // Shrink to the area, then grow to the minimum, then pull back from the right and bottom
    // edges, then from the left and top, so the top-left corner always lands inside. For example,
    // area 0 to 1000, x=900, width=300 gives x=700.
    if (width > areaWidth)
        width = areaWidth;
    if (height > areaHeight)
        height = areaHeight;
    if (width < minimum)
        width = minimum;
    if (height < minimum)
        height = minimum;
    if (x + width > areaRight)
        x = areaRight - width;
    if (y + height > areaBottom)
        y = areaBottom - height;
    if (x < areaLeft)
        x = areaLeft;
    if (y < areaTop)
        y = areaTop;
    return WindowPlace{static_cast<int>(x), static_cast<int>(y), static_cast<int>(width), static_cast<int>(height)};
}

namespace {

int AtDpi(int value, int dpi)
{
    // A resolution that is not positive leaves the value unchanged.
    if (dpi <= 0)
        dpi = 96;
    // Rounds half away from zero: 3 at 144 dpi gives (864+96)/192 = 5, and -3 gives -5.
    const long long scaled = (static_cast<long long>(value) * dpi * 2 + (value >= 0 ? 96 : -96)) / (96 * 2);
    return static_cast<int>(scaled);
}

}  // namespace

WindowPlace DefaultPlaceAtDpi(WindowPlace place, int dpiX, int dpiY)
{
    // x and width scale by the horizontal resolution; y and height by the vertical one.
    return WindowPlace{AtDpi(place.x, dpiX), AtDpi(place.y, dpiY), AtDpi(place.width, dpiX), AtDpi(place.height, dpiY)};
}
