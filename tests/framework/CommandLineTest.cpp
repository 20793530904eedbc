/*
 * Checks three command-line helpers against tables of cases, printing the line of any case that
 * fails. HasSwitch looks for a whole argument led by a dash or slash, in any case, outside quoted
 * text. FindAndRemoveSwitch cuts the first case-sensitive match, wherever it sits, out of a
 * writable line and reports whether it found one. ServerCommandNamesProgram tells whether a
 * registered server command begins with the program's own path.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/CommandLine.h"

// The switch must be the whole argument. A longer or shorter word, a missing lead character, a
// space after the dash or quoted text all fail, and a null line gives false.
TEST(CommandLine, SwitchesAreWholeArgumentsAfterADashOrSlashInAnyCase)
{
    struct Case {
        const char* line;
        const char* word;
        bool found;
    };
    const Case cases[] = {
        {"-Embedding", "Embedding", true},
        {"/embedding", "Embedding", true},
        {"  /REGSERVER  ", "RegServer", true},
        {"-Automation -Embedding", "Embedding", true},
        {"Embedding", "Embedding", false},           // no lead character
        {"-Embeddings", "Embedding", false},         // a longer word
        {"-Embed", "Embedding", false},              // a shorter one
        {"\"C:\\x -Embedding\"", "Embedding", false},  // inside a quoted argument
        {"", "Embedding", false},
        {"- Embedding", "Embedding", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.found, HasSwitch(c.line, c.word)) << c.line;
    }
    EXPECT_FALSE(HasSwitch(nullptr, "Embedding"));
}

TEST(CommandLine, FindAndRemoveSwitchCutsTheFirstMatchAnywhereWithCase)
{
    struct Case {
        const char* line;
        bool found;
        const char* after;
    };
    const Case cases[] = {
        {"-RetrievePayment", true, ""},
        {"/RetrievePayment", true, ""},
        {"-retrievepayment", false, "-retrievepayment"},     // case counts
        {"x -RetrievePaymentNow y", true, "x Now y"},        // a longer word matches
        {"C:\\a-RetrievePayment\\b", true, "C:\\a\\b"},      // inside another argument
        {"-Embedding /RetrievePayment -RetrievePayment", true, "-Embedding  -RetrievePayment"},
        {"-Retrieve", false, "-Retrieve"},
        {"", false, ""},
    };
    for (const Case& c : cases) {
        // The case text is copied with its terminator into a writable vector because the function
        // edits the line in place.
        std::vector<char> line(c.line, c.line + std::string(c.line).size() + 1);
        EXPECT_EQ(c.found, FindAndRemoveSwitch(line.data(), "RetrievePayment")) << c.line;
        EXPECT_STREQ(c.after, line.data()) << c.line;
    }
}

// The path is compared without case, with or without quotes or leading spaces, and arguments may
// follow. A different folder, a longer file name or a short 8.3 path fail, and an unclosed opening
// quote still matches.
TEST(CommandLine, ARegisteredServerCommandNamesThisProgramOnlyByItsPath)
{
    const char program[] = "C:\\Program Files\\Vant\\Quillet.exe";
    const struct {
        const char* command;
        bool names;
    } cases[] = {
        {"\"C:\\Program Files\\Vant\\Quillet.exe\"", true},
        {"\"c:\\program files\\vant\\QUILLET.EXE\" -Embedding", true},
        {"C:\\Program Files\\Vant\\Quillet.exe", true},
        {"  \"C:\\Program Files\\Vant\\Quillet.exe\"", true},
        {"\"C:\\Users\\Public\\Quillet.exe\"", false},
        {"C:\\Program Files\\Vant\\Quillet.exe.bak", false},
        {"\"C:\\Program Files\\Vant\\Quillet.exe", true},
        {"C:\\PROGRA~1\\Vant\\Quillet.exe", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.names, ServerCommandNamesProgram(c.command, program)) << c.command;
    EXPECT_FALSE(ServerCommandNamesProgram(nullptr, program));
    // Empty quotes against an empty program path do not count as naming it.
    EXPECT_FALSE(ServerCommandNamesProgram("\"\"", ""));
}
