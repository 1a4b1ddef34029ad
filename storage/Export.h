#pragma once

// Every header of the library's interface includes this one first.
#if !defined(__cplusplus) || __cplusplus < 202002L
#error "dbshell's headers need C++20 or later: compile with -std=c++20 (or a later standard)"
#endif

// Marks the classes and free functions of the library's interface. The
// library is built with hidden visibility, so that libdbshell.so exports
// these and keeps its own helpers to itself.
#define DBSHELL_EXPORT __attribute__((visibility("default")))

// The library's names live in namespace dbshell, in the inline namespace of
// its ABI version (dbshell::v2), so that its symbols never meet a program's
// own. Each interface header also makes its names usable at global scope
// (Attribute, Relation, DBEngine, parse, ...) by using-declarations; a
// program that defines DBSHELL_NO_GLOBAL_NAMES before its first include of a
// dbshell header gets none of them and writes dbshell::Relation and so on.
// With the global names, a program's own global function or type of one of
// these names (a Relation equality(...) of the same parameters, a struct
// Attribute) fails to compile as a conflict with the using-declaration.
