#!/bin/bash
# Checks the symbols LIBRARY (libdbshell.so) exports against the headers of
# INCLUDE_DIR (the source tree or include/dbshell): every symbol of the
# project's own belongs to a class or function marked DBSHELL_EXPORT there,
# each of those is exported, and none of the internal helpers is. The rest are
# the standard library's templates instantiated by the library, counted apart.
set -euo pipefail
if (($# != 2)); then
  echo "usage: $0 LIBRARY INCLUDE_DIR" >&2
  echo "  LIBRARY is libdbshell.so, INCLUDE_DIR holds storage/, engine/ and language/" >&2
  exit 2
fi
library=$1
include_dir=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0

# Exported: defined in the dynamic symbol table with default visibility.
nm -D --defined-only "$library" | awk '{ print $NF }' | c++filt >"$work/all"
total=$(wc -l <"$work/all")
if ((total == 0)); then
  echo "$library exports nothing"
  exit 1
fi
# Each symbol after the prefixes of typeinfo, vtables and guard variables
# and a template's return type. The sanitizers' instrumentation adds symbols
# of its own.
sed -E 's/^(typeinfo name for|typeinfo for|vtable for|VTT for|guard variable for) //;
        s/^(bool|void|unsigned char|char|int) (std::|dbshell::)/\2/' "$work/all" |
  grep -vE '^(__asan|__odr_asan|__sanitizer|__ubsan|__bss_start|_edata|_end|_init|_fini)' \
    >"$work/symbols"
# The project's own symbols are all in the namespace of the ABI version, so
# that none can meet a program's own global names.
if grep -vE '^(dbshell::v2::|std::|__gnu_cxx::)' "$work/symbols" >"$work/outside"; then
  echo "exported outside the namespace dbshell::v2:"
  head -n 5 "$work/outside"
  status=1
fi
# The name a symbol belongs to: its outermost class or function, without the
# namespaces dbshell::v2 and dbshell::v2::internal (the helpers', whose
# exported classes the headers mark as they do the interface's).
sed -E 's/^dbshell::v2::(internal::)?//; s/[(<].*//; s/::.*//; s/^[^ ]* //' "$work/symbols" |
  sort | uniq -c | awk '{ print $2, $1 }' >"$work/owners"

# The names the headers mark, from "class DBSHELL_EXPORT Name" and
# "DBSHELL_EXPORT type name(".
grep -rhoE '(class|struct) DBSHELL_EXPORT [A-Za-z_][A-Za-z0-9_]*|^DBSHELL_EXPORT [^(]*\(' \
  "$include_dir"/storage "$include_dir"/engine "$include_dir"/language --include='*.h' |
  sed -E 's/\($//; s/.* //' | sort -u >"$work/marked"
if [[ ! -s $work/marked ]]; then
  echo "no header under $include_dir marks anything DBSHELL_EXPORT"
  exit 1
fi

own=0
std=0
while read -r owner count; do
  case $owner in
    std | __gnu_cxx) std=$((std + count)) ;;
    *)
      own=$((own + count))
      grep -qxF "$owner" "$work/marked" || {
        echo "exported but not marked DBSHELL_EXPORT: $owner ($count symbols)"
        grep -E "(^| |:)$owner($|[(<:])" "$work/all" | head -n 5
        status=1
      }
      ;;
  esac
done <"$work/owners"
while read -r name; do
  grep -qE "^$name " "$work/owners" || {
    echo "marked DBSHELL_EXPORT but not exported: $name"
    status=1
  }
done <"$work/marked"
for helper in syntaxError allocateBlock freeBlock writeOut tokenizeViews writeTokenListing \
  tupleHashes prefetch TokenCursor ViewCursor BasicTokenCursor TokenScanner restAfter TupleSet \
  kEndsTooSoon kCommandWords InsertScratch insertFromViews replaceFile CatalogueLink CellRange; do
  if grep -qE "^$helper " "$work/owners"; then
    echo "an internal helper is exported: $helper"
    grep -E "(^| |:)$helper($|[(<:])" "$work/all" | head -n 3
    status=1
  fi
done

# The library's calls to its own exported functions bind inside it when it
# is linked (-Bsymbolic-functions): no PLT slot names a function it defines,
# which a program's function of the same symbol would take over.
nm -D --defined-only "$library" | awk '$2 ~ /^[TtWi]$/ { print $NF }' | sort -u >"$work/functions"
readelf -rW "$library" | awk '$3 ~ /JUMP_SLO/ { print $5 }' | sed 's/@.*//' | sort -u >"$work/slots"
comm -12 "$work/functions" "$work/slots" >"$work/own_slots"
if [[ -s $work/own_slots ]]; then
  echo "$(wc -l <"$work/own_slots") of the library's own functions are called through the PLT:"
  head -n 5 "$work/own_slots" | c++filt
  status=1
fi

if ((status == 0)); then
  echo "$(basename "$library") exports $total symbols: $own of the $(wc -l <"$work/marked") names" \
    "marked DBSHELL_EXPORT, $std of standard library templates; no internal helper"
fi
exit "$status"
