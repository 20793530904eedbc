// The traces' mask over the shapes in which a secret stands in XML: as an
// attribute or an element, in any letter case, escaped or in a CDATA
// section, beside a custom field's name; however the text is cut into the
// pieces a reply arrives in.
#include <gtest/gtest.h>

#include <string>

#include "common/TraceMask.h"

namespace {

struct ShapeCase {
    const char* shape;
    const char* document;
    const char* traced;
};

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
        for (size_t split = 0; split <= document.size(); ++split) {
            CTraceMask mask = MaskWithCustomFields();
            std::string traced = mask.Feed(document.data(), split);
            traced += mask.Feed(document.data() + split, document.size() - split);
            ASSERT_EQ(c.traced, traced) << "cut at " << split;
        }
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
    mask.Reset();
    const std::string next = "<Status success=\"1\"/>";
    EXPECT_EQ(next, mask.Feed(next.data(), next.size()));
}

}  // namespace
