#pragma once
// Developer trace output: text files in the log folder (the working folder before a log exists) and the
// debugger output. Nothing here goes to
// the game's log. The trace files rotate between "trace1.txt" and "trace2.txt": once the open one has
// taken more than 100000 characters it is closed and the next write empties and reuses the other, so at
// most two files of a little over 100000 characters exist. Main thread only.

#include <string>

// Appends the text and a line feed to the current trace file.
void TraceWrite(const std::string& text);
// Appends the formatted text (printf rules) without adding a line feed.
void TracePrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Sends the formatted text to the debugger output.
void TraceOutput(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Closes the open trace file; the next write starts again with "trace1.txt".
void TraceClose();
