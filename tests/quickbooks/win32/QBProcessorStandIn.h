// A stand-in for QuickBooks' qbXML request processor: an in-process COM
// object with the processor's dual-interface methods, registered for both
// processor class ids with CoRegisterClassObject (no registry entries). It
// answers requests from a script, journals every call, and fails calls or
// class creation on demand.
#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "quickbooks/QBRequestProcessor.h"

struct StandInCall {
    std::string method;
    std::vector<std::string> arguments;  // texts as 8-bit text, "<null>" for no string; integers in decimal
};

class CQBProcessorStandIn {
public:
    CQBProcessorStandIn();
    ~CQBProcessorStandIn();  // revokes the registrations

    // The response to a request whose first request element has this name
    // ("HostQueryRq"); requests without a script get a plain status-0 reply.
    void SetResponse(const std::string& requestElement, const std::string& response);
    void SetSubscriptionResponse(const std::string& response) { m_subscriptionResponse = response; }
    void SetTicket(const std::string& ticket) { m_ticket = ticket; }

    // Every later call of the method fails with the code: as an exception
    // carrying the code (as the real processor does), or as Invoke's result.
    void FailCall(const std::string& method, HRESULT code, bool asException = true);
    // Creating the class fails, with COM error information set.
    void FailCreation(QBProcessorKind kind, const std::string& description);

    const std::vector<StandInCall>& Journal() const { return m_journal; }
    std::vector<std::string> Methods() const;  // the journal's method names in order
    void ClearJournal() { m_journal.clear(); }
    // Processor objects alive now: every reference the session took must be released.
    int LiveObjects() const { return m_liveObjects; }

    // Used by the COM objects.
    struct Failure {
        HRESULT code;
        bool asException;
    };
    const Failure* FailureOf(const std::string& method) const;
    std::string Respond(const std::string& request) const;
    const std::string& Ticket() const { return m_ticket; }
    const std::string& SubscriptionResponse() const { return m_subscriptionResponse; }
    void Record(const StandInCall& call) { m_journal.push_back(call); }
    void ObjectCreated() { ++m_liveObjects; }
    void ObjectDestroyed() { --m_liveObjects; }
    const std::string* CreationFailure(QBProcessorKind kind) const;

    static std::string FirstRequestElement(const std::string& request);

private:
    std::map<std::string, std::string> m_responses;
    std::map<std::string, Failure> m_failures;
    std::map<int, std::string> m_creationFailures;
    std::string m_subscriptionResponse;
    std::string m_ticket;
    std::vector<StandInCall> m_journal;
    int m_liveObjects;
    IClassFactory* m_factories[2];
    DWORD m_cookies[2];
};
