#!/bin/sh
# append_pack.sh BINARY PACK OUT: the program file is the binary with the data pack behind it.
set -e
cat "$1" "$2" > "$3.part"
chmod +x "$3.part"
mv "$3.part" "$3"
