# Wine for the end-to-end suites, sourced by each that runs it: a prefix of the
# project's own under build/, created on first use, so that `wineserver -w` waits
# for this project's Wine processes only, never for another prefix's on the machine.
# Sourced from the repository's root.
export WINEDEBUG=-all
# no crash debugger: a program that faults ends instead of waiting in winedbg
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:+$WINEDLLOVERRIDES;}winedbg.exe=d
export WINEPREFIX=${MORVALTINE_WINEPREFIX:-$PWD/build/wineprefix}

wine_prefix_ready() { # creates the prefix once; later calls cost nothing
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$WINEPREFIX" || return 1
    wineboot --init >/dev/null 2>&1
    wineserver -w
  fi
  [ -f "$WINEPREFIX/system.reg" ]
}
