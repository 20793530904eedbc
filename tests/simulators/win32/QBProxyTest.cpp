// The registered qbproxy DLL as COM hands it to the programs: what reaches
// the company simulator from each call, the older class without the
// subscription call, and where the proxy looks for the simulator.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "quickbooks/QBRequestProcessor.h"
#include "support/QBSim.h"

namespace {

// Drives the proxy's request processor through COM against a running company simulator and checks,
// in the simulator's journal, which arguments each call delivered. SetUp asks for the simulator in
// this process, resets it and clears its faults, then saves its address so that TearDown can
// restore QBSIM_ADDRESS after a test that changes it. Journal takes one snapshot of the journal
// text, and LastArgs scans that snapshot for the last entry of an operation. The tests cover
// conversion of texts to UTF-8, the older processor kind that lacks ProcessSubscription, and how
// Create finds the simulator: first the environment variable, then the registry.
typedef std::unique_ptr<CQBRequestProcessor> ProcessorPtr;

// Key under HKEY_CURRENT_USER whose Address value the last test writes and then restores.
const char kAddressKey[] = "Software\\Tandrel Simulators\\qbsim";

// The simulator's journal, read with the protocol's own JSON reader: the
// programs' parser keeps no difference between null and "".
class Journal {
public:
    // The journal text is fetched only once, here, so a Journal never sees calls made after it was
    // built; the tests build a new one after the calls they check.
    Journal() : m_text(qbsim::Journal()) {}

    // The args of the last call of the operation: texts as they are, null
    // as "<null>", numbers as their digits.
    std::vector<std::string> LastArgs(const std::string& op) const
    {
        using namespace qbsimwire::detail;
        // The reader walks a top-level array of objects by hand; any shape it does not expect ends
        // the scan and returns what it has, so a cut or odd journal gives the last match before
        // that point, or an empty vector.
        std::vector<std::string> last;
        size_t at = 0;
        SkipSpace(m_text, at);
        if (at >= m_text.size() || m_text[at] != '[')
            return last;
        ++at;
        for (;;) {
            SkipSpace(m_text, at);
            if (at >= m_text.size() || m_text[at] != '{')
                return last;
            ++at;
            // Each entry's op and args are gathered on their own and kept only if op matches once
            // the object closes. For entries OpenConnection, BeginSession, OpenConnection, the
            // second OpenConnection's args are returned.
            std::string entryOp;
            std::vector<std::string> args;
            for (;;) {
                std::string key;
                SkipSpace(m_text, at);
                if (!ReadString(m_text, at, key))
                    return last;
                SkipSpace(m_text, at);
                ++at;  // ':'
                SkipSpace(m_text, at);
                // Keys may come in any order; args read before op still count, because the
                // comparison waits for the end of the object.
                if (key == "op") {
                    ReadString(m_text, at, entryOp);
                } else if (key == "args" && m_text[at] == '[') {
                    ++at;
                    SkipSpace(m_text, at);
                    while (at < m_text.size() && m_text[at] != ']') {
                        std::string value;
                        // start marks the raw token so that a non-string value can be copied as
                        // written: the number 1 becomes "1", and a value starting with the four
                        // characters null becomes "<null>", which keeps it apart from an empty
                        // string.
                        const size_t start = at;
                        if (m_text[at] == '"')
                            ReadString(m_text, at, value);
                        else if (SkipValue(m_text, at))
                            value = m_text.compare(start, 4, "null") == 0 ? "<null>" : m_text.substr(start, at - start);
                        else
                            return last;
                        args.push_back(value);
                        SkipSpace(m_text, at);
                        // The comma between elements is optional to this reader; only ']' or the
                        // end of the text stops the loop.
                        if (at < m_text.size() && m_text[at] == ',')
                            ++at;
                        SkipSpace(m_text, at);
                    }
                    // Steps over the closing ']'.
                    ++at;
                } else if (!SkipValue(m_text, at)) {
                    return last;
                }
                SkipSpace(m_text, at);
                if (at < m_text.size() && m_text[at] == ',') {
                    ++at;
                    continue;
                }
                ++at;  // '}'
                break;
            }
            if (entryOp == op)
                last = args;
            SkipSpace(m_text, at);
            // No comma after an object means the array ended or the text ran out, so the last
            // match found is returned.
            if (at >= m_text.size() || m_text[at] != ',')
                return last;
            ++at;
        }
    }

private:
    std::string m_text;
};

class QBProxy : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp stops the test before its body, so no test runs without a reset
        // simulator.
        ASSERT_TRUE(qbsim::UseInThisProcess()) << "the company simulator is not running (QBSIM_DIR)";
        ASSERT_TRUE(qbsim::Reset());
        ASSERT_TRUE(qbsim::ClearFaults());
        // Saved so that TearDown can put QBSIM_ADDRESS back after a test sets it to other values
        // or removes it.
        m_address = qbsim::Address();
    }
    void TearDown() override { SetEnvironmentVariableA("QBSIM_ADDRESS", m_address.c_str()); }

    static CQBRequestProcessor* Create(QBProcessorKind kind, std::string* error)
    {
        // Goes through DefaultQBProcessorFactory, so each test gets its processor from the same
        // factory the program code calls.
        return DefaultQBProcessorFactory()->Create(kind, error);
    }

    // Member of the fixture, so the scope lasts from before SetUp until after TearDown of each
    // test.
    qbsim::CApartmentScope m_com;
    std::string m_address;
};

