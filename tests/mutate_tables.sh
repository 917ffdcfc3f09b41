#!/usr/bin/env bash
# One cell of a table at a time: see mutate.sh.
exec "$(dirname "$0")/mutate.sh" tables
