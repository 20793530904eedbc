// The store platform's own administration screens: the platform version,
// the store list, the connector module's search, version, upload and
// assignment. They carry the credentials but not the connector's frame.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "common/FirstMatchScanner.h"
#include "common/JsonParser.h"
#include "common/JsonQuery.h"
#include "common/TextCopy.h"
#include "common/Utf8Text.h"
#include "store/StoreClient.h"

namespace {

const char kFormType[] = "application/x-www-form-urlencoded";
// The file name sent in the upload's file part.
const char kModuleFileName[] = "tandrel5.vnx";
// The body's length is an int; a module file is some hundred kilobytes.
const long kMaxModuleSize = 64L * 1024 * 1024;

// Frees the form body at scope end, so every return, including error returns, releases it. The
// builders and posts get the address of text, so whatever buffer it holds last is the one freed.
struct BodyHolder {
    char* text = nullptr;
    ~BodyHolder() { std::free(text); }
};

// Lets unique_ptr close the module file on every return from UploadModule.
struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};

// A string member of a JSON object, or null.
const char* StringMember(CJsonNode* node, const char* name)
{
    // One holder level is unwrapped before the object test.
    if (node != nullptr && node->Type() == JSON_HOLDER)
        node = static_cast<CJsonHolder*>(node)->GetNode();
    if (node == nullptr || node->Type() != JSON_OBJECT)
        return nullptr;
    CJsonPair* pair = static_cast<CJsonObject*>(node)->Find(name);
    // A missing member, a null value or a value that is not a string all give null, so callers
    // need one null test.
    if (pair == nullptr || pair->GetValue() == nullptr || pair->GetValue()->Type() != JSON_STRING)
        return nullptr;
    return static_cast<CJsonString*>(pair->GetValue())->GetText(nullptr);
}

}  // namespace

// Rounds rather than truncates, so floating error such as 5.0012 * 10000 = 50011.9999 still yields
// 50012.
int ModuleVersionUnits(double version)
{
    return static_cast<int>(std::lround(version * 10000.0));
}

int CStoreClient::AddCredentials(char** body, int length)
{
    // Each call takes the current length and returns the new one, so the calls must be chained.
    length = AddFormField(body, length, "UserName", m_login);
    return AddFormField(body, length, "Password", m_password);
}

int CStoreClient::ScanAboutScreen(const char* start, const char* end, bool* found, std::string* match)
{
    BodyHolder body;
    int length = AddCredentials(&body.text, 0);
    length = AddFormField(&body.text, length, "Screen", "ABOU");
    CFirstMatchScanner scanner(start, end);
    const int result = PostToSink(&scanner, &body.text, &length, kFormType);
    int matchLength = 0;
    // When nothing matched, match is left untouched and found is false.
    const char* text = scanner.GetMatch(&matchLength);
    *found = text != nullptr;
    if (text != nullptr)
        match->assign(text, matchLength);
    return result;
}

int CStoreClient::GetStoreVersion(double* version)
{
    // A negative cached value means the version has not yet been read successfully.
    if (m_storeVersion >= 0.0) {
        *version = m_storeVersion;
        return 1;
    }
    // Each rule posts the About screen anew with its own markers.
    static const struct {
        const char* start;
        const char* end;
        double base;
        double scale;
        bool needsDot;
    } kRules[] = {
        {"Kestrine 10", " <", 10.0, 1.0, true},
        {"Kestrine 9", " <", 9.0, 1.0, true},
        {"Production Release ", "<", 5.0, 0.01, false},
    };
    double found = 0.0;
    int result = 0;
    for (const auto& rule : kRules) {
        bool matched = false;
        std::string match;
        result = ScanAboutScreen(rule.start, rule.end, &matched, &match);
        // An empty match fails the dot test, because match[0] is then the string's terminating
        // null.
        if (result && matched && (!rule.needsDot || match[0] == '.')) {
            // Rule 1 with match ".2" gives 10.0 + 0.2 * 1.0 = 10.2. Rule 3 with match "12" gives
            // 5.0 + 12 * 0.01 = 5.12.
            found = rule.base + std::atof(match.c_str()) * rule.scale;
            break;
        }
    }
    *version = found;
    // Only an answer from the store is kept: after a failed read a later
    // call must ask again rather than report version 0 as a success.
    if (result)
        m_storeVersion = found;
    return result;
}

