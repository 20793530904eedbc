/*
 * Reads and writes the program key's values group by group. Each group is a table of registry
 * names and member pointers shared by its load and save. Load and Save handle the flags, trace
 * files and module values; the statistics and the two Retrieve Payment groups have their own
 * pairs. Every call opens the key under the current user itself and returns the open status; when
 * that open fails, no member changes. Save is the only writer that creates a missing key; the
 * others only open it.
 */
#include "common/ProgramSettings.h"

#include "common/Registry.h"

const ProgramSettingsDword kProgramFlags[4] = {
    {"Display Account Numbers", &CProgramSettings::m_displayAccountNumbers},
    {"Show Properties on Startup", &CProgramSettings::m_showPropertiesOnStartup},
    {"Run in Taskbar", &CProgramSettings::m_runInTaskbar},
    {"Use Add Store Wizard", &CProgramSettings::m_useAddStoreWizard},
};

const ProgramSettingsText kProgramTraceFiles[2] = {
    {"QB XML Log", &CProgramSettings::m_qbXmlLog},
    {"Kestrine XML Log", &CProgramSettings::m_storeXmlLog},
};

const ProgramSettingsDword kProgramCounters[9] = {
    {"Products Added to QB", &CProgramSettings::m_productsAddedToQB},
    {"Products Added to Kestrine", &CProgramSettings::m_productsAddedToStore},
    {"Products Updated in QB", &CProgramSettings::m_productsUpdatedInQB},
    {"Products Updated in Kestrine", &CProgramSettings::m_productsUpdatedInStore},
    {"Customers Added to QB", &CProgramSettings::m_customersAddedToQB},
    {"Customers Added to Kestrine", &CProgramSettings::m_customersAddedToStore},
    {"Customers Updated in QB", &CProgramSettings::m_customersUpdatedInQB},
    {"Customers Updated in Kestrine", &CProgramSettings::m_customersUpdatedInStore},
    {"Orders Downloaded", &CProgramSettings::m_ordersDownloaded},
};

const ProgramSettingsText kProgramLastNames[3] = {
    {"Last Product", &CProgramSettings::m_lastProduct},
    {"Last Customer", &CProgramSettings::m_lastCustomer},
    {"Last Order", &CProgramSettings::m_lastOrder},
};

const ProgramSettingsDword kRetrievePaymentOptions[2] = {
    {"Retrieve Payment Type", &CProgramSettings::m_retrievePaymentType},
    {"Retrieve Payment Processing", &CProgramSettings::m_retrievePaymentProcessing},
};

const ProgramSettingsDword kRetrievePaymentWindow[4] = {
    {"Retrieve Payment Display X", &CProgramSettings::m_paymentWindowX},
    {"Retrieve Payment Display Y", &CProgramSettings::m_paymentWindowY},
    {"Retrieve Payment Display Width", &CProgramSettings::m_paymentWindowWidth},
    {"Retrieve Payment Display Height", &CProgramSettings::m_paymentWindowHeight},
};

namespace {

// N is deduced from the array reference, so each table's length comes from its declaration, and a
// row added there is handled without any other change.
template <size_t N>
void ReadDwords(RegKey key, CProgramSettings& settings, const ProgramSettingsDword (&table)[N])
{
    for (const auto& entry : table)
        ReadRegDword(key, entry.name, settings.*entry.member);
}

template <size_t N>
void WriteDwords(RegKey key, const CProgramSettings& settings, const ProgramSettingsDword (&table)[N])
{
    for (const auto& entry : table)
        WriteRegDword(key, entry.name, settings.*entry.member);
}

template <size_t N>
void ReadTexts(RegKey key, CProgramSettings& settings, const ProgramSettingsText (&table)[N])
{
    for (const auto& entry : table)
        ReadRegString(key, entry.name, settings.*entry.member);
}

template <size_t N>
void WriteTexts(RegKey key, const CProgramSettings& settings, const ProgramSettingsText (&table)[N])
{
    for (const auto& entry : table)
        WriteRegString(key, entry.name, settings.*entry.member);
}

// A group of dwords read or written on its own, under the program key as
// it is: a missing key is not created.
template <size_t N>
int32_t LoadDwordGroup(CProgramSettings& settings, const ProgramSettingsDword (&table)[N])
{
    CRegKeyHolder key;
    int32_t status = key.Open(RegCurrentUser(), kProgramKeyPath, 0);
    if (status == kRegOk)
        ReadDwords(key.Get(), settings, table);
    return status;
}

template <size_t N>
int32_t SaveDwordGroup(const CProgramSettings& settings, const ProgramSettingsDword (&table)[N])
{
    CRegKeyHolder key;
    int32_t status = key.Open(RegCurrentUser(), kProgramKeyPath, 1);
    if (status == kRegOk)
        WriteDwords(key.Get(), settings, table);
    return status;
}

} // namespace

