#include "quickbooks/QBSession.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/AppendFile.h"
#include "common/TextCompare.h"
#include "common/TextCopy.h"
#include "quickbooks/XmlWriter.h"

const char QB_OWNER_ID[] = "{9A51ABD8-69EC-4292-81BB-FFF91A36F2A9}";

namespace {

const char kHostQuery[] =
    "<?xml version=\"1.0\" ?>\n"
    "<?qbxml version=\"2.0\" ?>\n"
    "<QBXML>\n"
    "\t<QBXMLMsgsRq onError = \"stopOnError\">\n"
    "\t\t<HostQueryRq />\n"
    "\t</QBXMLMsgsRq>\n"
    "</QBXML>\n";

const char kLoadFailure[] = "Unable to load QBXML object";

// A request's status code as the session has always read it (atoi).
int StatusCode(const CQBStatus* status)
{
    return std::atoi(status->m_statusCode);
}

struct HResultEntry {
    unsigned int code;
    const char* text;
};

// The apostrophes of the two certificate texts are code page 1252's right
// single quotation mark (0x92).
const HResultEntry kHResultTexts[] = {
    {0x80040400, "QuickBooks found an error when parsing the provided XML text stream."},
    {0x80040401, "Could not access QuickBooks."},
    {0x80040402, "Unexpected error. Check the qbsdklog.txt file for possible additional information."},
    {0x80040403, "Could not open the specified QuickBooks company data file."},
    {0x80040404, "The version of QuickBooks currently running does not support qbXML."},
    {0x80040405, "qbXML components have not been installed."},
    {0x80040406, "Could not determine the version of the QuickBooks company data file, or the data file has been modified and "
                 "requires a newer version of QuickBooks."},
    {0x80040407, "The installation of QuickBooks appears to be incomplete. Please reinstall QuickBooks."},
    {0x80040408, "Could not start QuickBooks."},
    {0x80040409, "The current version of QuickBooks cannot work with the specified company data file."},
    {0x8004040A, "QuickBooks company data file is already open and it is different from the one requested."},
    {0x8004040B, "Could not get the name of the current QuickBooks company data file."},
    {0x8004040C, "BeginSession method has not been called or it did not succeed."},
    {0x8004040D, "The ticket parameter is invalid."},
    {0x8004040E, "There is not enough memory to complete the request."},
    {0x8004040F, "The OpenConnection method has not been called."},
    {0x80040410, "The QuickBooks company data file is currently open in a mode other than the one specified by your application."},
    {0x80040411, "Before calling the BeginSession method, you must call the EndSession method to terminate the current session."},
    {0x80040412, "You cannot make multiple successive calls to the OpenConnection method. Call CloseConnection before calling "
                 "OpenConnection again."},
    {0x80040413, "QuickBooks does not support the rollbackOnError value of the onError attribute."},
    {0x80040414, "A modal dialog box is showing in the QuickBooks user interface.  Your application cannot access QuickBooks until "
                 "the user dismisses the dialog box."},
    {0x80040415, "A call to the OpenConnection method must include the name of your application."},
    {0x80040416, "If QuickBooks is not running, a call to the BeginSession method must include the name of the QuickBooks company "
                 "data file."},
    {0x80040417, "If the QuickBooks company data file is not open, a call to the BeginSession method must include the name of the "
                 "data file."},
    {0x80040418, "This application has not accessed this QuickBooks company data file before. Only the QuickBooks administrator can "
                 "grant an application permission to access a QuickBooks company data file for the first time."},
    {0x80040419, "This application\x92s certificate is invalid. An application must have a valid certificate to access QuickBooks "
                 "company data files."},
    {0x8004041A, "This application does not have permission to access this QuickBooks company data file. The QuickBooks "
                 "administrator can grant access permission through the Integrated Application preferences."},
    {0x8004041B, "Unable to lock the necessary information to allow this application to access this company data file. Try again "
                 "later."},
    {0x8004041C, "An internal QuickBooks error occurred while trying to access the QuickBooks company data file."},
    {0x8004041D, "This application is not allowed to log into this QuickBooks company data file automatically. The QuickBooks "
                 "administrator can grant permission for automatic login through the Integrated Application preferences."},
    {0x8004041E, "This application\x92s certificate is expired. If you want to allow the application to log into QuickBooks "
                 "automatically, log into QuickBooks and try again. Then click Allow Always when you are notified that the "
                 "certificate has expired."},
    {0x8004041F, "QuickBooks Basic cannot accept XML requests. Another product in the QuickBooks line, such as QuickBooks Pro or "
                 "Premiere, 2002 or later, is required."},
    {0x80040420, "The QuickBooks user has denied access."},
    {0x80040421, "The returned text is passed via the qbXML COM Request Processor directly from QuickBooks to your application and "
                 "is not issued by the qbXML COM Request Processor itself. You may find it useful to copy the text verbatim to your "
                 "message window."},
    {0x80040422, "This application requires Single User file access mode and there is already another application sharing data "
                 "with this QuickBooks company data file."},
    {0x80040423, "The version of qbXML that was requested is not supported or is unknown."},
    {0x80040424, "QuickBooks did not finish its initialization. Please try again later."},
    {0x80040425, "Invalid parameter."},
    {0x80040426, "Scripts are not allowed to call QBXMLRP."},
    {0x80040427, "Unregistered QuickBooks."},
    {0x80040428, "The current request processor does not support the request."},
    {0x80040429, "The current messageset is not supported."},
    {0x8004042A, "Remote access is not allowed."},
    {0x8004042B, "Unsupported interface."},
    {0x8004042C, "Certificate has been revoked."},
    {0x80040430, "This QuickBooks company data file does not allow access to integrated applications, or does not allow automatic "
                 "log in."},
};

}  // namespace

