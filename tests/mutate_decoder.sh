#!/usr/bin/env bash
# One comparison, index or row pick of the decoder at a time: see mutate.sh.
exec "$(dirname "$0")/mutate.sh" decoder