// Defaults for a new object: the three start-up flags are on, the payment window is 440 by 240 at
// the origin, and each last name reads "n/a".
CProgramSettings::CProgramSettings()
    : m_displayAccountNumbers(0),
      m_showPropertiesOnStartup(1),
      m_runInTaskbar(1),
      m_useAddStoreWizard(1),
      m_moduleVersion(0),
      m_retrievePaymentType(0),
      m_retrievePaymentProcessing(0),
      m_paymentWindowX(0),
      m_paymentWindowY(0),
      m_paymentWindowWidth(440),
      m_paymentWindowHeight(240),
      m_productsAddedToQB(0),
      m_productsAddedToStore(0),
      m_productsUpdatedInQB(0),
      m_productsUpdatedInStore(0),
      m_customersAddedToQB(0),
      m_customersAddedToStore(0),
      m_customersUpdatedInQB(0),
      m_customersUpdatedInStore(0),
      m_ordersDownloaded(0),
      m_orderTotal(0.0),
      m_lastProduct("n/a"),
      m_lastCustomer("n/a"),
      m_lastOrder("n/a")
{
}

CProgramSettings::~CProgramSettings() {}

int32_t CProgramSettings::Load()
{
    // Done before the open, so values moved from the legacy key are the ones read below.
    MoveLegacySettingsKey();

    CRegKeyHolder key;
    int32_t status = key.Open(RegCurrentUser(), kProgramKeyPath, 0);
    if (status != kRegOk)
        return status;
    ReadDwords(key.Get(), *this, kProgramFlags);
    ReadRegString(key.Get(), "Tandrel Module 5x", m_moduleFile);
    // Read into a fresh text, so a missing value sets the version to 0.
    std::string version;
    ReadRegString(key.Get(), "Tandrel Module 5x Version", version);
    m_moduleVersion = DecimalValue(version.c_str());
    ReadTexts(key.Get(), *this, kProgramTraceFiles);
    // Only the open status is returned, so it is kRegOk here whatever the single reads did.
    return status;
}

int32_t CProgramSettings::Save()
{
    CRegKeyHolder key;
    // Create rather than Open, so the first save for a new user makes the program key.
    int32_t status = key.Create(RegCurrentUser(), kProgramKeyPath);
    if (status != kRegOk)
        return status;
    WriteDwords(key.Get(), *this, kProgramFlags);
    WriteTexts(key.Get(), *this, kProgramTraceFiles);
    return status;
}

int32_t CProgramSettings::LoadStatistics()
{
    CRegKeyHolder key;
    int32_t status = key.Open(RegCurrentUser(), kProgramKeyPath, 0);
    if (status != kRegOk)
        return status;
    ReadDwords(key.Get(), *this, kProgramCounters);
    // A missing total reads as 0.00 rather than keeping the old total.
    int cents = 0;
    ReadRegDword(key.Get(), "Order Total", cents);
    // The total is stored as a whole number of cents: 1234 reads back as 12.34.
    m_orderTotal = cents * 0.01;
    ReadTexts(key.Get(), *this, kProgramLastNames);
    return status;
}

int32_t CProgramSettings::SaveStatistics()
{
    CRegKeyHolder key;
    // Opened, not created, so statistics are not saved until Save has made the program key; the
    // failed open status is returned then.
    int32_t status = key.Open(RegCurrentUser(), kProgramKeyPath, 1);
    if (status != kRegOk)
        return status;
    WriteDwords(key.Get(), *this, kProgramCounters);
    // Written as the integer that LoadStatistics scales back by 0.01.
    WriteRegDword(key.Get(), "Order Total", ToHundredths(m_orderTotal));
    WriteTexts(key.Get(), *this, kProgramLastNames);
    return status;
}

int32_t CProgramSettings::LoadRetrievePaymentOptions()
{
    // The options and window groups share one open-read-return path. Each call opens the key
    // again, so loading the options and then the window opens it twice.
    return LoadDwordGroup(*this, kRetrievePaymentOptions);
}

int32_t CProgramSettings::SaveRetrievePaymentOptions()
{
    return SaveDwordGroup(*this, kRetrievePaymentOptions);
}

int32_t CProgramSettings::LoadRetrievePaymentWindow()
{
    return LoadDwordGroup(*this, kRetrievePaymentWindow);
}

int32_t CProgramSettings::SaveRetrievePaymentWindow()
{
    // Writes the window's position and size, and needs the program key to exist already.
    return SaveDwordGroup(*this, kRetrievePaymentWindow);
}