void CStoreClient::LoadStoreList(CStoreEntryList* list)
{
    double version = 0.0;
    // A failed version read leaves the list unchanged.
    if (!GetStoreVersion(&version))
        return;
    if (version >= 9.0)
        LoadStoreListFromJson(list);
    else
        LoadStoreListFromLinks(list);
}

int CStoreClient::LoadStoreListFromLinks(CStoreEntryList* list)
{
    BodyHolder body;
    int length = AddCredentials(&body.text, 0);
    length = AddFormField(&body.text, length, "Screen", "LNAV");
    length = AddFormField(&body.text, length, "Expanded", "STOR:");
    CStoreLinkList links(1);
    // The link list is attached only for this post so that the reply's links are collected into
    // it. It is detached at once because links is local and would otherwise dangle.
    m_root.SetLinkList(&links);
    const int result = PostForm(&body.text, &length, kFormType);
    m_root.SetLinkList(nullptr);
    for (CStoreLink* link = links.GetFirst(); link != nullptr; link = links.GetNext()) {
        // Only links that carry an Edit_Store= parameter become store entries.
        if (std::strstr(link->m_href, "Edit_Store=") != nullptr)
            list->AddOwned(CStoreEntryHolder(CreateStoreEntry(*link)));
    }
    return result;
}

int CStoreClient::LoadStoreListFromJson(CStoreEntryList* list)
{
    BodyHolder body;
    int length = AddCredentials(&body.text, 0);
    length = AddFormField(&body.text, length, "Session_Type", "admin");
    length = AddFormField(&body.text, length, "Function", "StoreList_Load_Query");
    length = AddFormField(&body.text, length, "Sort", "code");
    CJsonParser reply;
    // Switches to the JSON page for this post. The admin page is restored before the result is
    // checked, so later posts use it even after a failure.
    UseJsonPage();
    const int result = PostToSink(&reply, &body.text, &length, kFormType);
    UseAdminPage();
    if (!result)
        return 0;

    CJsonNode* root = nullptr;
    if (!reply.Parse(&root)) {
        char* error = reply.DetachError();
        // The parser's message is capped at 200 characters, and a missing message prints as
        // nothing.
        SetError("Error parsing store list information: %.200s", error ? error : "");
        std::free(error);
        return 0;
    }
    CJsonQuery query(root);
    CJsonNode* stores = query.Get(JSON_ARRAY, ":data", "data", nullptr);
    if (stores == nullptr)
        return SetError("There was a problem looking for store information: %s\n", query.GetError());
    CJsonNodeList& elements = static_cast<CJsonArray*>(stores)->GetElements();
    for (CJsonNode* element = elements.GetFirst(); element != nullptr; element = elements.GetNext()) {
        const char* code = StringMember(element, "code");
        const char* name = StringMember(element, "name");
        // Elements lacking either string are skipped without an error.
        if (code != nullptr && name != nullptr) {
            // JSON text is UTF-8; the list shows the name in the programs'
            // 8-bit code page.
            std::string shown = name;
            // The conversion works in place and returns the new byte count. The resize drops the
            // tail freed by multi-byte UTF-8 sequences.
            shown.resize(static_cast<size_t>(ConvertUtf8ToCp1252(&shown[0])));
            list->AddOwned(CStoreEntryHolder(CStoreEntry::Create(code, shown.c_str())));
        }
    }
    return 1;
}

int CStoreClient::IsModuleInstalled(double version)
{
    // A version of 0 means the caller does not know it, so the store is asked.
    if (version == 0.0 && !GetStoreVersion(&version))
        return 0;
    return version >= 9.0 ? FindModuleJson() : FindModuleScreen();
}

int CStoreClient::FindModuleJson()
{
    BodyHolder body;
    int length = AddCredentials(&body.text, 0);
    length = AddFormField(&body.text, length, "Session_Type", "admin");
    length = AddFormField(&body.text, length, "Function", "ModuleList_Load_Query");
    // Already encoded the way the platform's list filters are written; the
    // form encoding encodes its '%' once more.
    length = AddFormField(&body.text, length, "Filter",
                          "search%3Acode%25253ACO%25253Atandrel%257Cname%25253ACO%25253Atandrel");
    length = AddFormField(&body.text, length, "Count", "1");
    CFirstMatchScanner module("\"module\":\t\"", "\"");
    UseJsonPage();
    const int result = PostToSink(&module, &body.text, &length, kFormType);
    UseAdminPage();
    int matchLength = 0;
    // Success needs both a good post and a non-empty value after the module key.
    return result && module.GetMatch(&matchLength) != nullptr && matchLength >= 1 ? 1 : 0;
}

