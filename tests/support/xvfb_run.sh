#!/usr/bin/env bash
# Runs a window test on a virtual display of its own. xvfb-run -a takes the first free display number
# from its start; a random start keeps tests run in parallel from racing for the same one. xvfb-run gives
# the server an xauth cookie, which Tk's `send` needs: Tk refuses `send` on a server whose access control
# is off (as with a bare `Xvfb :N`), so no xhost change is wanted.
export LSAN_OPTIONS="suppressions=$(dirname "$0")/lsan_gui.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
exec xvfb-run -a -n $((100 + RANDOM % 5000)) -s "-screen 0 1280x1024x24 -nolisten tcp" "$@"
