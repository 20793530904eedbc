// A request processor that lives in the test: it journals every request
// text a session sends and answers from a script keyed by the request's
// first element name. Requests without a script get one status-0 response
// element per request element; the host query answers with the versions the
// test chose. Works in both presets, without COM.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "quickbooks/QBRequestProcessor.h"

class CFakeQBProcessorFactory : public CQBProcessorFactory {
public:
    CFakeQBProcessorFactory() { SetHostVersions({"13.0"}); }

    // The response to every request whose first request element has this
    // name ("ItemQueryRq").
    void SetResponse(const std::string& requestElement, const std::string& response)
    {
        m_responses[requestElement] = response;
    }
    // The SupportedQBXMLVersion values of the host query's answer.
    void SetHostVersions(const std::vector<std::string>& versions)
    {
        std::string messages = "<HostQueryRs statusCode=\"0\" statusSeverity=\"Info\" statusMessage=\"Status OK\">"
                               "<HostRet><ProductName>QuickBooks Premier Edition 2013</ProductName>";
        for (const std::string& version : versions)
            messages += "<SupportedQBXMLVersion>" + version + "</SupportedQBXMLVersion>";
        messages += "</HostRet></HostQueryRs>\n";
        m_responses["HostQueryRq"] = Envelope(messages);
    }
    // Every later request call fails with the code (0 lets them through).
    void FailRequests(QBResultCode code) { m_requestFailure = code; }

    const std::vector<std::string>& Requests() const { return m_requests; }
    std::string LastRequest() const { return m_requests.empty() ? std::string() : m_requests.back(); }
    void ClearRequests() { m_requests.clear(); }

    // The qbXML envelope of a response holding the given messages.
    static std::string Envelope(const std::string& messages)
    {
        return "<?xml version=\"1.0\" ?>\n<QBXML>\n<QBXMLMsgsRs>\n" + messages + "</QBXMLMsgsRs>\n</QBXML>\n";
    }

    // The names of the request elements (the lines at two tabs), in order.
    static std::vector<std::string> RequestElements(const std::string& request)
    {
        std::vector<std::string> names;
        size_t at = 0;
        while ((at = request.find("\n\t\t<", at)) != std::string::npos) {
            at += 4;
            if (at < request.size() && request[at] == '/')
                continue;
            size_t end = request.find_first_of(" />", at);
            names.push_back(request.substr(at, end - at));
        }
        return names;
    }

    CQBRequestProcessor* Create(QBProcessorKind, std::string*) override { return new Processor(this); }

private:
    class Processor : public CQBRequestProcessor {
    public:
        explicit Processor(CFakeQBProcessorFactory* owner) : m_owner(owner) {}
        QBResultCode OpenConnection(const char*, const char*) override { return QB_S_OK; }
        QBResultCode BeginSession(const char*, int, std::string& ticket) override
        {
            ticket = "{ticket-1}";
            return QB_S_OK;
        }
        QBResultCode ProcessRequest(const char*, const char* request, std::string& response) override
        {
            return m_owner->Respond(request, response);
        }
        QBResultCode EndSession(const char*) override { return QB_S_OK; }
        QBResultCode CloseConnection() override { return QB_S_OK; }
        QBResultCode ProcessSubscription(const char* request, std::string& response) override
        {
            return m_owner->Respond(request, response);
        }

    private:
        CFakeQBProcessorFactory* m_owner;
    };

    QBResultCode Respond(const std::string& request, std::string& response)
    {
        m_requests.push_back(request);
        if (m_requestFailure != QB_S_OK)
            return m_requestFailure;
        std::vector<std::string> elements = RequestElements(request);
        auto scripted = elements.empty() ? m_responses.end() : m_responses.find(elements.front());
        if (scripted != m_responses.end()) {
            response = scripted->second;
            return QB_S_OK;
        }
        std::string messages;
        for (std::string name : elements) {
            if (name.size() > 2)
                name.replace(name.size() - 2, 2, "Rs");
            messages += "<" + name + " statusCode=\"0\" statusSeverity=\"Info\" statusMessage=\"Status OK\" />\n";
        }
        response = Envelope(messages);
        return QB_S_OK;
    }

    std::map<std::string, std::string> m_responses;
    std::vector<std::string> m_requests;
    QBResultCode m_requestFailure = QB_S_OK;
};
