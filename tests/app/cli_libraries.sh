#!/bin/sh
# velmora-cli loads the windowing libraries (Qt Gui and Widgets, the web engine, X11, GL) only
# for the commands that play cards: every other command starts without them.
#   cli_libraries.sh BIN_DIR
set -eu
cli="$1/velmora-cli"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
windowing='(libQt6Gui|libQt6Widgets|libQt6WebEngine|libX11|libxcb|libGL|libEGL)[.]'

# Every object the dynamic loader maps, dlopen()ed ones too.
loaded() {
  LD_DEBUG=files XDG_CONFIG_HOME="$work/config" QT_QPA_PLATFORM=offscreen "$cli" "$@" \
    2>&1 >/dev/null | sed -n 's/.*file=\([^ ]*\).*/\1/p' | sort -u
}

status=0
for command in "--appdir $work/data outbox" "--appdir $work/data categories" "account show"; do
  # shellcheck disable=SC2086
  found=$(loaded $command | grep -E "$windowing" || true)
  if [ -n "$found" ]; then
    echo "velmora-cli $command loads windowing libraries:" "$found"
    status=1
  fi
done
# The command that records a picture does load them, from its part.
if ! loaded picture --help | grep -qE 'libQt6Widgets[.]'; then
  echo "velmora-cli picture does not load Qt Widgets: the recorder part was not loaded"
  status=1
fi
[ "$status" -eq 0 ] && echo "velmora-cli loads the windowing libraries for 'picture' alone"
exit "$status"
