#include "store/StoreClient.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "common/AppendFile.h"
#include "common/TextCompare.h"
#include "common/TextCopy.h"
#include "common/TextScanner.h"
#include "common/ItemNameForm.h"
#include "common/Utf8Text.h"
#include "common/TraceMask.h"

namespace {

const int kReadBufferSize = 8192;

// What the C library's ispunct says in the "C" locale: the printable ASCII
// characters that are neither letters, digits nor the blank.
bool IsAsciiPunct(unsigned char c)
{
    return c > 0x20 && c < 0x7F && !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'));
}

bool NeedsEscape(unsigned char c)
{
    return c >= 0x80 || IsAsciiPunct(c);
}

// The administration pages that stand in the way of a request, in the
// order they are checked: page titles of the HTML administration and the
// codes of the JSON functions (their underscore written as a JSON escape).
struct AdminPage {
    const char* markers[4];
    const char* error;
};

const AdminPage kAdminPages[] = {
    {{"Kestrine Administration: Login", "access\\u005Fdenied"}, "Access Denied"},
    {{"Kestrine Administration: Two-Factor Authentication", "twofactor\\u005Frequired",
      "Kestrine Administration: Enable Two-Factor Authentication", "twofactor\\u005Fmandatory"},
     "Account requires two-factor authentication"},
    {{"Kestrine Administration: Verify Browser", "unauthorized\\u005Fclient"},
     "Account requires browser verification"},
    {{"Kestrine Administration: Accept License Agreement", "accept\\u005Flicense"},
     "Account must accept license agreement"},
    {{"Kestrine Administration: Change Password", "password\\u005Fexpired"},
     "Account password has expired"},
    {{"Kestrine Administration: Insufficient Concurrent User Licenses", "too\\u005Fmany\\u005Fsessions"},
     "There are no available Kestrine administrative sessions"},
};

bool ContainsText(const char* text, size_t length, const char* marker)
{
    const size_t markerLength = std::strlen(marker);
    if (markerLength > length)
        return false;
    for (size_t at = 0; at + markerLength <= length; ++at) {
        if (std::memcmp(text + at, marker, markerLength) == 0)
            return true;
    }
    return false;
}

}  // namespace

CStoreClient::CStoreClient(const char* url, const char* storeCode, const char* login,
                           const char* password, const char* tracePath)
    : m_url(DuplicateText(url ? url : "")),
      m_jsonUrl(nullptr),
      m_storeCode(DuplicateText(storeCode ? storeCode : "")),
      m_login(DuplicateText(login ? login : "")),
      m_password(DuplicateText(password ? password : "")),
      m_storeVersion(-1.0),
      m_storeEncoding(XML_ENCODING_UNKNOWN),
      m_encodingAsked(0),
      m_http(new CHttpClient),
      m_tracePath(tracePath && tracePath[0] ? DuplicateText(tracePath) : nullptr),
      m_replyLimit(kReplyLimit)
{
    m_currentUrl = m_url;
    // A code comes from an item's name in every default mapping.
    m_productLimits["code"] = ItemNameLimits();
}

CStoreClient::~CStoreClient()
{
    std::free(m_url);
    std::free(m_jsonUrl);
    std::free(m_storeCode);
    std::free(m_login);
    std::free(m_password);
    std::free(m_tracePath);
    delete m_http;
}

CXmlElementHandler* CStoreClient::CreateRootHandler()
{
    return &m_root;
}

int CStoreClient::SetError(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    m_errorText.FormatV(format, args);
    va_end(args);
    return 0;
}

int CStoreClient::AddFormField(char** body, int length, const char* name, const char* value)
{
    if (name == nullptr)
        name = "";
    if (value == nullptr)
        value = "";
    const size_t nameLength = std::strlen(name);
    size_t valueLength = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(value); *p; ++p)
        valueLength += NeedsEscape(*p) ? 3 : 1;

    const size_t old = length > 0 && *body ? static_cast<size_t>(length) : 0;
    const size_t total = old + (old ? 1 : 0) + nameLength + 1 + valueLength;
    char* grown = AllocateText(total);
    char* out = grown;
    if (old) {
        std::memcpy(out, *body, old);
        out += old;
        *out++ = '&';
    }
    std::memcpy(out, name, nameLength);
    out += nameLength;
    *out++ = '=';
    static const char kHex[] = "0123456789ABCDEF";
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(value); *p; ++p) {
        if (NeedsEscape(*p)) {
            *out++ = '%';
            *out++ = kHex[*p >> 4];
            *out++ = kHex[*p & 0xF];
        } else {
            *out++ = *p == ' ' ? '+' : static_cast<char>(*p);
        }
    }
    *out = '\0';
    std::free(*body);
    *body = grown;
    return static_cast<int>(total);
}

