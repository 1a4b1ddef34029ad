#pragma once

// Marks the classes and free functions of the library's interface. The
// library is built with hidden visibility, so that libdbshell.so exports
// these and keeps its own helpers to itself.
#define DBSHELL_EXPORT __attribute__((visibility("default")))
