// Access to the store simulator that a ctest fixture starts for these
// tests: its port, its control requests and its state, read as JSON.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/JsonNode.h"
#include "common/JsonParser.h"

namespace storesim {

// A number the simulator left in a file of STORESIM_DIR (0 when missing).
int ReadNumberFile(const char* name);

struct Reply {
    bool ok = false;       // the request was sent and read to its end
    std::string error;
    std::string body;
};

// POSTs to a control request ("reset", "faults", "journal/last", ...);
// a null body asks without changing anything.
Reply Control(int port, const std::string& what, const char* json = nullptr);

// A parsed JSON document with small accessors; missing members give null.
class Json {
public:
    explicit Json(const std::string& text);
    CJsonNode* Root() const { return m_root; }
    const std::string& Error() const { return m_error; }

    static CJsonNode* Member(CJsonNode* object, const char* name);
    static std::vector<CJsonNode*> Elements(CJsonNode* array);
    // The text of a scalar member ("" when missing); booleans read "1"/"0".
    static std::string Text(CJsonNode* object, const char* name);
    // The element of an array of objects whose member has that text.
    static CJsonNode* FindBy(CJsonNode* array, const char* name, const std::string& value);

private:
    std::unique_ptr<CJsonParser> m_parser;
    CJsonNode* m_root = nullptr;
    std::string m_error;
};

}  // namespace storesim
