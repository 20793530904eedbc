// The program-wide values under the program key: display and start-up
// flags, the trace files, the connector module, the companion's Retrieve
// Payment choices and window, and the synchronization counters. Every
// window, thread or operation builds its own object, loads the groups it
// needs and saves back only the group it changed; nothing is cached.
#pragma once

#include <cstdint>
#include <string>

class CProgramSettings {
public:
    CProgramSettings();
    ~CProgramSettings();

    // Each returns the status of opening (or creating) the program key.
    // Load first moves the legacy machine-wide key into the user's key.
    int32_t Load();
    int32_t Save();
    int32_t LoadStatistics();
    int32_t SaveStatistics();
    int32_t LoadRetrievePaymentOptions();
    int32_t SaveRetrievePaymentOptions();
    int32_t LoadRetrievePaymentWindow();
    int32_t SaveRetrievePaymentWindow();

    // Settings group ("Tandrel Module 5x" and its version are loaded, never
    // written).
    int m_displayAccountNumbers;
    int m_showPropertiesOnStartup;
    int m_runInTaskbar;
    int m_useAddStoreWizard;
    std::string m_moduleFile;
    int m_moduleVersion; // in units of 1/10000; 0: never upgrade
    std::string m_qbXmlLog;
    std::string m_storeXmlLog;

    // Retrieve Payment options and window.
    int m_retrievePaymentType;       // 0 Invoice, 1 Sales Receipt, 2 Sales Order
    int m_retrievePaymentProcessing; // 0 None, 1 Mark as Processed, 2 Process
    int m_paymentWindowX;
    int m_paymentWindowY;
    int m_paymentWindowWidth;
    int m_paymentWindowHeight;

    // Statistics group.
    int m_productsAddedToQB;
    int m_productsAddedToStore;
    int m_productsUpdatedInQB;
    int m_productsUpdatedInStore;
    int m_customersAddedToQB;
    int m_customersAddedToStore;
    int m_customersUpdatedInQB;
    int m_customersUpdatedInStore;
    int m_ordersDownloaded;
    double m_orderTotal; // currency units; stored in cents
    std::string m_lastProduct;
    std::string m_lastCustomer;
    std::string m_lastOrder;
};

// The registry names of the integer members, group by group, in the order
// they are read and written.
struct ProgramSettingsDword {
    const char* name;
    int CProgramSettings::*member;
};
struct ProgramSettingsText {
    const char* name;
    std::string CProgramSettings::*member;
};
extern const ProgramSettingsDword kProgramFlags[4];
extern const ProgramSettingsText kProgramTraceFiles[2];
extern const ProgramSettingsDword kProgramCounters[9];
extern const ProgramSettingsText kProgramLastNames[3];
extern const ProgramSettingsDword kRetrievePaymentOptions[2];
extern const ProgramSettingsDword kRetrievePaymentWindow[4];
