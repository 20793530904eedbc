/*
 * Connects tests to the QuickBooks simulator over its line protocol. Address and UseInThisProcess
 * find the simulator from QBSIM_ADDRESS or the port file, and Control sends control commands.
 * CQBSimProcessorFactory creates CQBSimProcessor objects, each bound to one simulator object id.
 * Every exchange goes through CallAnswer, which folds transport and protocol failures into an
 * Answer with a failing code, so callers only test ok. Texts are cp1252 on the program side and
 * UTF-8 on the wire.
 */
#include "support/QBSim.h"

#include <cstdlib>
#include <memory>

#include "common/Cp1252.h"
#include "support/SimFiles.h"

namespace qbsim {

// Platform parts (win32/ or posix/).
void SetProcessVariable(const char* name, const char* value);
CQBProcessorFactory* PlatformProcessorFactory();

namespace {

using qbsimwire::Answer;
using qbsimwire::Argument;

const int32_t kFail = static_cast<int32_t>(0x80004005u);  // E_FAIL
const int32_t kUnknownName = static_cast<int32_t>(0x80020006u);  // DISP_E_UNKNOWNNAME

// Empty when the port file is missing or holds no positive number.
std::string PortFileAddress()
{
    const int port = ReadSimNumber("QBSIM_DIR", "port");
    return port > 0 ? "127.0.0.1:" + std::to_string(port) : std::string();
}

Answer CallAnswer(const std::string& address, const std::string& line, std::string& error)
{
    std::string reply;
    int32_t code = Exchange(address, line, reply, error);
    Answer answer;
    // A zero code means a line came back, but it must still parse as an answer. Otherwise it is
    // treated as kFail, with the first 200 bytes of the reply in the error.
    if (code == 0) {
        answer = qbsimwire::ParseAnswer(reply);
        if (answer.valid)
            return answer;
        error = "not an answer: " + reply.substr(0, 200);
        code = kFail;
    }
    // Failures become a fresh answer marked valid, carrying the transport or parse code as hresult
    // and the error text as description, so callers read one shape.
    answer = Answer();
    answer.valid = true;
    answer.hresult = static_cast<uint32_t>(code);
    answer.description = error;
    return answer;
}

class CQBSimProcessor : public CQBRequestProcessor {
public:
    CQBSimProcessor(const std::string& address, bool newer, long object)
        : m_address(address), m_newer(newer), m_object(object)
    {
    }
    // Releases the simulator object. The result and any error are ignored, since a destructor
    // cannot report them.
    ~CQBSimProcessor() override
    {
        std::string error;
        CallAnswer(m_address, qbsimwire::CallLine("Release", m_object, m_newer, {}), error);
    }

    QBResultCode OpenConnection(const char* appId, const char* appName) override
    {
        return Call("OpenConnection", {Text(appId), Text(appName)}, nullptr);
    }
    QBResultCode BeginSession(const char* companyFile, int openMode, std::string& ticket) override
    {
        return Call("BeginSession", {Text(companyFile), Argument::Number(openMode)}, &ticket);
    }
    QBResultCode ProcessRequest(const char* ticket, const char* request, std::string& response) override
    {
        return Call("ProcessRequest", {Text(ticket), Text(request)}, &response);
    }
    QBResultCode EndSession(const char* ticket) override { return Call("EndSession", {Text(ticket)}, nullptr); }
    QBResultCode CloseConnection() override { return Call("CloseConnection", {}, nullptr); }
    QBResultCode ProcessSubscription(const char* request, std::string& response) override
    {
        if (!m_newer)
            return kUnknownName;  // the older interface has no such method
        return Call("ProcessSubscription", {Text(request)}, &response);
    }

private:
    static Argument Text(const char* text)
    {
        // A null pointer goes as an absent argument rather than an empty text.
        return text == nullptr ? Argument::None() : Argument::Text(Cp1252ToUtf8(text));
    }

    QBResultCode Call(const char* op, const std::vector<Argument>& args, std::string* result)
    {
        std::string error;
        Answer answer = CallAnswer(m_address, qbsimwire::CallLine(op, m_object, m_newer, args), error);
        // When the simulator says not ok but its hresult is not a failure (0, for example), kFail
        // is returned instead.
        if (!answer.ok) {
            QBResultCode code = static_cast<QBResultCode>(answer.hresult);
            return QBFailed(code) ? code : kFail;  // a failure must not read as success
        }
        // Text results convert back to cp1252, numeric ones become decimal text, and any other
        // kind clears the output.
        if (result != nullptr) {
            if (answer.resultKind == Answer::RESULT_TEXT)
                *result = Utf8ToCp1252(answer.resultText);
            else if (answer.resultKind == Answer::RESULT_NUMBER)
                *result = std::to_string(answer.resultNumber);
            else
                result->clear();
        }
        return QB_S_OK;
    }

