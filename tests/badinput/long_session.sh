#!/bin/bash
# Prints a long mixed session of the shell to standard output: every kind of
# statement, well formed and broken, over ROUNDS rounds, ending
# at end of input. CI runs the shell on it under valgrind's memcheck.
set -euo pipefail
if (($# != 1)) || [[ ! $1 =~ ^[0-9]+$ ]]; then
  echo "usage: $0 ROUNDS >session.in" >&2
  echo "  ROUNDS is a number of rounds of about 40 lines each (CI uses 400)" >&2
  exit 2
fi
rounds=$1
for ((i = 0; i < rounds; ++i)); do
  t="t$((i % 7))"
  cat <<SESSION
CREATE TABLE $t ( id INTEGER , name VARCHAR(12) , note CHAR(4) ) PRIMARY KEY ( id ) ;
INSERT INTO $t VALUES FROM ( $i , "name$i" , "n" ) ;
INSERT INTO $t VALUES FROM ( $((i + 1)) "x" "y", ) ;
INSERT INTO $t VALUES FROM ( $i ) ;
INSERT INTO $t VALUES FROM RELATION Food ;
INSERT INTO Food VALUES FROM ( "b$i" , "l$i" , "d$i" ) ;
INSERT INTO $t VALUES ( 1 ) ;
INSERT INTO $t VALUES FROM 1 ;
INSERT INTO $t VALUES FROM ( 1 , "a"
UPDATE $t SET ( name = "renamed" , note = "z" ) ;
UPDATE $t SET ( name 1 ) ;
UPDATE $t SET name = 1 ;
UPDATE SET ( a = 1 ) ;
UPDATE $t SET ( name = ;
DELETE FROM $t WHERE id = $i ;
DELETE $t ;
DELETE ;
SHOW $t ;
SHOW MoarFood x y ;
OPEN $t ;
OPEN $t x ;
CLOSE $t x ;
OPEN SAVE log$((i % 3)) ;
SAVE OPEN x ;
CREATE TABLE bad$i ( a VARCHAR(99999999999) ) ;
CREATE TABLE bad$i ( a VARCHAR(-) b INTEGER ) ;
CREATE TABLE cut$i ( a INTEGER , b VARCHAR(10) ) PRIMARY KEY ( a ;
CREATE TABLE e$i ( ) ;
CREATE TABLE $t x ;
CREATE $t ;
SHOW Food;
show Food ;
;

   	 
SAVE nodir/x ;
$(printf 'SHOW MoarFood ;\r')
CLOSE $t
EXIT
SESSION
done
echo "SHOW Food ;"
echo "SAVE final ;"
