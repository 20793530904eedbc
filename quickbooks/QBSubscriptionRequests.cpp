// The subscription of the system's File submenu in QuickBooks and its
// removal. Both texts are fixed: nothing of the user's goes into them.
#include "quickbooks/QBSession.h"

// Must equal, character for character, the CLSID written in kAddUIExtension, because the
// subscription names the callback class by that text.
const char QB_CALLBACK_CLSID[] = "{DC1C18C3-F987-4AAB-8286-BCC6BAA1834D}";

namespace {

// A qbXML 3.0 subscription that adds three items to QuickBooks' File menu. QuickBooks reports a
// chosen item by its EventTag, not by the MenuText the user sees.
const char kAddUIExtension[] =
    "<?xml version=\"1.0\" ?>\n"
    "<?qbxml version=\"3.0\" ?>\n"
    "<QBXML>\n"
    "\t<QBXMLSubscriptionMsgsRq>\n"
    "\t\t<UIExtensionSubscriptionAddRq>\n"
    "\t\t\t<UIExtensionSubscriptionAdd>\n"
    "\t\t\t\t<SubscriberID>{9A51ABD8-69EC-4292-81BB-FFF91A36F2A9}</SubscriberID>\n"
    "\t\t\t\t<COMCallbackInfo>\n"
    "\t\t\t\t\t<AppName>Kestrine</AppName>\n"
    "\t\t\t\t\t<CLSID>{DC1C18C3-F987-4AAB-8286-BCC6BAA1834D}</CLSID>\n"
    "\t\t\t\t</COMCallbackInfo>\n"
    "\t\t\t\t<MenuExtensionSubscription>\n"
    "\t\t\t\t\t<AddToMenu>File</AddToMenu>\n"
    "\t\t\t\t\t<Submenu>\n"
    "\t\t\t\t\t\t<MenuItem>\n"
    "\t\t\t\t\t\t\t<MenuText>Synchronize</MenuText>\n"
    "\t\t\t\t\t\t\t<EventTag>Synchronize</EventTag>\n"
    "\t\t\t\t\t\t</MenuItem>\n"
    "\t\t\t\t\t\t<MenuItem>\n"
    "\t\t\t\t\t\t\t<MenuText>Download Orders</MenuText>\n"
    "\t\t\t\t\t\t\t<EventTag>DownloadOrders</EventTag>\n"
    "\t\t\t\t\t\t</MenuItem>\n"
    "\t\t\t\t\t\t<MenuItem>\n"
    "\t\t\t\t\t\t\t<MenuText>Retrieve Payment Information</MenuText>\n"
    "\t\t\t\t\t\t\t<EventTag>RetrievePayment</EventTag>\n"
    "\t\t\t\t\t\t</MenuItem>\n"
    "\t\t\t\t\t</Submenu>\n"
    "\t\t\t\t</MenuExtensionSubscription>\n"
    "\t\t\t</UIExtensionSubscriptionAdd>\n"
    "\t\t</UIExtensionSubscriptionAddRq>\n"
    "\t</QBXMLSubscriptionMsgsRq>\n"
    "</QBXML>\n";

// Removes the UI-extension subscription of the same SubscriberID that the add request gives.
const char kDeleteUIExtension[] =
    "<?xml version=\"1.0\" ?>\n"
    "<?qbxml version=\"3.0\" ?>\n"
    "<QBXML>\n"
    "\t<QBXMLSubscriptionMsgsRq>\n"
    "\t\t<SubscriptionDelRq>\n"
    "\t\t\t<SubscriberID>{9A51ABD8-69EC-4292-81BB-FFF91A36F2A9}</SubscriberID>\n"
    "\t\t\t<SubscriptionType>UIExtension</SubscriptionType>\n"
    "\t\t</SubscriptionDelRq>\n"
    "\t</QBXMLSubscriptionMsgsRq>\n"
    "</QBXML>\n";

}  // namespace

// Goes through SendSubscription, not SendRequest, because this is a subscription message set
// rather than a request against a company file.
int CQBSession::AddUIExtension()
{
    return SendSubscription(kAddUIExtension);
}

int CQBSession::DeleteUIExtension()
{
    return SendSubscription(kDeleteUIExtension);
}
