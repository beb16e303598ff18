# Sourced with the prefix folder as its argument: the environment every wine call here runs in.
# Never ~/.wine; no Mono, Gecko or menu entries; no debug chatter.
export WINEPREFIX=$1
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe=d"
# Test programs want the fatal messages on standard error; the message-box test clears this.
export ZILVAR_FATAL_ERROR_TO_STDERR=1
