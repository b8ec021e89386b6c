# Shared by the scripts: configure and build one build tree, and give GL programs a display.

EMBERS_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# embers_configure DIR [cmake options...]: configures DIR as every build tree of the scripts is.
embers_configure() {
    local dir=$1
    shift
    cmake -S "$EMBERS_ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
}

# embers_build DIR [cmake options...]: configures DIR and builds it with every core.
embers_build() {
    embers_configure "$@"
    cmake --build "$1" --parallel "$(nproc)"
}

# embers_has_display: is there a local X server behind DISPLAY? A stale DISPLAY left over from an
# old session must not send GL programs to a server that is gone.
embers_has_display() {
    [ -n "${DISPLAY:-}" ] || return 1
    local number=${DISPLAY#*:}
    number=${number%%.*}
    [ "${DISPLAY%%:*}" != "" ] || [ -S "/tmp/.X11-unix/X$number" ]
}

# embers_with_display COMMAND...: runs the command on the current display, or under a private Xvfb
# when there is none; Mesa's software renderer serves the GL context either way. The server must not
# reset when its last client leaves: tests connecting meanwhile would be refused.
embers_with_display() {
    if embers_has_display; then
        "$@"
    else
        xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp -noreset" "$@"
    fi
}