int CStoreClient::FindModuleScreen()
{
    BodyHolder body;
    int length = AddCredentials(&body.text, 0);
    length = AddFormField(&body.text, length, "Screen", "MOBE");
    length = AddFormInt(&body.text, length, "Have_List_Fields", 1);
    length = AddFormInt(&body.text, length, "Module_Show_Code", 1);
    length = AddFormInt(&body.text, length, "Module_Show_Name", 1);
    length = AddFormField(&body.text, length, "Module_Search", "tandrel");
    // Counts as found only when at least one character lies between "Tandrel" and the next 'e'.
    CFirstMatchScanner module("Tandrel", "e");
    const int result = PostToSink(&module, &body.text, &length, kFormType);
    int matchLength = 0;
    return result && module.GetMatch(&matchLength) != nullptr && matchLength >= 1 ? 1 : 0;
}

int CStoreClient::GetModuleVersion(double* moduleVersion, int* installId)
{
    BodyHolder body;
    int length = AddCredentials(&body.text, 0);
    length = AddFormField(&body.text, length, "Screen", "DOMN");
    const int result = PostForm(&body.text, &length, kFormType);
    // After the post, m_root holds the parsed reply. The version comes from its version text and
    // the install id from its status message, with 0 when there is no status. On failure both
    // outputs are left unchanged.
    if (result) {
        *moduleVersion = std::atof(m_root.GetVersion());
        const CStoreStatus* status = m_root.GetStatus();
        *installId = status ? std::atoi(status->m_message) : 0;
    }
    return result;
}

int CStoreClient::InstallModule(const char* path)
{
    return UploadModule("IMOD", path);
}

int CStoreClient::UpgradeModule(const char* path)
{
    return UploadModule("UMOD", path);
}

int CStoreClient::UploadModule(const char* action, const char* path)
{
    // The credentials go into the multipart body as they are: a line break
    // in one would end its part early and garble the rest of the body.
    for (const char* credential : {m_login, m_password}) {
        if (std::strpbrk(credential, "\r\n") != nullptr)
            return SetError("The store login and password cannot contain line breaks");
    }
    std::unique_ptr<FILE, FileCloser> file(std::fopen(path, "rb"));
    if (!file)
        return SetError("Unable to open '%.200s'", path);
    long size = -1;
    if (std::fseek(file.get(), 0, SEEK_END) == 0)
        size = std::ftell(file.get());
    // Rejects a size that cannot be measured, one above the cap, or a file that cannot be rewound.
    if (size < 0 || size > kMaxModuleSize || std::fseek(file.get(), 0, SEEK_SET) != 0)
        return SetError("Unable to read '%.200s'", path);
    std::string content(static_cast<size_t>(size), '\0');
    size_t got = 0;
    while (got < content.size()) {
        const size_t n = std::fread(&content[got], 1, content.size() - got, file.get());
        // fread returns 0 on end of file or error, which ends the loop. The size check below then
        // reports the shortfall.
        if (n == 0)
            break;
        got += n;
    }
    // Closes the file before the body is built.
    file.reset();
    if (got != content.size()) {
        // A partial module would install a broken connector.
        return SetError("Unable to read '%.200s': only %lu of %ld bytes could be read", path,
                        static_cast<unsigned long>(got), size);
    }

    // The boundary takes three values of the unseeded generator, the third
    // drawn first in the text.
    const int first = std::rand();
    const int second = std::rand();
    const int third = std::rand();
    char boundary[80];
    // Twenty dashes plus three ints of at most 11 characters each fit in 80 bytes, and the content
    // type below fits in 128.
    std::snprintf(boundary, sizeof boundary, "--------------------%d%d%d", third, second, first);
    char contentType[128];
    std::snprintf(contentType, sizeof contentType, "multipart/form-data; boundary=%s", boundary);

    const struct { const char* name; const char* value; } fields[] = {
        {"Module_Module", "modules/util/tandrel5.vnx"},
        {"UserName", m_login},
        {"Password", m_password},
        {"TemporarySession", "1"},
        {"Action", action},
        {"Screen", "MODS"},
        {"FileUpload_Type", "Module"},
        {"FileUpload_Overwrite", "Yes"},
        {"Module_Active", "Yes"},
        {"Edit_Module", "tandrel"},
    };
    std::string multipart;
    for (const auto& field : fields) {
        // Each field is a part of its own: the boundary line, its Content-Disposition header, a
        // blank line, then the value.
        multipart += std::string("--") + boundary + "\r\n";
        multipart += std::string("Content-Disposition: form-data; name=\"") + field.name + "\"\r\n\r\n";
        multipart += std::string(field.value) + "\r\n";
    }
    multipart += std::string("--") + boundary + "\r\n";
    multipart += std::string("Content-Disposition: form-data; name=\"FileUpload_File\"; filename=\"") +
                 kModuleFileName + "\"\r\n";
    multipart += "Content-Type: application/x-binary\r\n\r\n";
    multipart += content;
    multipart += "\r\n";
    // The boundary with two trailing dashes closes the multipart body.
    multipart += std::string("--") + boundary + "--\r\n";

    BodyHolder body;
    body.text = DuplicateText(multipart.data(), multipart.size());
    // The length is passed separately because the module bytes can contain zero bytes, so the body
    // cannot be measured as a C string.
    int length = static_cast<int>(multipart.size());
    return PostForm(&body.text, &length, contentType);
}

