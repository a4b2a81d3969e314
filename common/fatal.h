// One-line fatal messages in the suite's form "<program>: <file>:<line>: <what is wrong>".
#ifndef FATAL_H
#define FATAL_H

#include <cstdint>
#include <string>

// Writes "<program>: <file>:<line>: <what>" on standard error and exits with status 1.
// An empty file drops "<file>:"; line 0 drops "<line>:". With a fatal handler set, the handler
// gets the message instead (and the message is written and the process ends only if it returns).
[[noreturn]] void Fatal(const char* program, const std::string& file, uint64_t line,
                        const std::string& what);

// A harness that must outlive bad input (a fuzz target) sets a handler that throws; the
// programs never set one. Receives the message without the newline.
using FatalHandler = void (*)(const std::string& message);
// Sets the handler (nullptr: none) and returns the one it replaces.
FatalHandler SetFatalHandler(FatalHandler handler);

// The same message as one string, without the newline.
std::string FatalMessage(const char* program, const std::string& file, uint64_t line,
                         const std::string& what);

// As FatalMessage for a file that is named even when the name is empty (an empty argument
// shows as "<program>: : <what>"); line 0 drops "<line>:".
std::string FatalMessageNamingFile(const char* program, const std::string& file, uint64_t line,
                                   const std::string& what);

#endif
