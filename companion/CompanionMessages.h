// The private messages of Quillet's hidden delegation window. The values are
// its own (other windows use the same numbers for other things).
#pragma once

enum : unsigned {
    WM_QB_RETRIEVE_PAYMENT = 0x1634,  // lParam 0
    WM_QB_SYNCHRONIZE = 0x1635,       // lParam: heap copy of the company file path
    WM_QB_DOWNLOAD_ORDERS = 0x1636,   // lParam: as for WM_QB_SYNCHRONIZE
};

// The message for a menu event's tag (compared without regard to case), or
// 0 for a tag that asks for nothing.
unsigned MessageForEventTag(const char* eventTag);
// Whether the message carries the company file path.
bool MessageCarriesPath(unsigned message);
