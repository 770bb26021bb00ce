#!/usr/bin/env bash
# The alarm tone as heard: a private PulseAudio server with a null sink, a
# recording of the sink's monitor while the live window sounds one alarm,
# and in the recording one tone of 1000 Hz lasting 500 ms.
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
recpid=""
cleanup() {
  [ -n "$recpid" ] && kill "$recpid" 2>/dev/null || true
  pulseaudio --kill 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

if ! pulseaudio -D -n --exit-idle-time=-1 --disallow-exit=false --log-target=file:"$work/pulse.log" \
       --load=module-native-protocol-unix \
       --load="module-null-sink sink_name=tns_alarm rate=$rate channels=1" 2>>"$work/pulse.log"; then
  echo "SKIP: no sound server could be started:"; cat "$work/pulse.log"; exit 77
fi
for _ in $(seq 1 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
pactl info >/dev/null 2>&1 || { echo "SKIP: the sound server does not answer"; cat "$work/pulse.log"; exit 77; }
pactl set-default-sink tns_alarm

parec -d tns_alarm.monitor --latency-msec=20 --format=s16le --rate=$rate --channels=1 --raw >"$work/rec.raw" &
recpid=$!
sleep 0.5
QT_QPA_PLATFORM=offscreen "$alarm" || { echo "FAIL: the alarm program failed"; exit 1; }
sleep 0.5 # what the recorder still holds
kill "$recpid"; wait "$recpid" 2>/dev/null || true; recpid=""

raw=(-t raw -r $rate -e signed -b 16 -c 1)
bytes=$(stat -c %s "$work/rec.raw")
echo "recorded $(awk -v b="$bytes" -v r=$rate 'BEGIN{printf "%.2f", b/2/r}') s"
# The tone alone: silence cut at both ends (below 1 % of full scale).
sox "${raw[@]}" "$work/rec.raw" "${raw[@]}" "$work/tone.raw" \
  silence 1 0.002 1% reverse silence 1 0.002 1% reverse
tone_bytes=$(stat -c %s "$work/tone.raw")
duration_ms=$(( tone_bytes / 2 * 1000 / rate ))
stats=$(sox "${raw[@]}" "$work/tone.raw" -n stat 2>&1 || true)
freq=$(awk -F: '/Rough   frequency/ {gsub(/ /,"",$2); print $2}' <<<"$stats")
rms=$(awk -F: '/RMS     amplitude/ {gsub(/ /,"",$2); print $2}' <<<"$stats")
# How much of the tone's power lies within 970-1030 Hz.
band_rms=$(sox "${raw[@]}" "$work/tone.raw" -n sinc -n 8192 970-1030 stat 2>&1 | awk -F: '/RMS     amplitude/ {gsub(/ /,"",$2); print $2}')
echo "tone: ${duration_ms} ms, rough frequency ${freq:-?} Hz, RMS ${rms:-?}, RMS within 970-1030 Hz ${band_rms:-?}"

fail=0
[ -n "$freq" ] && [ -n "$rms" ] && [ -n "$band_rms" ] || { echo "FAIL: no sound in the recording"; exit 1; }
awk -v d="$duration_ms" 'BEGIN{exit !(d >= 460 && d <= 540)}' || { echo "FAIL: the tone lasts ${duration_ms} ms, not 500"; fail=1; }
awk -v f="$freq" 'BEGIN{exit !(f >= 980 && f <= 1020)}' || { echo "FAIL: the tone is at ${freq} Hz, not 1000"; fail=1; }
awk -v r="$rms" 'BEGIN{exit !(r >= 0.05)}' || { echo "FAIL: the tone is too quiet (RMS $rms)"; fail=1; }
awk -v r="$rms" -v b="$band_rms" 'BEGIN{exit !(b >= 0.9 * r)}' || { echo "FAIL: the sound is not a pure 1000 Hz tone"; fail=1; }
[ "$fail" = 0 ] && echo "the alarm tone was heard"
exit "$fail"
