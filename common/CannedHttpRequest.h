// A stand-in for the network: requests that record what they were asked to
// send and replay canned replies in chosen chunks, so that everything above
// the HTTP client can be tested without WinInet.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "common/HttpRequest.h"

struct SCannedReply {
    std::string body;
    // Sizes of successive reads, the last repeated; empty: as much as fits.
    std::vector<int> chunks;
    // Read fails (-1) once this many bytes were delivered; -1: never.
    int failAfter = -1;
    std::string readError = "The connection with the server has been reset.";
    // Non-empty: Send fails with this text and nothing is read.
    std::string sendError;
};

struct SSentRequest {
    std::string host;
    int port = 0;
    int secure = 0;
    std::string verb;
    std::string objectName;
    std::string headers;  // the header block, empty without a body
    std::string body;
};

class CCannedHttpTransport;

class CCannedHttpRequest : public CHttpRequest {
public:
    explicit CCannedHttpRequest(CCannedHttpTransport* transport);
    int Send(const char* host, int port, int secure, const char* verb, const char* objectName,
             const char* body, const char* contentType, int bodyLength) override;
    int Read(char* buffer, int size) override;

private:
    CCannedHttpTransport* m_transport;
    SCannedReply m_reply;
    size_t m_offset;
    size_t m_readCount;
    bool m_sent;
};

class CCannedHttpTransport : public CHttpRequestFactory {
public:
    CHttpRequest* CreateRequest() override;

    // Replies are handed out to the requests in the order they are queued;
    // a request with none left fails to send.
    void AddReply(const SCannedReply& reply) { m_replies.push_back(reply); }
    void AddReply(const std::string& body, std::vector<int> chunks = {});

    const std::vector<SSentRequest>& Sent() const { return m_sent; }
    size_t PendingReplies() const { return m_replies.size(); }

private:
    friend class CCannedHttpRequest;
    std::deque<SCannedReply> m_replies;
    std::vector<SSentRequest> m_sent;
};
