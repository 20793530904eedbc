// Both traces on, over store customers whose passwords reach QuickBooks in
// a custom field, in an ordinary one and in an address line (which
// QuickBooks repeats in its address block), against both simulators:
// afterwards neither trace file
// holds a password (the customers', the store login's) or a payment value,
// in any form the exchanges spell them; nor one that the store trace meets
// only under a name that says nothing, the QuickBooks trace under its own.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include "store/StoreClient.h"
#include "store/StoreOrder.h"
#include "sync/SimulatedSync.h"

namespace {

// As a form field carries it.
std::string UrlEncoded(const std::string& text)
{
    std::string out;
    for (unsigned char c : text) {
        char hex[4];
        if (c == ' ') {
            out += '+';
        } else if (c >= 0x80 || std::ispunct(c)) {
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// As XML carries it, with each way of escaping the programs and the
// simulators use.
std::vector<std::string> XmlEscaped(const std::string& text)
{
    std::string named, numeric;
    for (char c : text) {
        switch (c) {
        case '&': named += "&amp;"; numeric += "&#38;"; break;
        case '<': named += "&lt;"; numeric += "&#60;"; break;
        case '>': named += "&gt;"; numeric += "&#62;"; break;
        case '"': named += "&quot;"; numeric += "&#34;"; break;
        case '\'': named += "&apos;"; numeric += "&#39;"; break;
        default: named += c; numeric += c; break;
        }
    }
    return {named, numeric};
}

// Every way the exchanges may spell a secret.
std::vector<std::string> Spellings(const std::string& secret)
{
    std::vector<std::string> forms = {secret, UrlEncoded(secret)};
    for (const std::string& escaped : XmlEscaped(secret))
        forms.push_back(escaped);
    return forms;
}

std::string FileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class TracesSim : public SimulatedSync {
protected:
    TracesSim()
    {
        m_qbTrace = UniqueTempPath("qb-trace", ".log");
        m_storeTrace = UniqueTempPath("store-trace", ".log");
        std::remove(m_qbTrace.c_str());
        std::remove(m_storeTrace.c_str());
    }
    ~TracesSim() override
    {
        std::remove(m_qbTrace.c_str());
        std::remove(m_storeTrace.c_str());
    }

    std::string m_qbTrace;
    std::string m_storeTrace;
};

TEST_F(TracesSim, NeitherTraceKeepsAPasswordNorAPaymentValue)
{
    const std::vector<std::string> customerPasswords = {"hunter2", "p&ss<w>rd \"1\" 'x'", "Zebra-Crossing.9"};
    const std::string storePassword = "Sesame & Co 1!";
    const std::string storeLogin = "shopkeeper";
    const std::vector<std::string> paymentValues = {"4111111111111111", "12/2029", "cvc:737"};
    const std::string passphrase = "open sesame";

    LoadCompany("");
    std::string customers;
    for (size_t i = 0; i < customerPasswords.size(); ++i) {
        std::string password;
        for (char c : customerPasswords[i])
            password += c == '"' ? std::string("\\\"") : std::string(1, c);
        customers += std::string(i ? ", " : "") + "{\"id\": " + std::to_string(i + 1) + ", \"login\": \"buyer" +
                     std::to_string(i + 1) + "\", \"password\": \"" + password + "\", \"modified\": true}";
    }
    const std::string state =
        "{\"login\": \"" + storeLogin + "\", \"password\": \"" + storePassword +
        "\", \"platform\": {\"version\": \"9.07.00\"}, "
        "\"module\": {\"installed\": true, \"version\": \"5.0200\", \"install_id\": 17}, "
        "\"stores\": [{\"code\": \"S1\", \"name\": \"Main Store\", \"module_assigned\": true, "
        "\"payment_passphrase\": \"" + passphrase + "\", \"customers\": [" + customers + "], \"products\": [], "
        "\"orders\": [{\"id\": 11, \"customer_id\": 1, \"payment_fields\": ["
        "{\"label\": \"Card Number\", \"value\": \"" + paymentValues[0] + "\"}, "
        "{\"label\": \"Expiry\", \"value\": \"" + paymentValues[1] + "\"}, "
        "{\"label\": \"Security Code\", \"value\": \"" + paymentValues[2] + "\"}]}]}]}";
    ASSERT_NE("", StoreControl("state", state));

    m_settings.m_qbXmlLog = m_qbTrace;
    m_settings.m_storeXmlLog = m_storeTrace;
    m_profile.m_merchantLogin = storeLogin;
    m_profile.m_merchantPassword = storePassword;
    CFieldMappingList& list = m_profile.GetFieldMappings(MAPPINGS_CUSTOMERS);
    list.RemoveAll();
    list.Add(new CFieldMapping("login", "name", MAP_STORE_TO_QB | MAP_QB_TO_STORE | MAP_ON_CREATE), LIST_TAIL);
    list.Add(new CFieldMapping("password", "0:Color",
                               MAP_STORE_TO_QB | MAP_QB_CUSTOM | MAP_ON_CREATE | MAP_ON_UPDATE),
             LIST_TAIL);
    list.Add(new CFieldMapping("password", "notes", MAP_STORE_TO_QB | MAP_ON_CREATE | MAP_ON_UPDATE), LIST_TAIL);
    // QuickBooks prints an address line again in the address's block.
    list.Add(new CFieldMapping("password", "bill_addr1", MAP_STORE_TO_QB | MAP_ON_CREATE | MAP_ON_UPDATE),
             LIST_TAIL);
    // New store customers go to QuickBooks with their passwords; the second,
    // full run reads them back there.
    m_profile.m_customerSyncDirection = 1;
    m_profile.m_customerSyncFlags = 0x11;
    ASSERT_EQ(1, RunOnce()) << FileText(m_logPath);
    m_profile.m_customerSyncFlags = 0x11;
    ASSERT_EQ(1, RunOnce()) << FileText(m_logPath);
    const std::string company = CompanyState();
    for (const std::string& password : {customerPasswords[0], customerPasswords[2]})
    {
        ASSERT_NE(std::string::npos, company.find("\"DataExtValue\": \"" + password + "\"")) << company;
        ASSERT_NE(std::string::npos, company.find("\"Notes\": \"" + password + "\"")) << company;
    }

    // What Retrieve Payment reads goes to the same store trace.
    {
        CStoreClient client(storesim::AdminUrl().c_str(), "S1", storeLogin.c_str(), storePassword.c_str(),
                            m_storeTrace.c_str());
        if (CHttpRequestFactory* factory = qbsim::HttpRequestFactory())
            client.HttpClient()->SetRequestFactory(factory);
        CStoreOrder order;
        char prompt[256] = "";
        ASSERT_EQ(1, client.ProcessOrderPayment(11, "", passphrase.c_str(), prompt, sizeof prompt, &order))
            << client.ErrorText();
        ASSERT_EQ(3, order.m_paymentFields.GetCount());
    }

    const std::string qbText = FileText(m_qbTrace);
    const std::string storeText = FileText(m_storeTrace);
    ASSERT_NE(std::string::npos, qbText.find("<DataExtName>Color</DataExtName>")) << "the passwords went by";
    ASSERT_NE(std::string::npos, qbText.find("<BillAddressBlock>")) << "the address block went by";
    EXPECT_NE(std::string::npos, qbText.find("<DataExtValue>********</DataExtValue>"));
    EXPECT_NE(std::string::npos, storeText.find("password=\"********\""));
    EXPECT_NE(std::string::npos, storeText.find("value=\"********\""));

    std::vector<std::string> secrets = {storeLogin, passphrase};
    for (const std::string& password : customerPasswords)
        secrets.push_back(password);
    secrets.push_back(storePassword);
    for (const std::string& value : paymentValues)
        secrets.push_back(value);
    std::vector<std::string> forms;
    for (const std::string& secret : secrets) {
        for (const std::string& form : Spellings(secret))
            forms.push_back(form);
    }
    for (const std::string& form : forms) {
        EXPECT_EQ(std::string::npos, qbText.find(form)) << form << " in the QuickBooks trace";
        EXPECT_EQ(std::string::npos, storeText.find(form)) << form << " in the store trace";
    }
#if !defined(_WIN32)
    for (const std::string& path : {m_qbTrace, m_storeTrace}) {
        struct stat info = {};
        ASSERT_EQ(0, stat(path.c_str(), &info));
        EXPECT_EQ(0600, info.st_mode & 0777) << path;
    }
#endif
}

// A customer's password that goes to a QuickBooks custom field stands in
// the QuickBooks trace under that field's name; when another mapping brings
// the field's text to the store (here into the shipping company), the store
// request carries it under a name that says nothing. One run's traces share
// the secrets they meet, so the store trace masks it too.
TEST_F(TracesSim, ASecretInBothTracesIsMaskedInBoth)
{
    const std::string password = "Zebra-Crossing.9";
    const std::string owner = QB_OWNER_ID;
    LoadCompany("{\"ListID\": \"80000051-1\", \"Name\": \"buyer1\", \"TimeModified\": "
                "\"2030-01-02T09:00:00+00:00\", \"DataExtRet\": [{\"OwnerID\": \"" + owner +
                "\", \"DataExtName\": \"" + SyncIdName() + "\", \"DataExtType\": \"STR255TYPE\", "
                "\"DataExtValue\": \"1\"}, {\"OwnerID\": \"0\", \"DataExtName\": \"Color\", \"DataExtType\": "
                "\"STR255TYPE\", \"DataExtValue\": \"" + password + "\"}]}");
    LoadStore("{\"id\": 1, \"login\": \"buyer1\", \"password\": \"" + password + "\", \"ship_comp\": \"Old\", "
              "\"qb_listid\": \"80000051-1\"}");

    m_settings.m_qbXmlLog = m_qbTrace;
    m_settings.m_storeXmlLog = m_storeTrace;
    CFieldMappingList& list = m_profile.GetFieldMappings(MAPPINGS_CUSTOMERS);
    list.RemoveAll();
    list.Add(new CFieldMapping("login", "name", MAP_STORE_TO_QB | MAP_QB_TO_STORE | MAP_ON_CREATE), LIST_TAIL);
    list.Add(new CFieldMapping("password", "0:Color",
                               MAP_STORE_TO_QB | MAP_QB_CUSTOM | MAP_ON_CREATE | MAP_ON_UPDATE),
             LIST_TAIL);
    list.Add(new CFieldMapping("ship_comp", "0:Color", MAP_QB_TO_STORE | MAP_QB_CUSTOM | MAP_ON_UPDATE), LIST_TAIL);
    m_profile.m_customerSyncDirection = 2;
    m_profile.m_customerSyncFlags = 0;
    m_profile.m_lastSynchronization = "2029-01-01T00:00:00";
    ASSERT_EQ(1, RunOnce()) << FileText(m_logPath);
    const std::string customer = StoreRecord("login", "buyer1");
    ASSERT_EQ(password, Field(customer, "ship_comp")) << "the text went by: " << customer;

    const std::string qbText = FileText(m_qbTrace);
    const std::string storeText = FileText(m_storeTrace);
    EXPECT_NE(std::string::npos, qbText.find("<DataExtValue>********</DataExtValue>"));
    EXPECT_NE(std::string::npos, storeText.find("Tandrel_Customer_ShipCompany=********")) << storeText;
    for (const std::string& form : Spellings(password)) {
        EXPECT_EQ(std::string::npos, qbText.find(form)) << form << " in the QuickBooks trace";
        EXPECT_EQ(std::string::npos, storeText.find(form)) << form << " in the store trace";
    }
}

}  // namespace