    std::string m_address;
    bool m_newer;
    long m_object;
};

}  // namespace

std::string Address()
{
    const char* variable = std::getenv("QBSIM_ADDRESS");
    if (variable != nullptr && *variable != '\0' && std::string(variable) != "none")
        return variable;
    return PortFileAddress();
}

// Unlike Address, here the port file wins over an already set QBSIM_ADDRESS. The chosen address is
// then written to the process environment so the proxy loaded in this process reaches the same
// simulator.
bool UseInThisProcess()
{
    std::string address = PortFileAddress();
    if (address.empty()) {
        const char* variable = std::getenv("QBSIM_ADDRESS");
        if (variable == nullptr || *variable == '\0' || std::string(variable) == "none")
            return false;
        address = variable;
    }
    SetProcessVariable("QBSIM_ADDRESS", address.c_str());
    return true;
}

CQBProcessorFactory* ProcessorFactory()
{
    return PlatformProcessorFactory();
}

Reply Control(const std::string& command, const std::string& argsJson)
{
    Reply reply;
    const std::string address = Address();
    if (address.empty()) {
        reply.error = "no simulator runs (QBSIM_DIR, QBSIM_ADDRESS)";
        return reply;
    }
    std::string error;
    Answer answer = CallAnswer(address, qbsimwire::ControlLine(command, argsJson), error);
    reply.ok = answer.ok;
    reply.result = answer.resultJson;
    if (!answer.ok)
        reply.error = answer.description.empty() ? "the simulator refused " + command : answer.description;
    return reply;
}

bool Reset() { return Control("reset").ok; }
bool AddFault(const std::string& ruleJson) { return Control("fault", ruleJson).ok; }
bool ClearFaults() { return Control("clear_faults").ok; }

std::string State()
{
    Reply r = Control("state");
    return r.ok ? r.result : std::string();
}

std::string Journal()
{
    Reply r = Control("journal");
    return r.ok ? r.result : std::string();
}

std::string Cp1252ToUtf8(const std::string& text)
{
    std::string out;
    for (unsigned char c : text)
        qbsimwire::detail::AppendUtf8(out, static_cast<unsigned long>(Cp1252ToUnicode(c)));
    return out;
}

std::string Utf8ToCp1252(const std::string& text)
{
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        // Counts continuation bytes from the lead byte. The value 9 marks a byte that cannot start
        // a sequence (a stray continuation byte, or 0xF8 and above), which the check below
        // rejects.
        size_t extra = lead < 0x80 ? 0 : (lead & 0xE0) == 0xC0 ? 1 : (lead & 0xF0) == 0xE0 ? 2 : (lead & 0xF8) == 0xF0 ? 3 : 9;
        // The mask keeps the lead byte's payload bits. For 0xC3 (extra 1) the mask is 0x1F, giving
        // 3; with continuation byte 0xA9 the loop then makes (3 << 6) | 0x29 = 0xE9.
        unsigned long cp = extra == 0 ? lead : lead & (0x3Fu >> extra);
        // The whole sequence must fit before the end of the text.
        bool good = extra <= 3 && i + extra < text.size();
        for (size_t k = 1; good && k <= extra; ++k) {
            const unsigned char next = static_cast<unsigned char>(text[i + k]);
            good = (next & 0xC0) == 0x80;
            cp = (cp << 6) | (next & 0x3Fu);
        }
        if (!good) {
            out += '?';  // not UTF-8: one byte at a time
            ++i;
            continue;
        }
        i += extra + 1;
        const int byte = UnicodeToCp1252(static_cast<unsigned int>(cp));
        // A nonpositive result from UnicodeToCp1252 means there is no cp1252 byte, except for code
        // point 0, which stays a NUL byte.
        out += byte > 0 ? static_cast<char>(byte) : cp == 0 ? '\0' : '?';
    }
    return out;
}

}  // namespace qbsim

CQBRequestProcessor* CQBSimProcessorFactory::Create(QBProcessorKind kind, std::string* errorDescription)
{
    // A factory built without an address looks the simulator up again on every Create.
    const std::string address = m_address.empty() ? qbsim::Address() : m_address;
    if (errorDescription != nullptr)
        errorDescription->clear();
    if (address.empty())
        return nullptr;  // like a machine without QuickBooks
    const bool newer = kind == QB_PROCESSOR_NEWER;
    std::string error;
    // Object id 0 is sent because no simulator object exists yet. The answer's number is the new
    // object's id.
    qbsimwire::Answer answer = qbsim::CallAnswer(address, qbsimwire::CallLine("Create", 0, newer, {}), error);
    // A successful Create whose result is not a number still fails, with its own description.
    if (!answer.ok || answer.resultKind != qbsimwire::Answer::RESULT_NUMBER) {
        if (errorDescription != nullptr)
            *errorDescription = answer.ok ? "qbsim answered Create without an object id" : answer.description;
        return nullptr;
    }
    // The caller receives the new processor. Its destructor releases the simulator object.
    return new qbsim::CQBSimProcessor(address, newer, static_cast<long>(answer.resultNumber));
}
