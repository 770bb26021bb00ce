#!/usr/bin/env bash
# The alarm tone as heard, at every crossing: a private PulseAudio server with
# two null sinks, recordings of both sinks' monitors while the live window
# sounds three alarms. Between the alarms the window lets its output go (the
# idle stop after a tone); before the third the output it used goes away (a
# headset unplugged) and the second sink is the default. The recordings must
# hold the tones, each a 1000 Hz tone of 500 ms: two on the first sink, one
# on the second.
# Exit 77 (skipped) when the tools are missing or no sound server starts.
#   tone_heard.sh ALARM_PROGRAM
set -euo pipefail
alarm=$1
rate=48000

for tool in pulseaudio pactl parec sox; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is missing (scripts/install-deps.sh --test installs it)"; exit 77; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/tns-tone.XXXXXX")
# A server of our own, found through its runtime folder, and no trace in $HOME.
export XDG_RUNTIME_DIR="$work/run" HOME="$work/home" PULSE_SERVER="unix:$work/run/pulse/native"
mkdir -p -m 700 "$XDG_RUNTIME_DIR" "$HOME"
recpids=()
cleanup() {
  for p in "${recpids[@]}"; do kill "$p" 2>/dev/null || true; done
  pulseaudio --kill 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

if ! pulseaudio -D -n --exit-idle-time=-1 --disallow-exit=false --log-target=file:"$work/pulse.log" \
       --load=module-native-protocol-unix \
       --load="module-null-sink sink_name=tns_alarm rate=$rate channels=1" \
       --load="module-null-sink sink_name=tns_other rate=$rate channels=1" \
       --load="module-null-sink sink_name=tns_mic rate=$rate channels=1" \
       --load="module-suspend-on-idle timeout=1" 2>>"$work/pulse.log"; then
  echo "SKIP: no sound server could be started:"; cat "$work/pulse.log"; exit 77
fi
for _ in $(seq 1 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
pactl info >/dev/null 2>&1 || { echo "SKIP: the sound server does not answer"; cat "$work/pulse.log"; exit 77; }
pactl set-default-sink tns_alarm
# A default source of its own, so that the recorders stay on their monitors
# when the default sink changes.
pactl set-default-source tns_mic.monitor
alarm_module=$(pactl list short modules | awk '/sink_name=tns_alarm/ {print $1}')

for sink in tns_alarm tns_other; do
  parec -d "$sink.monitor" --latency-msec=20 --format=s16le --rate=$rate --channels=1 --raw >"$work/$sink.raw" &
  recpids+=($!)
done
sleep 0.5

# Three crossings; the output changes before the third.
coproc ALARM { QT_QPA_PLATFORM=offscreen "$alarm" 3 3000; }
alarm_out=${ALARM[0]} alarm_in=${ALARM[1]} alarm_pid=$ALARM_PID
for n in 1 2 3; do
  read -r -t 60 line <&"$alarm_out" || { echo "FAIL: no crossing $n"; exit 1; }
  echo "$line"
  case $n in
    1) echo next >&"$alarm_in" ;;
    2) pactl set-default-sink tns_other; pactl unload-module "$alarm_module"
       echo "tns_alarm gone, default output: tns_other"; echo next >&"$alarm_in" ;;
  esac
done
wait "$alarm_pid" || { echo "FAIL: the alarm program failed"; exit 1; }
sleep 0.5 # what the recorders still hold
for p in "${recpids[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
recpids=()

raw=(-t raw -r $rate -e signed -b 16 -c 1)
# The tones of a recording: runs of 10 ms windows louder than 2 % of full
# scale (RMS), one line each, "start_ms duration_ms".
tones() {
  sox "${raw[@]}" "$1" -r 8000 -t dat - | awk '
    /^;/ { next }
    { s += $2 * $2; if (++n == 80) { loud = sqrt(s / n) > 0.02; w++; s = 0; n = 0
        if (loud && !on) { on = 1; start = w }
        if (!loud && on) { on = 0; printf "%d %d\n", (start - 1) * 10, (w - start) * 10 } } }
    END { if (on) printf "%d %d\n", (start - 1) * 10, (w - start + 1) * 10 }'
}

fail=0
for pair in tns_alarm:2 tns_other:1; do
  sink=${pair%%:*} want=${pair##*:}
  found=$(tones "$work/$sink.raw")
  count=$(grep -c . <<<"$found" || true)
  echo "$sink: $count tone(s) (start ms, length ms): $(tr '\n' ';' <<<"$found")"
  [ "$count" = "$want" ] || { echo "FAIL: $sink holds $count tones, not $want"; fail=1; }
  while read -r _ len; do
    [ -n "$len" ] || continue
    awk -v d="$len" 'BEGIN{exit !(d >= 450 && d <= 560)}' || { echo "FAIL: a tone on $sink lasts $len ms, not 500"; fail=1; }
  done <<<"$found"
done

# The first tone alone: its pitch and purity.
first=$(tones "$work/tns_alarm.raw" | head -1)
if [ -n "$first" ]; then
  read -r start len <<<"$first"
  sox "${raw[@]}" "$work/tns_alarm.raw" "${raw[@]}" "$work/tone.raw" trim "$(awk -v s="$start" 'BEGIN{printf "%.3f", (s + 20) / 1000}')" \
    "$(awk -v l="$len" 'BEGIN{printf "%.3f", (l - 40) / 1000}')"
  stats=$(sox "${raw[@]}" "$work/tone.raw" -n stat 2>&1 || true)
  freq=$(awk -F: '/Rough   frequency/ {gsub(/ /,"",$2); print $2}' <<<"$stats")
  rms=$(awk -F: '/RMS     amplitude/ {gsub(/ /,"",$2); print $2}' <<<"$stats")
  band_rms=$(sox "${raw[@]}" "$work/tone.raw" -n sinc -n 8192 970-1030 stat 2>&1 | awk -F: '/RMS     amplitude/ {gsub(/ /,"",$2); print $2}')
  echo "first tone: rough frequency ${freq:-?} Hz, RMS ${rms:-?}, RMS within 970-1030 Hz ${band_rms:-?}"
  [ -n "$freq" ] && [ -n "$rms" ] && [ -n "$band_rms" ] || { echo "FAIL: the first tone could not be measured"; exit 1; }
  awk -v f="$freq" 'BEGIN{exit !(f >= 980 && f <= 1020)}' || { echo "FAIL: the tone is at ${freq} Hz, not 1000"; fail=1; }
  awk -v r="$rms" 'BEGIN{exit !(r >= 0.05)}' || { echo "FAIL: the tone is too quiet (RMS $rms)"; fail=1; }
  awk -v r="$rms" -v b="$band_rms" 'BEGIN{exit !(b >= 0.9 * r)}' || { echo "FAIL: the sound is not a pure 1000 Hz tone"; fail=1; }
fi
[ "$fail" = 0 ] && echo "every alarm tone was heard"
exit "$fail"
