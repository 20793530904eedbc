/*
 * Finds switches and a program path in command-line text. HasSwitch and ServerCommandNamesProgram
 * compare words without regard to ASCII letter case, while FindAndRemoveSwitch compares exactly
 * and edits the caller's buffer in place.
 */
#include "framework/CommandLine.h"

#include <cstring>
#include <string>

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualNoCase(const char* text, size_t length, const char* word)
{
    if (std::strlen(word) != length)
        return false;
    for (size_t i = 0; i < length; ++i) {
        if (Lower(text[i]) != Lower(word[i]))
            return false;
    }
    return true;
}

}  // namespace

bool HasSwitch(const char* commandLine, const char* word)
{
    if (commandLine == nullptr || word == nullptr)
        return false;
    const char* at = commandLine;
    for (;;) {
        while (IsBlank(*at))
            ++at;
        if (*at == '\0')
            return false;
        const char* start = at;
        bool quoted = false;
        // A token runs to the next blank outside double quotes, and an unclosed quote runs to the
        // end: in `-a "x y" /B` the text `"x y"` is one token.
        while (*at != '\0' && (quoted || !IsBlank(*at))) {
            if (*at == '"')
                quoted = !quoted;
            ++at;
        }
        // The token after its lead character must equal the whole word: with word "auto", "/AUTO"
        // matches but "/autosync" does not.
        if ((*start == '-' || *start == '/') && EqualNoCase(start + 1, static_cast<size_t>(at - start - 1), word))
            return true;
    }
}

bool FindAndRemoveSwitch(char* commandLine, const char* word)
{
    if (commandLine == nullptr || word == nullptr)
        return false;
    const size_t length = std::strlen(word);
    for (char* at = commandLine; *at != '\0'; ++at) {
        // Only the first match is removed, and it may lie anywhere, even inside a token; only the
        // word's length is compared, so "-autosync" with word "auto" leaves "sync".
        if ((*at == '-' || *at == '/') && std::strncmp(at + 1, word, length) == 0) {
            char* rest = at + 1 + length;
            // The rest of the text, terminator included, is shifted over the lead character and
            // the word; the blanks around them stay.
            std::memmove(at, rest, std::strlen(rest) + 1);
            return true;
        }
    }
    return false;
}

bool ServerCommandNamesProgram(const char* command, const char* programPath)
{
    // An empty programPath never matches.
    if (command == nullptr || programPath == nullptr || programPath[0] == '\0')
        return false;
    while (*command == ' ' || *command == '\t')
        ++command;
    std::string path;
    if (*command == '"') {
        const char* end = std::strchr(command + 1, '"');
        // An unclosed quote takes the rest of the text as the path.
        path.assign(command + 1, end != nullptr ? static_cast<size_t>(end - command - 1) : std::strlen(command + 1));
    } else {
        // Unquoted: the whole value when it is the path (a path with blanks
        // written without quotes), else up to the first blank.
        std::string whole(command);
        while (!whole.empty() && (whole.back() == ' ' || whole.back() == '\t'))
            whole.pop_back();
        if (EqualNoCase(whole.data(), whole.size(), programPath))
            return true;
        // Otherwise the path is the first word: "prog.exe -s" gives "prog.exe".
        path.assign(command, std::strcspn(command, " \t"));
    }
    return EqualNoCase(path.data(), path.size(), programPath);
}