CQBSession::CQBSession(const char* appId, const char* appName, const char* logPath, CQBProcessorFactory* factory)
    : m_appId(DuplicateText(appId)),
      m_appName(DuplicateText(appName)),
      m_haveTicket(false),
      m_factory(factory ? factory : DefaultQBProcessorFactory()),
      m_processor(nullptr),
      m_processorKind(QB_PROCESSOR_NEWER),
      m_logPath(logPath && *logPath ? DuplicateText(logPath) : nullptr),
      m_host(nullptr, "HostRet", "/HostRet"),
      m_hostQBXMLVersion(0.0),
      m_lastRequestFailed(0)
{
}

CQBSession::~CQBSession()
{
    if (m_processor != nullptr)
        EndSession();
    std::free(m_appId);
    std::free(m_appName);
    std::free(m_logPath);
}

int CQBSession::SetError(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    m_lastError.FormatV(format, args);
    va_end(args);
    return 0;
}

std::string CQBSession::HResultText(QBResultCode code)
{
    unsigned int value = static_cast<unsigned int>(code);
    for (const auto& entry : kHResultTexts) {
        if (entry.code == value)
            return entry.text;
    }
    char text[32];
    std::snprintf(text, sizeof(text), "Unknown error 0x%08X", value);
    return text;
}

int CQBSession::ProcessorFailure(QBResultCode code)
{
    return SetError("Error communicating with QuickBooks: %.2048s", HResultText(code).c_str());
}

int CQBSession::EscapeName(const char* source, char** out)
{
    return XmlEscape(source, out, ':');
}

int CQBSession::LoadProcessor(QBProcessorKind kind, bool fallBackToOlder)
{
    std::string description;
    m_processor = m_factory ? m_factory->Create(kind, &description) : nullptr;
    m_processorKind = kind;
    if (m_processor == nullptr && fallBackToOlder && m_factory != nullptr) {
        m_processor = m_factory->Create(QB_PROCESSOR_OLDER, &description);
        m_processorKind = QB_PROCESSOR_OLDER;
    }
    if (m_processor != nullptr)
        return 1;
    if (description.empty())
        return SetError("%s: Unknown error", kLoadFailure);
    return SetError("%s: %.2048s", kLoadFailure, description.c_str());
}

