/*
 * Each Send appends its arguments to the transport's sent list, failed sends included, then takes
 * the next queued reply. Read hands out that reply's body in the sizes its chunk list gives,
 * stopping at failAfter. A request keeps a raw pointer to its transport, so the transport must
 * outlive every request it creates.
 */
#include "common/CannedHttpRequest.h"

#include <algorithm>
#include <cstring>

CCannedHttpRequest::CCannedHttpRequest(CCannedHttpTransport* transport)
    : m_transport(transport), m_offset(0), m_readCount(0), m_sent(false)
{
}

int CCannedHttpRequest::Send(const char* host, int port, int secure, const char* verb,
                             const char* objectName, const char* body, const char* contentType,
                             int bodyLength)
{
    SSentRequest sent;
    sent.host = host;
    sent.port = port;
    sent.secure = secure;
    sent.verb = verb;
    sent.objectName = objectName;
    if (body != nullptr) {
        sent.headers = FormatRequestHeaders(contentType, bodyLength);
        // A non-positive length records an empty body.
        sent.body.assign(body, bodyLength > 0 ? bodyLength : 0);
    }
    m_transport->m_sent.push_back(sent);

    if (m_transport->m_replies.empty()) {
        SetError("HttpSendRequest() Failure: %.200s", "No canned reply is left");
        return 0;
    }
    m_reply = m_transport->m_replies.front();
    m_transport->m_replies.pop_front();
    if (!m_reply.sendError.empty()) {
        SetError("%s", m_reply.sendError.c_str());
        return 0;
    }
    m_sent = true;
    return 1;
}

int CCannedHttpRequest::Read(char* buffer, int size)
{
    if (!m_sent) {
        SetError("%s", "The request has not been sent.");
        return -1;
    }
    // Reads up to failAfter succeed, and the read after that fails. For a body of 10, chunks {4}
    // and failAfter 6, reads return 4, then 2, then -1.
    if (m_reply.failAfter >= 0 && m_offset >= static_cast<size_t>(m_reply.failAfter)) {
        SetError("%s", m_reply.readError.c_str());
        return -1;
    }
    size_t count = m_reply.body.size() - m_offset;
    if (!m_reply.chunks.empty()) {
        // Past the end of the chunk list the last size repeats; a negative size reads as 0.
        const size_t index = std::min(m_readCount, m_reply.chunks.size() - 1);
        count = std::min(count, static_cast<size_t>(std::max(m_reply.chunks[index], 0)));
    }
    if (m_reply.failAfter >= 0)
        count = std::min(count, static_cast<size_t>(m_reply.failAfter) - m_offset);
    count = std::min(count, static_cast<size_t>(size > 0 ? size : 0));
    memcpy(buffer, m_reply.body.data() + m_offset, count);
    m_offset += count;
    ++m_readCount;
    return static_cast<int>(count);
}

CHttpRequest* CCannedHttpTransport::CreateRequest()
{
    return new CCannedHttpRequest(this);
}

void CCannedHttpTransport::AddReply(const std::string& body, std::vector<int> chunks)
{
    SCannedReply reply;
    reply.body = body;
    reply.chunks = std::move(chunks);
    AddReply(reply);
}
