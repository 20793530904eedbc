#include "quickbooks/QBRequestProcessor.h"

#ifndef _WIN32
// Only Windows has the request processor; native builds give sessions a
// factory of their own.
CQBProcessorFactory* DefaultQBProcessorFactory()
{
    return nullptr;
}
#endif
