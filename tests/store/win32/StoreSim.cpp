/*
 * Test helpers for the store simulator. ReadNumberFile reads a number the simulator left in its
 * folder. Control POSTs one control request to the loopback port and gathers the whole reply body.
 * Json parses that body and lets tests walk it with static accessors that give null or empty
 * rather than failing. Member and Elements both unwrap holder nodes, so Text and FindBy see the
 * wrapped value.
 */
#include "StoreSim.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/HttpClient.h"
#include "support/SimFiles.h"

namespace storesim {

int ReadNumberFile(const char* name)
{
    return ReadSimNumber("STORESIM_DIR", name);
}

Reply Control(int port, const std::string& what, const char* json)
{
    Reply reply;
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/_storesim/" + what;
    CHttpClient client;
    std::unique_ptr<CHttpRequest> request(client.OpenUrl(
        "POST", url.c_str(), json, "application/json", json ? static_cast<int>(strlen(json)) : 0));
    if (!request) {
        reply.error = client.ErrorText();
        return reply;
    }
    char buffer[8192];
    int n;
    // Reads until Read returns 0 at the end of the body or a negative value on error; in both
    // cases any partial body stays in reply.body.
    while ((n = request->Read(buffer, sizeof buffer)) > 0)
        reply.body.append(buffer, n);
    reply.ok = n == 0;
    if (n < 0)
        reply.error = request->ErrorText();
    return reply;
}

Json::Json(const std::string& text) : m_parser(new CJsonParser)
{
    m_parser->Feed(text.data(), static_cast<int>(text.size()));
    // On a parse failure the root is dropped so Root() gives null. The parser's detached error
    // text, released here with free, becomes Error().
    if (!m_parser->Parse(&m_root)) {
        m_root = nullptr;
        char* error = m_parser->DetachError();
        m_error = error ? error : "parse error";
        free(error);
    }
}

CJsonNode* Json::Member(CJsonNode* object, const char* name)
{
    if (object == nullptr || object->Type() != JSON_OBJECT)
        return nullptr;
    CJsonPair* pair = static_cast<CJsonObject*>(object)->Find(name);
    CJsonNode* value = pair ? pair->GetValue() : nullptr;
    if (value != nullptr && value->Type() == JSON_HOLDER)
        value = static_cast<CJsonHolder*>(value)->GetNode();
    return value;
}

std::vector<CJsonNode*> Json::Elements(CJsonNode* array)
{
    std::vector<CJsonNode*> out;
    if (array == nullptr || array->Type() != JSON_ARRAY)
        return out;
    CJsonNodeList& elements = static_cast<CJsonArray*>(array)->GetElements();
    for (CJsonNode* n = elements.GetFirst(); n != nullptr; n = elements.GetNext())
        out.push_back(n->Type() == JSON_HOLDER ? static_cast<CJsonHolder*>(n)->GetNode() : n);
    return out;
}

std::string Json::Text(CJsonNode* object, const char* name)
{
    CJsonNode* value = Member(object, name);
    // Anything that is not a JSON string gives "", as a missing member does.
    if (value == nullptr || value->Type() != JSON_STRING)
        return "";
    int length = 0;
    const char* text = static_cast<CJsonString*>(value)->GetText(&length);
    return std::string(text, length);
}

CJsonNode* Json::FindBy(CJsonNode* array, const char* name, const std::string& value)
{
    for (CJsonNode* element : Elements(array)) {
        // Returns the first match. Elements that lack the member read as "", so an empty value
        // matches them.
        if (Text(element, name) == value)
            return element;
    }
    return nullptr;
}

}  // namespace storesim
