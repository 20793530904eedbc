// What the "Kestrine XML Log" trace must not keep: the store login and
// password and the payment passphrase of every request, and the payment
// data (card number, expiry, security code and the like) of every reply.
// Each such value is written as one fixed mask, whatever its length.
#pragma once

#include <cstddef>
#include <string>

extern const char kTraceMask[];

// The request body as it goes to the trace: the values of "UserName",
// "Password" and "Tandrel_Passphrase" masked, in a url-encoded form or in
// a multipart one (by the content type); every other byte as sent.
std::string MaskTraceBody(const char* body, size_t length, const char* contentType);

// The reply as it goes to the trace, chunk by chunk as it arrives: the
// value attribute of every PaymentField element masked (an element may
// span chunks); every other byte as received.
class CTraceReplyMask {
public:
    CTraceReplyMask() { Reset(); }
    void Reset();
    // The bytes to write for this chunk (a masked value is written whole
    // when its closing quote arrives).
    std::string Feed(const char* bytes, size_t length);

private:
    enum State { TEXT, TAG_NAME, ATTRIBUTES, ATTRIBUTE_NAME, BEFORE_EQUALS, BEFORE_VALUE, VALUE };
    State m_state;
    std::string m_name;      // the element or attribute name being read
    bool m_paymentField;     // inside a PaymentField start tag
    bool m_masking;          // inside the value attribute of one
    char m_quote;
};
