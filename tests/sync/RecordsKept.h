// The fixture of the engine tests that break a run (a failure, a cancel, a
// lost reply, a kill) against both simulators and read what each side keeps.
#pragma once

#include <string>
#include <vector>

#include "sync/SimulatedSync.h"

using Lines = std::vector<std::string>;

class RecordsKept : public SimulatedSync {
protected:
    std::string QBItemState(const std::string& name)
    {
        return sim::ObjectAround(CompanyState(), "\"Name\": \"" + name + "\"");
    }
    std::string QBCustomerState(const std::string& name)
    {
        return sim::ObjectAround(CompanyState(), "\"Name\": \"" + name + "\"");
    }
    static size_t CountOf(const std::string& text, const std::string& what)
    {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    }
    // The profile as the registry holds it now (what a killed run leaves).
    void Stored(CStoreProfile& stored) { ASSERT_EQ(kRegOk, stored.Reload()); }
};