int CStoreClient::AddFormText(char** body, int length, const char* name, const char* value)
{
    if (value == nullptr || !HasEightBitBytes(value))
        return AddFormField(body, length, name, value);
    // Sent in the wrong encoding, the text would be stored corrupted; the
    // body being built is the caller's, so a post in between is harmless.
    if (m_storeEncoding == XML_ENCODING_UNKNOWN)
        LearnStoreEncoding();
    if (m_storeEncoding != XML_ENCODING_UTF8)
        return AddFormField(body, length, name, value);
    // The store would otherwise keep cp1252 bytes in its UTF-8 texts.
    const std::string utf8 = ConvertCp1252ToUtf8(value);
    return AddFormField(body, length, name, utf8.c_str());
}

int CStoreClient::AddFormInt(char** body, int length, const char* name, int value)
{
    char text[24];
    std::snprintf(text, sizeof text, "%d", value);
    return AddFormField(body, length, name, text);
}

int CStoreClient::AddFormDouble(char** body, int length, const char* name, double value)
{
    // "%.2f" of the largest double is some 310 characters.
    char text[400];
    std::snprintf(text, sizeof text, "%.2f", value);
    return AddFormField(body, length, name, text);
}

const char* CStoreClient::UseJsonPage()
{
    if (m_jsonUrl == nullptr) {
        const char* page = std::strstr(m_url, "admin.vnx");
        if (page == nullptr) {
            m_jsonUrl = DuplicateText(m_url);
        } else {
            // Whatever followed the page (a query) is dropped.
            const size_t prefix = static_cast<size_t>(page - m_url);
            m_jsonUrl = DuplicateText((std::string(m_url, prefix) + "json.vnx").c_str());
        }
    }
    m_currentUrl = m_jsonUrl;
    return m_currentUrl;
}

void CStoreClient::UseAdminPage()
{
    m_currentUrl = m_url;
}

int CStoreClient::CheckAdminPage(int length, const char* chunk)
{
    // The chunk is searched as text: up to its length or a NUL, whichever
    // comes first, and never past the bytes read.
    const size_t size = length > 0 ? static_cast<size_t>(length) : 0;
    const void* nul = std::memchr(chunk, '\0', size);
    const size_t textLength = nul ? static_cast<size_t>(static_cast<const char*>(nul) - chunk) : size;
    for (const AdminPage& page : kAdminPages) {
        for (const char* marker : page.markers) {
            if (marker != nullptr && ContainsText(chunk, textLength, marker))
                return SetError("%s", page.error);
        }
    }
    return 1;
}

int CStoreClient::PostForm(char** body, int* length, const char* contentType)
{
    return Post(nullptr, body, length, contentType);
}

int CStoreClient::PostToSink(CTextScanner* sink, char** body, int* length, const char* contentType)
{
    return Post(sink, body, length, contentType);
}

