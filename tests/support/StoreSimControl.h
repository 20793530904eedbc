// The store simulator that a suite's ctest fixture starts (STORESIM_DIR),
// reached the way the store connection reaches it (WinInet under Wine, a
// socket natively): its address and its control requests.
#pragma once

#include <memory>
#include <string>

#include "common/HttpClient.h"
#include "support/QBSim.h"
#include "support/SimFiles.h"

namespace storesim {

inline int Port()
{
    return ReadSimNumber("STORESIM_DIR", "port");
}

inline std::string BaseUrl()
{
    return "http://127.0.0.1:" + std::to_string(Port());
}

inline std::string AdminUrl()
{
    return BaseUrl() + "/mm5/admin.vnx";
}

// One control request under /_storesim/; the reply body, empty on failure.
inline std::string Call(const char* verb, const std::string& path, const std::string& body = std::string())
{
    CHttpClient client;
    client.SetRequestFactory(qbsim::HttpRequestFactory());
    const std::string url = BaseUrl() + "/_storesim/" + path;
    std::unique_ptr<CHttpRequest> request(client.OpenUrl(verb, url.c_str(), body.empty() ? nullptr : body.c_str(),
                                                         "application/json", static_cast<int>(body.size())));
    if (!request)
        return std::string();
    std::string reply;
    char buffer[8192];
    int n;
    while ((n = request->Read(buffer, sizeof buffer)) > 0)
        reply.append(buffer, static_cast<size_t>(n));
    return n == 0 ? reply : std::string();
}

inline bool Reset()
{
    return !Call("POST", "reset").empty();
}

// Replaces the whole state (the simulator fills what is left out).
inline bool Load(const std::string& stateJson)
{
    return !Call("POST", "state", stateJson).empty();
}

inline bool AddFault(const std::string& ruleJson)
{
    return !Call("POST", "faults", ruleJson).empty();
}

inline std::string State()
{
    return Call("GET", "state");
}

inline std::string Journal()
{
    return Call("GET", "journal");
}

inline void ClearJournal()
{
    Call("POST", "journal/clear");
}

}  // namespace storesim
