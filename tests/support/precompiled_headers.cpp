// The test programs' shared precompiled header is made while compiling this file.
