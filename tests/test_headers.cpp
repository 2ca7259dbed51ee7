// The test programs' shared precompiled header is built with this file; it has nothing of its own.
