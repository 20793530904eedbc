// The engine's window interface for tests: records every call as one line
// ("status: ...", "step 12.50", "error: ...", "post 6", ...), answers the
// configuration-error question as told, and presses Cancel when told to.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "sync/SyncWindow.h"

class CRecordingSyncWindow : public CSyncWindow {
public:
    CRecordingSyncWindow(bool attended, bool owner) : m_attended(attended), m_owner(owner) {}

    bool IsAttended() const override { return m_attended; }
    bool HasOwner() const override { return m_owner; }
    // Records the status before asking m_cancelOnStatus, so the status that presses Cancel is in
    // the log too; this class never clears m_cancelled once it is set.
    void SetStatus(const char* text) override
    {
        Record(std::string("status: ") + text);
        m_statuses.push_back(text);
        if (m_cancelOnStatus && m_cancelOnStatus(text))
            m_cancelled = true;
    }
    void ResetProgress(int range) override
    {
        Record("reset " + std::to_string(range));
        // Ignores range and restarts m_position at 1, not 0; each Step then adds its units to it.
        m_position = 1;
    }
    void Step(double units) override
    {
        char text[64];
        // Four decimals, e.g. Step(12.5) records "step 12.5000".
        std::snprintf(text, sizeof text, "step %.4f", units);
        Record(text);
        m_position += units;
    }
    bool IsCancelled() const override { return m_cancelled; }
    void PumpMessages() override { ++m_pumps; }
    bool AskConfigurationError(const char* text) override
    {
        Record(std::string("configuration: ") + text);
        // Returns m_acceptConfiguration, which is true unless a test sets it false.
        return m_acceptConfiguration;
    }
    void ShowError(const char* text) override { Record(std::string("error: ") + text); }
    void ShowCompletion(const int counters[SYNC_COUNTER_COUNT], double orderTotal, bool nonFatalErrors) override
    {
        std::string line = "completion";
        for (int i = 0; i < SYNC_COUNTER_COUNT; ++i)
            line += " " + std::to_string(counters[i]);
        char total[64];
        // E.g. a total of 42.5 with non-fatal errors ends the line with " 42.50 errors"; otherwise
        // it ends with "clean".
        std::snprintf(total, sizeof total, " %.2f %s", orderTotal, nonFatalErrors ? "errors" : "clean");
        Record(line + total);
    }
    void PostRefresh(int notifyCode) override { Record("post " + std::to_string(notifyCode)); }

    // Lines of one kind ("error: ", "post ", ...), whole.
    std::vector<std::string> Lines(const std::string& prefix) const
    {
        std::vector<std::string> lines;
        for (const std::string& line : m_calls)
            if (line.compare(0, prefix.size(), prefix) == 0)
                lines.push_back(line);
        return lines;
    }

    bool m_attended;
    bool m_owner;
    bool m_acceptConfiguration = true;
    bool m_cancelled = false;
    // Presses Cancel when it returns true for a status text.
    std::function<bool(const std::string&)> m_cancelOnStatus;
    int m_pumps = 0;
    double m_position = 0;
    std::vector<std::string> m_calls;
    std::vector<std::string> m_statuses;

private:
    // Appends only to m_calls; SetStatus keeps the bare status text in m_statuses itself.
    void Record(const std::string& line) { m_calls.push_back(line); }
};