void CQBSession::ReleaseProcessor()
{
    delete m_processor;
    m_processor = nullptr;
}

int CQBSession::BeginSession(const char* companyFile, int openMode)
{
    if (m_processor != nullptr)
        EndSession();
    if (!LoadProcessor(QB_PROCESSOR_NEWER, true))
        return 0;
    QBResultCode code = m_processor->OpenConnection(m_appId, m_appName);
    if (QBFailed(code))
        return ProcessorFailure(code);
    int mode = (openMode == 0 || openMode == 1) ? openMode : 2;
    std::string ticket;
    code = m_processor->BeginSession(companyFile, mode, ticket);
    if (QBFailed(code))
        return ProcessorFailure(code);
    m_ticket = ticket;
    m_haveTicket = true;
    return QueryHost();
}

int CQBSession::EndSession()
{
    if (m_haveTicket && m_processor != nullptr) {
        // Nothing can be done about a failure here: the session ends anyway.
        m_processor->EndSession(m_ticket.c_str());
        m_processor->CloseConnection();
    }
    m_ticket.clear();
    m_haveTicket = false;
    ReleaseProcessor();
    return 1;
}

const CQBStatus* CQBSession::ParseResponse(const std::string& response, int restart)
{
    m_root.ClearStatus();
    Parse(response.c_str(), static_cast<int>(response.size()), restart);
    // A reply lost on its way may arrive cut anywhere, even right after a
    // response element's name: read as it stands, its status would be empty
    // and say success for a request QuickBooks may have refused.
    if (!m_root.m_documentEnded) {
        // Whatever status the cut text held is no answer to read.
        m_root.ClearStatus();
        SetError("The response from QuickBooks ended after %u characters, before its end: whether the request was "
                 "performed is unknown",
                 static_cast<unsigned>(response.size()));
        return nullptr;
    }
    const CQBStatus* status = m_root.m_status;
    if (status == nullptr) {
        SetError("Unknown error");
        return nullptr;
    }
    if (status->m_statusCode[0] == 0) {
        m_root.ClearStatus();
        SetError("The response from QuickBooks carries no status code: whether the request was performed is unknown");
        return nullptr;
    }
    return status;
}

namespace {

// QuickBooks' status for an object ID that names no record.
const int kObjectNotFound = 3120;

// Whether the request is a query, by its type: the name of the first element
// inside the message set. Its data cannot tell (a name may hold any
// letters), and holds no raw '<' before that element.
bool IsQuery(const char* request)
{
    const char* at = std::strstr(request, "<QBXMLMsgsRq");
    at = at != nullptr ? std::strchr(at, '>') : nullptr;
    at = at != nullptr ? std::strchr(at, '<') : nullptr;
    if (at == nullptr)
        return false;
    ++at;
    const size_t length = std::strcspn(at, " \t\r\n/>");
    const char kSuffix[] = "QueryRq";
    const size_t suffix = sizeof kSuffix - 1;
    return length > suffix && std::strncmp(at + length - suffix, kSuffix, suffix) == 0;
}

}  // namespace

void CQBSession::Trace(CAppendFile& trace, const std::string& text)
{
    if (!trace.IsOpen())
        return;
    // A reply may spell a secret before the field that names it (an
    // address block before its address): the whole text is read for them
    // first.
    m_traceMask.Learn(text);
    m_traceMask.Reset();
    std::string masked = m_traceMask.Feed(text.data(), text.size());
    masked += m_traceMask.Flush();
    trace.WriteLine(masked.c_str());
}

