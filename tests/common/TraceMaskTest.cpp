// The traces' mask over the shapes in which a secret stands in XML: as an
// attribute or an element, in any letter case, escaped or in a CDATA
// section, beside a custom field's name; however the text is cut into the
// pieces a reply arrives in.
#include <gtest/gtest.h>

#include <string>

#include "common/TraceMask.h"

namespace {

// shape labels the case in SCOPED_TRACE. traced is the exact text the mask must give back for
// document.
struct ShapeCase {
    const char* shape;
    const char* document;
    const char* traced;
};

// The cases that stay "kept" bound where masking applies. value is a secret only under
// PaymentField, and Notes only under CustomerMod or CustomerRet, not InvoiceRet. Names match
// whole, so xpassword and PasswordHint pass through. An empty element gets no mask.
const ShapeCase kShapes[] = {
    {"attribute", "<Customer id=\"7\" login=\"bob\" password=\"hunter2\"/>",
     "<Customer id=\"7\" login=\"bob\" password=\"********\"/>"},
    {"attribute, other case and quotes", "<CUSTOMER PassWord = 'hunter2' LOGIN='bob'></CUSTOMER>",
     "<CUSTOMER PassWord = '********' LOGIN='bob'></CUSTOMER>"},
    {"attribute, escaped", "<Customer password=\"a&amp;b&quot;c&lt;d>e\"/>",
     "<Customer password=\"********\"/>"},
    {"attribute on its own line", "<Order id=\"3\"><Customer\n\tid=\"9\"\n\tpassword=\"pw 9\"\n/></Order>",
     "<Order id=\"3\"><Customer\n\tid=\"9\"\n\tpassword=\"********\"\n/></Order>"},
    {"element", "<Customer id=\"7\"><password>hunter2</password><login>bob</login></Customer>",
     "<Customer id=\"7\"><password>********</password><login>bob</login></Customer>"},
    {"element, other case, escaped", "<PASSWORD>p&amp;w&#33;</PASSWORD>", "<PASSWORD>********</PASSWORD>"},
    {"element, CDATA", "<Password><![CDATA[a<b]]>c]]></Password>", "<Password>********</Password>"},
    {"element, empty", "<Password></Password><Password/>", "<Password></Password><Password/>"},
    {"payment value attribute", "<PaymentField label=\"Card:\" value=\"4111 1111 1111 1111\"/>",
     "<PaymentField label=\"Card:\" value=\"********\"/>"},
    {"payment value element", "<paymentfield label=\"Expiry:\"><Value>12/29</Value></paymentfield>",
     "<paymentfield label=\"Expiry:\"><Value>********</Value></paymentfield>"},
    {"a value elsewhere is no secret", "<OrderItem value=\"kept\"><value>kept</value></OrderItem>",
     "<OrderItem value=\"kept\"><value>kept</value></OrderItem>"},
    {"names are whole", "<Customer xpassword=\"kept\" password_hint=\"kept\"><PasswordHint>kept</PasswordHint>"
     "</Customer>",
     "<Customer xpassword=\"kept\" password_hint=\"kept\"><PasswordHint>kept</PasswordHint></Customer>"},
    {"after a comment with a quote", "<?xml version=\"1.0\"?><!-- it's <x password=\"no\"> --><C password=\"pw\"/>",
     "<?xml version=\"1.0\"?><!-- it's <x password=\"no\"> --><C password=\"********\"/>"},
    {"custom field named a secret",
     "<CustomerRet><DataExtRet><OwnerID>0</OwnerID><DataExtName>Web Password</DataExtName>"
     "<DataExtType>STR255TYPE</DataExtType><DataExtValue>hunter2</DataExtValue></DataExtRet>"
     "<DataExtRet><OwnerID>0</OwnerID><DataExtName>Color</DataExtName><DataExtValue>Red</DataExtValue></DataExtRet>"
     "</CustomerRet>",
     "<CustomerRet><DataExtRet><OwnerID>0</OwnerID><DataExtName>Web Password</DataExtName>"
     "<DataExtType>STR255TYPE</DataExtType><DataExtValue>********</DataExtValue></DataExtRet>"
     "<DataExtRet><OwnerID>0</OwnerID><DataExtName>Color</DataExtName><DataExtValue>Red</DataExtValue></DataExtRet>"
     "</CustomerRet>"},
    {"custom field, escaped name, other case",
     "<DataExtModRq><DataExtMod><DataExtName>WEB &amp; PIN</DataExtName><ListObjRef><ListID>1</ListID>"
     "</ListObjRef><DataExtValue>12&lt;34</DataExtValue></DataExtMod></DataExtModRq>",
     "<DataExtModRq><DataExtMod><DataExtName>WEB &amp; PIN</DataExtName><ListObjRef><ListID>1</ListID>"
     "</ListObjRef><DataExtValue>********</DataExtValue></DataExtMod></DataExtModRq>"},
    {"ordinary field named a secret",
     "<CustomerModRq><CustomerMod><ListID>8-1</ListID><Notes>hunter2</Notes></CustomerMod></CustomerModRq>"
     "<CustomerRet><NOTES>hunter2</NOTES><BillAddress><Addr1>1 Main St</Addr1><Addr2>hunter2</Addr2></BillAddress>"
     "</CustomerRet><InvoiceRet><Notes>kept</Notes></InvoiceRet>",
     "<CustomerModRq><CustomerMod><ListID>8-1</ListID><Notes>********</Notes></CustomerMod></CustomerModRq>"
     "<CustomerRet><NOTES>********</NOTES><BillAddress><Addr1>1 Main St</Addr1><Addr2>********</Addr2></BillAddress>"
     "</CustomerRet><InvoiceRet><Notes>kept</Notes></InvoiceRet>"},
};

// Each call builds a new mask. "Web & Pin" is given unescaped yet must match "WEB &amp; PIN", so
// custom-field names match after unescaping and in any case. Each AddSecretElement pairs a parent
// element with the child whose text is secret.
CTraceMask MaskWithCustomFields()
{
    CTraceMask mask;
    mask.AddSecretCustomField("Web Password");
    mask.AddSecretCustomField("Web & Pin");
    mask.AddSecretElement("CustomerMod", "Notes");
    mask.AddSecretElement("CustomerRet", "Notes");
    mask.AddSecretElement("BillAddress", "Addr2");
    return mask;
}

TEST(TraceMask, EveryShapeOfASecretIsMaskedWhereverTheReplyIsCut)
{
    for (const ShapeCase& c : kShapes) {
        SCOPED_TRACE(c.shape);
        const std::string document = c.document;
        // Every cut is tried, from 0 (all in the second feed) to the full length (all in the
        // first). A new mask is used each time because the mask carries state from one Feed to the
        // next.
        for (size_t split = 0; split <= document.size(); ++split) {
            CTraceMask mask = MaskWithCustomFields();
            // Feed returns only the text it can release so far. The two returns joined must equal
            // the whole expected trace, and here no Flush is called.
            std::string traced = mask.Feed(document.data(), split);
            traced += mask.Feed(document.data() + split, document.size() - split);
            // ASSERT ends the test at the first cut that fails, so one failing shape does not
            // report every cut.
            ASSERT_EQ(c.traced, traced) << "cut at " << split;
        }
        // The same document again, one byte per Feed, which is the finest cut possible.
        CTraceMask mask = MaskWithCustomFields();
        std::string traced;
        for (char byte : document)
            traced += mask.Feed(&byte, 1);
        EXPECT_EQ(c.traced, traced) << "a byte at a time";
    }
}

TEST(TraceMask, ANewDocumentForgetsWhereTheLastOneStopped)
{
    CTraceMask mask = MaskWithCustomFields();
    // A reply cut inside a secret, then the next one.
    EXPECT_EQ("<Customer password=\"", mask.Feed("<Customer password=\"hunt", 24));
    // Without Reset, the next document would be read as the rest of that unfinished secret.
    mask.Reset();
    const std::string next = "<Status success=\"1\"/>";
    EXPECT_EQ(next, mask.Feed(next.data(), next.size()));
}

// A value masked by its name is a secret wherever else it stands: in
// QuickBooks' printed address block beside the address line that names it,
// in any other element or attribute, in the other trace and in a request's
// form field, alone or inside a longer value. A secret of fewer than four
// characters masks only a value that is all of it.
TEST(TraceMask, AValueMaskedByItsNameIsMaskedWhereverItStands)
{
    // "Zebra-Crossing.9" is masked by name in BillAddress/Addr1. It is then masked wherever it
    // appears: alone in the block's Addr1, and inside "Oslo Zebra-Crossing.9", where the whole
    // Addr2 is masked. The three-letter "pin" is masked where it is a whole value (Notes, Fax) but
    // not inside "pin 12" in Phone.
    const std::string customer =
        "<CustomerRet><Name>Ann</Name><BillAddress><Addr1>Zebra-Crossing.9</Addr1><City>Oslo</City></BillAddress>"
        "<BillAddressBlock><Addr1>Zebra-Crossing.9</Addr1><Addr2>Oslo Zebra-Crossing.9</Addr2>"
        "<Addr3>Oslo</Addr3></BillAddressBlock><Notes>pin</Notes><Fax>pin</Fax><Phone>pin 12</Phone></CustomerRet>";
    const std::string masked =
        "<CustomerRet><Name>Ann</Name><BillAddress><Addr1>********</Addr1><City>Oslo</City></BillAddress>"
        "<BillAddressBlock><Addr1>********</Addr1><Addr2>********</Addr2>"
        "<Addr3>Oslo</Addr3></BillAddressBlock><Notes>********</Notes><Fax>********</Fax><Phone>pin 12</Phone>"
        "</CustomerRet>";
    for (size_t split = 0; split <= customer.size(); ++split) {
        CTraceMask mask;
        mask.AddSecretElement("BillAddress", "Addr1");
        mask.AddSecretElement("CustomerRet", "Notes");
        std::string traced = mask.Feed(customer.data(), split);
        traced += mask.Feed(customer.data() + split, customer.size() - split);
        // Flush releases whatever the mask still holds at the end, so held-back text is part of
        // the compared trace.
        traced += mask.Flush();
        ASSERT_EQ(masked, traced) << "cut at " << split;
    }

    // The block first: only a reading of the whole document finds it.
    const std::string blockFirst = "<CustomerRet><BillAddressBlock><Addr1>Zebra-Crossing.9</Addr1></BillAddressBlock>"
                                   "<BillAddress><Addr1>Zebra-Crossing.9</Addr1></BillAddress></CustomerRet>";
    CTraceMask qb;
    qb.AddSecretElement("BillAddress", "Addr1");
    // Learn reads the whole document before feeding. That is the only way the block's Addr1, which
    // comes before the named BillAddress/Addr1, is already known as a secret.
    qb.Learn(blockFirst);
    EXPECT_EQ("<CustomerRet><BillAddressBlock><Addr1>********</Addr1></BillAddressBlock>"
              "<BillAddress><Addr1>********</Addr1></BillAddress></CustomerRet>",
              qb.Feed(blockFirst.data(), blockFirst.size()) + qb.Flush());

    // The store's trace of the same run shares what the QuickBooks trace met.
    CTraceMask store;
    // The store mask has no names of its own. bill_addr1 is masked only because its value is among
    // the secrets shared from qb.
    store.UseSecrets(qb.Secrets());
    const std::string reply = "<Customer id=\"1\" bill_addr1=\"Zebra-Crossing.9\" bill_city=\"Oslo\"/>";
    EXPECT_EQ("<Customer id=\"1\" bill_addr1=\"********\" bill_city=\"Oslo\"/>",
              store.Feed(reply.data(), reply.size()) + store.Flush());
    const char body[] = "Tandrel_Customer_BillAddr1=Zebra-Crossing.9&Tandrel_Customer_BillCity=Oslo";
    // sizeof minus one leaves out the array's NUL. With a form content type, the value of each
    // field is checked against the shared secrets.
    EXPECT_EQ("Tandrel_Customer_BillAddr1=********&Tandrel_Customer_BillCity=Oslo",
              MaskTraceBody(body, sizeof body - 1, "application/x-www-form-urlencoded", qb.Secrets().get()));
    // A form field masked by its name is remembered too.
    CTraceSecrets secrets;
    const char sent[] = "Tandrel_Customer_Password=Open%20S%26same&Tandrel_Customer_Login=ann";
    // The Password field is masked by its name, and its decoded value "Open S&same" is recorded in
    // secrets. Login's value is not secret, so "ann" is not recorded.
    MaskTraceBody(sent, sizeof sent - 1, "application/x-www-form-urlencoded", &secrets);
    EXPECT_TRUE(secrets.Reveals("Open S&same"));
    EXPECT_FALSE(secrets.Reveals("ann"));
}

}  // namespace