int CStoreClient::Post(CTextScanner* sink, char** body, int* length, const char* contentType)
{
    if (sink == nullptr) {
        // The version is cleared with the Status: a reply without one must
        // not report the version of an earlier reply.
        m_root.BeginReply();
        m_root.BeginDocument();
    }
    *length = AddFormField(body, *length, "TemporarySession", "1");

    // The trace ("Kestrine XML Log"): one block per request, appended,
    // without the credentials and payment data it would otherwise spell.
    CAppendFile trace;
    trace.OpenPrivate(m_tracePath);
    CTraceMask replyMask;
    replyMask.UseSecrets(m_traceSecrets);
    trace.Write(m_currentUrl);
    trace.Write("\n");
    if (trace.IsOpen()) {
        const std::string masked = MaskTraceBody(*body, static_cast<size_t>(*length), contentType, m_traceSecrets.get());
        trace.Write(masked.data(), masked.size());
    }
    trace.Write("\n");

    std::unique_ptr<CHttpRequest> request(
        m_http->OpenUrl("POST", m_currentUrl, *body, contentType, *length));
    if (!request)
        return SetError("%.8000s", m_http->ErrorText());

    int result = 1;
    bool adminPage = false;
    bool first = true;
    bool tooLong = false;
    size_t received = 0;
    char buffer[kReadBufferSize];
    int count;
    while ((count = request->Read(buffer, sizeof buffer)) > 0) {
        if (count > kReadBufferSize)
            count = kReadBufferSize;
        received += static_cast<size_t>(count);
        if (received > m_replyLimit) {
            tooLong = true;
            break;
        }
        if (trace.IsOpen()) {
            const std::string masked = replyMask.Feed(buffer, static_cast<size_t>(count));
            trace.Write(masked.data(), masked.size());
        }
        if (sink)
            sink->Feed(buffer, count);
        else
            Parse(buffer, count, first ? 1 : 0);
        if (first && !CheckAdminPage(count, buffer)) {
            adminPage = true;
            result = 0;
        }
        first = false;
    }
    if (trace.IsOpen()) {
        const std::string rest = replyMask.Flush();
        trace.Write(rest.data(), rest.size());
    }
    trace.Write("\n");
    if (tooLong) {
        // Dropping the request closes the connection on the endless rest.
        request.reset();
        if (m_replyLimit % (1u << 20) == 0)
            return SetError("The store's reply is larger than %u MB; the request was stopped",
                            static_cast<unsigned>(m_replyLimit >> 20));
        return SetError("The store's reply is larger than %u bytes; the request was stopped",
                        static_cast<unsigned>(m_replyLimit));
    }
    if (sink == nullptr) {
        // The declaration of the reply, when it has one, tells in which
        // encoding the store wants the texts it is sent.
        const int encoding = m_root.GetEncodingMode();
        if (encoding != XML_ENCODING_UNKNOWN)
            m_storeEncoding = encoding;
    }
    if (count < 0 && !adminPage) {
        // A read error must fail the post: a cut-off list would otherwise
        // pass for the whole store, even when its Status arrived before the
        // break.
        SetError("%.8000s", request->ErrorText());
        result = 0;
    }
    request.reset();

    // An administration page decides the failure's text, whatever else
    // the reply holds.
    if (sink != nullptr || count < 0 || adminPage)
        return result;

    const CStoreStatus* status = m_root.GetStatus();
    if (status == nullptr)
        return SetError("Unknown error");
    if (status->m_success == 0 && status->m_error[0] != 0)
        return SetError("%.8000s", status->m_error);
    if (!m_root.DocumentClosed()) {
        // WinInet ends a reply cut short as if it were complete; the missing
        // end of the document is the only sign left.
        return SetError("The store's reply ended before it was complete");
    }
    // A refusal without its error text must still fail with a text.
    if (status->m_success == 0)
        return SetError("The store refused the request without giving a reason");
    return result;
}

// --- The reply root ---------------------------------------------------------

void CStoreClient::CReplyRoot::BeginDocument()
{
    m_documentState = DOCUMENT_NONE;
    m_startTagPending = 0;
    m_documentElement.clear();
}

CXmlElementHandler* CStoreClient::CReplyRoot::OnTag(const char* name)
{
    m_startTagPending = 0;
    if (m_documentState == DOCUMENT_NONE) {
        // The first element of the reply; declarations and comments are not.
        if (name[0] != '\0' && name[0] != '?' && name[0] != '!' && name[0] != '/') {
            m_documentElement = name;
            m_documentState = DOCUMENT_OPEN;
            m_startTagPending = 1;
        }
    } else if (m_documentState == DOCUMENT_OPEN && name[0] == '/'
               && TextEqualsNoCase(name + 1, m_documentElement.c_str())) {
        m_documentState = DOCUMENT_CLOSED;
    }
    return CStoreResponseRoot::OnTag(name);
}

CXmlElementHandler* CStoreClient::CReplyRoot::OnStartTagEnd(int selfClosing)
{
    if (m_startTagPending && selfClosing)
        m_documentState = DOCUMENT_CLOSED;
    m_startTagPending = 0;
    return CStoreResponseRoot::OnStartTagEnd(selfClosing);
}
