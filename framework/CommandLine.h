// A program's command line: switches are words after '-' or '/'.
#pragma once

// Whether a separate argument of the line is a switch of that word: '-' or
// '/' and then exactly the word, compared without regard to case (quoted
// arguments are one argument and never switches).
bool HasSwitch(const char* commandLine, const char* word);

// Finds the first '-' or '/' anywhere in the line that is directly followed
// by the word (compared byte for byte over the word's length, so a longer
// word that begins with it matches too) and cuts the lead character and the
// word out of the line. False, and the line unchanged, when there is none.
bool FindAndRemoveSwitch(char* commandLine, const char* word);

// Whether a COM server's registered command (a LocalServer32 value: the
// program's path, quoted or not, perhaps followed by arguments) starts this
// program. Paths are compared without regard to case, as Windows does;
// another spelling of the same file (a short name, a mapped drive) counts
// as another program.
bool ServerCommandNamesProgram(const char* command, const char* programPath);