int CQBSession::SendRequest(const char* request)
{
    // Opened and closed around every request: the trace is best effort.
    // Customers' custom fields may carry store passwords: a file it
    // creates is its owner's alone.
    CAppendFile trace;
    trace.OpenPrivate(m_logPath);
    Trace(trace, request);
    // A call that fails has no status: the previous reply's, read after a
    // lost reply, would answer for a request QuickBooks may have performed.
    m_root.ClearStatus();
    m_lastRequestFailed = 1;
    if (m_processor == nullptr)
        return ProcessorFailure(QB_E_POINTER);
    std::string response;
    QBResultCode code = m_processor->ProcessRequest(m_haveTicket ? m_ticket.c_str() : nullptr, request, response);
    if (QBFailed(code))
        return ProcessorFailure(code);
    Trace(trace, response);
    const CQBStatus* status = ParseResponse(response, 1);
    if (status == nullptr)
        return 0;
    int statusCode = StatusCode(status);
    if (statusCode != 0 && !TextEqualsNoCase(status->m_statusSeverity, "Warn")) {
        // statusCode 1 is QuickBooks' "no match": not a failure of QuickBooks.
        // Neither is 3120 in answer to a query: QuickBooks answers a query by
        // a ListID or TxnID that names nothing (a record deleted there) with
        // that error, where a query by name gets a warning.
        m_lastRequestFailed = statusCode != 1 && !(statusCode == kObjectNotFound && IsQuery(request));
        return SetError("%.2048s", status->m_statusMessage);
    }
    m_lastRequestFailed = 0;
    return 1;
}

int CQBSession::SendSubscription(const char* request)
{
    if (m_processor != nullptr)
        EndSession();
    m_root.ClearStatus();
    m_lastRequestFailed = 1;
    // Only the newer processor has the subscription call.
    if (!LoadProcessor(QB_PROCESSOR_NEWER, false))
        return 0;
    QBResultCode code = m_processor->OpenConnection(m_appId, m_appName);
    if (QBFailed(code))
        return ProcessorFailure(code);
    CAppendFile trace;
    trace.OpenPrivate(m_logPath);
    Trace(trace, request);
    std::string response;
    code = m_processor->ProcessSubscription(request, response);
    if (QBFailed(code))
        return ProcessorFailure(code);
    Trace(trace, response);
    // A fresh session starts at the root either way; one that already read a
    // reply (the removal before an add) must not carry on inside it: a reply
    // cut off in a status start tag would leave that status, which the parse
    // deletes first, as the parser's current handler.
    const CQBStatus* status = ParseResponse(response, 1);
    if (status == nullptr)
        return 0;
    if (StatusCode(status) != 0)
        return SetError("%.2048s", status->m_statusMessage);
    m_lastRequestFailed = 0;
    return 1;
}

int CQBSession::QueryHost()
{
    m_host.m_versions.RemoveAll();
    m_host.SetParent(&m_root);
    m_root.m_host = &m_host;
    int result = SendRequest(kHostQuery);
    m_root.ClearTargets();
    if (!result)
        return 0;
    m_hostQBXMLVersion = 0.0;
    for (CQBVersion* v = m_host.m_versions.GetFirst(); v != nullptr; v = m_host.m_versions.GetNext()) {
        double version = std::atof(v->m_version);
        if (version > m_hostQBXMLVersion)
            m_hostQBXMLVersion = version;
    }
    return 1;
}

int CQBSession::ParseEvent(const char* eventText, CQBUIExtensionEvent* event)
{
    if (event != nullptr) {
        event->SetParent(&m_root);
        m_root.m_event = event;
    }
    // From the root: a cut reply before may have left its status, deleted
    // since, as the parser's current handler.
    Parse(eventText, -1, 1);
    m_root.ClearTargets();
    return 1;
}

std::string CQBSession::QBXMLVersionForItems() const
{
    return m_hostQBXMLVersion >= 12.0 ? "12.0" : "8.0";
}