void CStoreClient::AssignModule(const char* storeCode, int installId, double version)
{
    // A version of 0 means the store is asked. If that read fails, nothing is assigned.
    if (version == 0.0 && !GetStoreVersion(&version))
        return;
    // From version 10 on, the module is installed through the module manager. Older stores assign
    // it on the SMOD screen.
    if (version >= 10.0)
        InstallModuleManager(storeCode, installId);
    else
        AssignModuleToStore(storeCode, installId);
}

int CStoreClient::AssignModuleToStore(const char* storeCode, int installId)
{
    BodyHolder body;
    int length = AddCredentials(&body.text, 0);
    length = AddFormField(&body.text, length, "Store_Code", storeCode);
    length = AddFormField(&body.text, length, "Action", "SMOD");
    length = AddFormField(&body.text, length, "Screen", "SMOD");
    length = AddFormField(&body.text, length, "Module_Type", "util");
    length = AddFormField(&body.text, length, "Module_Code[1]", "tandrel");
    length = AddFormField(&body.text, length, "Module_Assigned[1]", "Yes");
    // The same install id is sent under three field names along with the indexed entry for the
    // single module.
    length = AddFormInt(&body.text, length, "Module_ID[1]", installId);
    length = AddFormField(&body.text, length, "Modules[1]:assigned", "Yes");
    length = AddFormInt(&body.text, length, "Modules[1]:id", installId);
    length = AddFormField(&body.text, length, "Module_Count", "1");
    length = AddFormInt(&body.text, length, "StoreModule_Install_ID", installId);
    return PostForm(&body.text, &length, kFormType);
}

int CStoreClient::InstallModuleManager(const char* storeCode, int installId)
{
    BodyHolder body;
    int length = AddCredentials(&body.text, 0);
    length = AddFormField(&body.text, length, "Store_Code", storeCode);
    length = AddFormField(&body.text, length, "Action", "MMIN");
    length = AddFormField(&body.text, length, "Screen", "MODM");
    // Unlike the SMOD assignment, only the store code and the install id are sent.
    length = AddFormInt(&body.text, length, "ModuleManager_Install_ID", installId);
    return PostForm(&body.text, &length, kFormType);
}

int CStoreClient::AssignModuleWithoutIds(const char* storeCode)
{
    BodyHolder body;
    int length = AddCredentials(&body.text, 0);
    length = AddFormField(&body.text, length, "Store_Code", storeCode);
    length = AddFormField(&body.text, length, "Action", "SMOD");
    length = AddFormField(&body.text, length, "Screen", "SMOD");
    length = AddFormField(&body.text, length, "Module_Type", "util");
    length = AddFormField(&body.text, length, "Module_Code[1]", "tandrel");
    length = AddFormField(&body.text, length, "Module_Assigned[1]", "Yes");
    // The same SMOD form as AssignModuleToStore, but without any install-id fields.
    length = AddFormField(&body.text, length, "Module_Count", "1");
    return PostForm(&body.text, &length, kFormType);
}
