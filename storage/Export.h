#pragma once

// Every header of the library's interface includes this one first.
#if !defined(__cplusplus) || __cplusplus < 202002L
#error "dbshell's headers need C++20 or later: compile with -std=c++20 (or a later standard)"
#endif

// Marks the classes and free functions of the library's interface. The
// library is built with hidden visibility, so that libdbshell.so exports
// these and keeps its own helpers to itself.
#define DBSHELL_EXPORT __attribute__((visibility("default")))