TEST_F(QBProxy, EveryCallReachesTheCompanyWithItsArguments)
{
    std::string error, ticket, response;
    // No application id is no string, an empty one is empty; texts arrive as UTF-8.
    ProcessorPtr p(Create(QB_PROCESSOR_NEWER, &error));
    ASSERT_TRUE(p != nullptr) << error;
    ASSERT_EQ(QB_S_OK, p->OpenConnection(nullptr, "Kestrine \x80"));
    // A fresh Journal is read after the call, because an older one would hold only the earlier
    // text.
    EXPECT_EQ((std::vector<std::string>{"<null>", "Kestrine \xE2\x82\xAC"}), Journal().LastArgs("OpenConnection"));
    // A new processor is created for the second OpenConnection instead of reusing the one already
    // connected.
    p.reset(Create(QB_PROCESSOR_NEWER, &error));
    ASSERT_TRUE(p != nullptr) << error;
    ASSERT_EQ(QB_S_OK, p->OpenConnection("", "Kestrine"));
    EXPECT_EQ((std::vector<std::string>{"", "Kestrine"}), Journal().LastArgs("OpenConnection"));
    // The cp1252 bytes E9 and 80 in the path must arrive in their UTF-8 forms, which the journal
    // check below confirms.
    ASSERT_EQ(QB_S_OK, p->BeginSession("C:\\Books\\Caf\xE9 \x80.qbw", 1, ticket));
    EXPECT_NE("", ticket);
    ASSERT_EQ(QB_S_OK, p->ProcessRequest(ticket.c_str(),
                                         "<?xml version=\"1.0\" ?><?qbxml version=\"2.0\" ?><QBXML><QBXMLMsgsRq "
                                         "onError=\"stopOnError\"><HostQueryRq requestID=\"1\"/></QBXMLMsgsRq></QBXML>",
                                         response));
    EXPECT_NE(std::string::npos, response.find("<HostQueryRs requestID=\"1\" statusCode=\"0\"")) << response;
    EXPECT_EQ(QB_S_OK, p->EndSession(ticket.c_str()));
    EXPECT_EQ(QB_S_OK, p->CloseConnection());
    // The processor is released before the journal is read. The Release check expects no
    // arguments, whether or not a Release entry was logged.
    p.reset();

    Journal journal;
    // The number 1 given to BeginSession comes back as its digits, because the reader copies
    // non-string values raw.
    EXPECT_EQ((std::vector<std::string>{"C:\\Books\\Caf\xC3\xA9 \xE2\x82\xAC.qbw", "1"}), journal.LastArgs("BeginSession"));
    EXPECT_EQ((std::vector<std::string>{ticket}), journal.LastArgs("EndSession"));
    EXPECT_TRUE(journal.LastArgs("Release").empty());
}

TEST_F(QBProxy, TheOlderClassHasNoSubscriptionCall)
{
    std::string error, response;
    ProcessorPtr p(Create(QB_PROCESSOR_OLDER, &error));
    ASSERT_TRUE(p != nullptr) << error;
    // The older kind has no ProcessSubscription, so the call yields the dispatch error for an
    // unknown name, cast to the result type; a connection still opens afterwards.
    EXPECT_EQ(static_cast<QBResultCode>(DISP_E_UNKNOWNNAME), p->ProcessSubscription("<QBXML/>", response));
    EXPECT_EQ(QB_S_OK, p->OpenConnection(nullptr, "Kestrine"));
}

TEST_F(QBProxy, WhereTheProxyFindsTheCompany)
{
    // error starts non-empty, so the next check shows that Create clears it when no simulator is
    // configured.
    std::string error = "stale";
    // None configured: like a machine without QuickBooks, no description.
    SetEnvironmentVariableA("QBSIM_ADDRESS", "none");
    EXPECT_EQ(nullptr, Create(QB_PROCESSOR_NEWER, &error));
    EXPECT_EQ("", error);

    // Configured but not answering: the socket's failure, described.
    SetEnvironmentVariableA("QBSIM_ADDRESS", "127.0.0.1:1");
    EXPECT_EQ(nullptr, Create(QB_PROCESSOR_NEWER, &error));
    // find must return 0: the description has to begin with this text, whatever socket detail
    // follows it.
    EXPECT_EQ(0u, error.find("qbsim at 127.0.0.1:1: connect failed")) << error;

    // Without the variable: the registry value (what a local server started by COM reads).
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, kAddressKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
    char previous[256] = "";
    // One byte is held back, and previous starts zeroed, so the copy stays terminated even if the
    // stored value has no terminator.
    DWORD size = sizeof previous - 1;
    const bool hadValue = RegQueryValueExA(key, "Address", nullptr, nullptr, reinterpret_cast<BYTE*>(previous), &size) == ERROR_SUCCESS;
    RegSetValueExA(key, "Address", 0, REG_SZ, reinterpret_cast<const BYTE*>(m_address.c_str()),
                   static_cast<DWORD>(m_address.size() + 1));
    // With the variable removed, the proxy falls back to the registry value written just above.
    SetEnvironmentVariableA("QBSIM_ADDRESS", nullptr);
    ProcessorPtr p(Create(QB_PROCESSOR_NEWER, &error));
    EXPECT_TRUE(p != nullptr) << error;
    p.reset();
    // The earlier value is written back only if one was there before.
    if (hadValue)
        RegSetValueExA(key, "Address", 0, REG_SZ, reinterpret_cast<const BYTE*>(previous), static_cast<DWORD>(strlen(previous) + 1));
    RegCloseKey(key);
}

}  // namespace
