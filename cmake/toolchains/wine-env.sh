# Sourced with the prefix folder and its architecture (win32 or win64) as arguments: the
# environment every wine call here runs in. Never ~/.wine; no Mono, Gecko or menu entries; no
# debug chatter. A 32-bit prefix is made in a third of the time and space of a 64-bit one.
export WINEPREFIX=$1
export WINEARCH=$2
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe=d"
# Test programs want the fatal messages on standard error; the message-box test clears this.
export ZILVAR_FATAL_ERROR_TO_STDERR=1
