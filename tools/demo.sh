#!/usr/bin/env bash
# Plays two jobs with the simulator and films the screen around the progress
# window: a backup whose progress comes through the progress event and ends
# well, and a restore whose progress comes through the KestrelProgress message
# and ends with a failure. Each job gets a still in progress (at about 40 %),
# a still of its completion view and an animated GIF; the simulator then
# closes the window with a click on its close button.
#   tools/demo.sh BIN_FOLDER OUT_FOLDER
# Run by ./dev.sh demo, inside the Wine session, on a compositing display.
# Exits non-zero when a job does not reach its completion view with the right
# badge, or its program does not end after the click.
set -euo pipefail
bin=$1
out=$2

sim() { "$WINELOADER" "$bin/kestrel-sim.exe" "$@"; }

margin=40  # of screen around the window in every picture

# Films a box of the screen in bursts of snapshots until the stop file exists.
# Each burst's duration is noted beside its frames, so that the GIF plays at
# the pace of the screen whatever the machine's load.
film() {  # box folder stop-file
  local box=$1 folder=$2 stop=$3 n=0 start end
  while [ ! -e "$stop" ]; do
    start=$(date +%s%N)
    import -snaps 5 -window root -crop "$box" +repage "$folder/$(printf %04d "$n")-%d.png" 2>/dev/null || true
    end=$(date +%s%N)
    echo "$(printf %04d "$n") $(( (end - start) / 10000000 ))" >>"$folder/bursts"
    n=$((n + 1))
  done
}

# The GIF from the bursts, each frame shown for its share of its burst.
make_gif() {  # folder gif
  local folder=$1 gif=$2 burst centiseconds frames args=()
  [ -f "$folder/bursts" ] || return 0
  while read -r burst centiseconds; do
    frames=("$folder/$burst"-*.png)
    [ -f "${frames[0]}" ] || continue
    args+=(-delay "$(( centiseconds / ${#frames[@]} ))" "${frames[@]}")
  done <"$folder/bursts"
  if [ ${#args[@]} -gt 0 ]; then convert "${args[@]}" -loop 0 -layers Optimize "$gif"; fi
}

still() {  # box file; a still that cannot be taken is reported as missing
  import -window root -crop "$1" +repage "$2" || true
}

# The filming of the current job; it stops with the script.
film_pid=
trap 'if [ -n "$film_pid" ]; then kill "$film_pid" 2>/dev/null || true; fi; rm -rf "$out"/frames-*' EXIT
trap 'exit 130' INT TERM

failures=()
play() {  # job, demo arguments...
  local job=$1
  shift
  local folder=$out/frames-$job
  local stop=$folder/stop box= status= line x y w h percent progress_still=
  film_pid=
  mkdir -p "$folder"
  sim reset >/dev/null
  printf '%s: kestrel-sim demo %s %s\n' "$job" "$job" "$*"
  while IFS= read -r line; do
    line=${line%$'\r'}
    case $line in
      'demo exit '*) status=${line#demo exit }; continue ;;
    esac
    printf '  %s\n' "$line"
    printf '%s\n' "$line" >>"$out/$job.log"
    case $line in
      *' dialog is up at ('*)
        if [[ $line =~ \((-?[0-9]+),(-?[0-9]+)\)\ ([0-9]+)x([0-9]+) ]]; then
          x=${BASH_REMATCH[1]} y=${BASH_REMATCH[2]} w=${BASH_REMATCH[3]} h=${BASH_REMATCH[4]}
          box="$((w + 2 * margin))x$((h + 2 * margin))+$((x - margin))+$((y - margin))"
          film "$box" "$folder" "$stop" &
          film_pid=$!
        fi
        ;;
      # The picture follows a report with the window's next composition.
      'progress '[0-9]*'%'*)
        percent=${line#progress }
        percent=${percent%%%*}
        if [ -n "$box" ] && [ -z "$progress_still" ] && [ "$percent" -ge 40 ]; then
          progress_still=taken
          sleep 0.3
          still "$box" "$out/$job-progress.png"
        fi
        ;;
      'completion view:'*) [ -z "$box" ] || { sleep 0.5; still "$box" "$out/$job-done.png"; } ;;
      # A little of the empty screen after the window has gone.
      'the program ended'* | 'still running'*) sleep 0.5; : >"$stop" ;;
    esac
  done < <(sim demo "$job" "$@" 2>&1 && echo "demo exit 0" || echo "demo exit $?")
  : >"$stop"
  if [ -n "$film_pid" ]; then
    wait "$film_pid" || true
    film_pid=
    make_gif "$folder" "$out/$job.gif"
  fi
  rm -rf "$folder"
  if [ "$status" != 0 ]; then
    failures+=("$job: kestrel-sim demo failed (exit ${status:-unknown}), see the lines above")
  fi
  local file
  for file in "$job-progress.png" "$job-done.png" "$job.gif"; do
    [ -f "$out/$file" ] || failures+=("$job: no $file")
  done
}

rm -rf "$out"
mkdir -p "$out"
# About six seconds from 0 to 100 %, and two seconds of the completion view
# before the click on its close button.
play backup --via event --step 2 --interval 120 --hold 2000 --timeout 10
play restore --via message --fail --step 2 --interval 120 --hold 2000 --timeout 10

if [ ${#failures[@]} -gt 0 ]; then
  printf 'demo failed:\n' >&2
  printf '  %s\n' "${failures[@]}" >&2
  exit 1
fi
echo "stills and GIFs in $out: $(cd "$out" && echo *.png *.gif)"
