// The portable parts of Retrieve Payment and the payment information
// window: where a QuickBooks transaction came from, the rows the window
// lists, and the arithmetic of its rows, scroll bars and saved position.
#pragma once

#include <string>

class CQBInvoice;
class CStoreOrder;

// The store and the store order a transaction was created from: the first
// custom field of our owner id whose name begins with "SyncID-" gives the store id (the
// rest of the name) and the order number (its value's leading digits; none
// read as 0). False when the transaction has no such field.
bool FindStoreOrderLink(CQBInvoice& transaction, std::string* storeId, int* orderNumber);

// "Processed:", "Order Total:" and an empty row, put in front of the
// order's payment fields in that order from the top.
void AddPaymentSummaryRows(CStoreOrder& order);

// The processing choice as the store action's text: "", "mark", "process".
const char* ProcessingText(int processingIndex);
// The processing choice the dialog keeps for next time: "Process" charges
// the card, so it is never kept (nor taken from an older version's value)
// and the next order opens on "None"; every other choice as it is.
int RememberedProcessing(int processingIndex);
// What a successful retrieval did, for the box that stands in for a
// payment window that could not be opened: which transaction and order,
// what the store was asked to do, and whether the order reads processed.
std::string PaymentOutcomeText(const char* kind, const char* refNumber, int orderNumber, int processingIndex,
                               int processed);
// "Invoice", "Sales Receipt", "Sales Order"; null for any other index.
const char* TransactionKindName(int recordTypeIndex);

// The row under a content y coordinate whose rows start at top and are
// rowHeight apart; -1 above the first row, past the last, or without a
// usable row height.
int RowAt(int y, int top, int rowHeight, int rowCount);

// A scroll bar's next position for a scroll code (the SB_* values):
// lines move by 10, pages by 50, thumb codes take the given position, top
// and bottom the range's ends; the result stays within [minimum, maximum].
int NextScrollPosition(int code, int position, int thumbPosition, int minimum, int maximum);

struct WindowPlace {
    int x, y, width, height;
};
// A saved window place made visible on a work area: no bigger than the
// area, moved inside it, and at least minimum wide and high.
WindowPlace ClampToWorkArea(WindowPlace place, int areaLeft, int areaTop, int areaRight, int areaBottom, int minimum);
// A built-in place given for 96 dots per inch at the display's horizontal
// and vertical dots per inch (rounded to the nearest pixel); a resolution
// that is not positive counts as 96.
WindowPlace DefaultPlaceAtDpi(WindowPlace place, int dpiX, int dpiY);
