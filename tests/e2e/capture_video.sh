#!/usr/bin/env bash
# Short captures of the demo with its music: the video reports the card's refresh rate and one
# picture per refresh of the window, and its audio lasts as long as its pictures to the frame; the
# WAV is that audio track; the contact sheet has one thumbnail per effect that ran. Runs from the
# build directory; needs ffmpeg.
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.bash"
command -v ffprobe >/dev/null || { echo "FAIL: ffprobe is not installed" >&2; exit 1; }
run_in_work
probe() { ffprobe -v error -select_streams "$2" -count_packets -show_entries "$3" -of csv=p=0 "$1"; }
# A stream's length in seconds: its duration, or in Matroska the DURATION tag.
seconds() {
  local d
  d=$(probe "$1" "$2" stream=duration)
  if [[ $d == N/A || -z $d ]]; then
    d=$(probe "$1" "$2" stream_tags=DURATION | awk -F: '{ print $1 * 3600 + $2 * 60 + $3 }')
  fi
  echo "$d"
}
# Refresh n's retrace starts at n x 359,200 / 25,175,000 s + 13.09 ms (whole nanoseconds).
retrace() { echo $(($1 * 359200000000 / 25175 + 13090000)); }
pictures_between() {
  local n=0 count=0
  while (($(retrace $n) <= $2)); do
    (($(retrace $n) >= $1)) && count=$((count + 1))
    n=$((n + 1))
  done
  echo $count
}
one_frame=$(awk 'BEGIN { print 359200 / 25175000 }')
within_a_frame() { awk -v a="$1" -v b="$2" -v f="$one_frame" 'BEGIN { d = a - b; exit !(d <= f && -d <= f) }'; }

check_video() {
  local file=$1 from=$2 to=$3 size=$4 sar=$5 codec=$6 audio_codec=$7
  shift 7  # what is left goes to the renderer
  local from_ns=$((from * 1000000000)) to_ns=$((to * 1000000000))
  local status=0
  "$render" --keys 14 --from "$from" --to "$to" --video "$file" --wav "$file.wav" "$@" \
    >"$file.out" 2>"$file.err" || status=$?
  [[ $status -eq 0 ]] || { fail "$file: exit status $status ($(tail -1 "$file.err"))"; return; }
  [[ -s $file ]] || { fail "$file: not written"; return; }
  local expected
  expected=$(pictures_between $from_ns $to_ns)
  local video
  video=$(probe "$file" v:0 stream=codec_name,width,height,sample_aspect_ratio,r_frame_rate,nb_read_packets)
  IFS=, read -r v_codec width height v_sar rate packets <<<"$video"
  [[ $v_codec == "$codec" ]] || fail "$file: video codec $v_codec, not $codec"
  [[ ${width}x$height == "$size" ]] || fail "$file: ${width}x$height, not $size"
  [[ $v_sar == "$sar" ]] || fail "$file: sample aspect ratio $v_sar, not $sar"
  [[ $packets == "$expected" ]] || fail "$file: $packets pictures, not $expected"
  if [[ $file == *.mp4 ]]; then
    # 25,175,000 / 359,200 in lowest terms.
    [[ $rate == 125875/1796 ]] || fail "$file: frame rate $rate, not 125875/1796"
  else
    # Matroska keeps milliseconds: the rate it reports is the nearest it can say.
    awk -v r="$rate" 'BEGIN { split(r, p, "/"); x = p[1] / p[2]; exit !(x > 70.08 && x < 70.09) }' ||
      fail "$file: frame rate $rate is not 70.086"
  fi
  local a_codec
  a_codec=$(probe "$file" a:0 stream=codec_name)
  [[ $a_codec == "$audio_codec" ]] || fail "$file: audio codec '$a_codec', not $audio_codec"
  local v_seconds a_seconds
  v_seconds=$(seconds "$file" v:0)
  a_seconds=$(seconds "$file" a:0)
  within_a_frame "$v_seconds" "$a_seconds" || fail "$file: pictures $v_seconds s, audio $a_seconds s"
  within_a_frame "$v_seconds" "$(awk -v n="$expected" -v f="$one_frame" 'BEGIN { print n * f }')" ||
    fail "$file: lasts $v_seconds s for $expected pictures"
  # The WAV: the player's rate, exactly as many frames as the pictures last.
  local wav_rate wav_frames
  wav_rate=$(od -An -t u4 -j 24 -N 4 "$file.wav" | tr -d ' ')
  wav_frames=$((($(stat -c %s "$file.wav") - 44) / 4))
  [[ $wav_rate == 22000 ]] || fail "$file.wav: $wav_rate Hz, not 22000"
  local want=$(((2 * expected * 359200 * 22000 + 25175000) / (2 * 25175000)))
  [[ $wav_frames == "$want" ]] || fail "$file.wav: $wav_frames frames, not $want"
  local leftover
  leftover=$(find . -name "$file.*" ! -name "$file.wav" ! -name "$file.out" ! -name "$file.err")
  [[ -z $leftover ]] || fail "$file: left behind $leftover"
}

check_video capture.mp4 0 3 1600x1200 1:1 h264 aac
check_video capture.mkv 2 4 320x200 5:6 ffv1 flac
# Fifteen seconds in three pieces, joined: the same checks, and the same pictures as one encoder.
check_video pieces.mp4 10 25 1600x1200 1:1 h264 aac --jobs 3
check_video pieces.mkv 10 25 320x200 5:6 ffv1 flac --jobs 3
"$render" --keys 14 --from 10 --to 25 --video whole.mkv --jobs 1 >whole.out 2>whole.err ||
  fail "whole.mkv: $(tail -1 whole.err)"
pictures() { ffmpeg -v error -i "$1" -map 0:v -f framemd5 - | grep -v '^#'; }
[[ $(pictures pieces.mkv | md5sum) == $(pictures whole.mkv | md5sum) ]] ||
  fail "pieces.mkv: not the pictures of one encoder"

# For video sites, in two pieces: 60 frames a second, each the refresh that a 60 Hz display shows
# at its moment (the last retrace at or before it; moments are 60ths of machine time, the first
# at or after the first picture's retrace), in 3840 x 2160 with the picture in the middle
# 2880 columns; sound at 48 kHz as long as the pictures.
ceil60() { echo $(((60 * $1 + 999999999) / 1000000000)); }
check_web() {
  local file=web.mp4 from=10 to=16
  local status=0
  "$render" --keys 14 --from $from --to $to --video $file --for-web=16:9 --jobs 2 --png webpng \
    >$file.out 2>$file.err || status=$?
  [[ $status -eq 0 ]] || { fail "$file: exit status $status ($(tail -1 $file.err))"; return; }
  local first=0 last
  while (($(retrace $first) < from * 1000000000)); do first=$((first + 1)); done
  last=$first
  while (($(retrace $((last + 1))) <= to * 1000000000)); do last=$((last + 1)); done
  local k0 expected
  k0=$(ceil60 "$(retrace $first)")
  expected=$(($(ceil60 "$(retrace $((last + 1)))") - k0))
  IFS=, read -r v_codec profile width height rate packets \
    <<<"$(probe $file v:0 stream=codec_name,profile,width,height,r_frame_rate,nb_read_packets)"
  [[ $v_codec,$profile,${width}x$height,$rate == "h264,High,3840x2160,60/1" ]] ||
    fail "$file: $v_codec $profile ${width}x$height at $rate, not h264 High 3840x2160 at 60/1"
  [[ $packets == "$expected" ]] || fail "$file: $packets pictures, not $expected"
  local a_rate v_seconds a_seconds
  a_rate=$(probe $file a:0 stream=sample_rate)
  [[ $a_rate == 48000 ]] || fail "$file: audio at $a_rate Hz, not 48000"
  v_seconds=$(seconds $file v:0)
  a_seconds=$(seconds $file a:0)
  within_a_frame "$v_seconds" "$a_seconds" || fail "$file: pictures $v_seconds s, audio $a_seconds s"
  # Frames on either side of the join: the picture of the refresh due, closer to it than to the
  # refreshes before and after (where those differ).
  local j
  for j in 40 $((expected / 2 - 1)) $((expected / 2)) $((expected - 3)); do
    local n=$first
    while (($(retrace $((n + 1))) * 60 <= (k0 + j) * 1000000000)); do n=$((n + 1)); done
    ffmpeg -v error -y -i $file -vf "select=eq(n\,$j),crop=2880:2160:480:0,scale=320:200:flags=area" \
      -frames:v 1 got-$j.png
    local best other
    best=$(compare -metric PSNR got-$j.png "webpng/$(printf 'frame-%06d.png' $n)" null: 2>&1 || true)
    awk -v p="$best" 'BEGIN { exit !(p > 30 || p == "inf") }' ||
      { fail "$file: frame $j is not refresh $n (PSNR $best)"; continue; }
    for other in $((n - 1)) $((n + 1)); do
      local near
      near=$(compare -metric PSNR "webpng/$(printf 'frame-%06d.png' $other)" \
        "webpng/$(printf 'frame-%06d.png' $n)" null: 2>&1 || true)
      [[ $near == inf ]] && continue
      local off
      off=$(compare -metric PSNR got-$j.png "webpng/$(printf 'frame-%06d.png' $other)" null: 2>&1 || true)
      awk -v b="$best" -v o="$off" 'BEGIN { exit !(b == "inf" || b > o) }' ||
        fail "$file: frame $j is closer to refresh $other ($off dB) than to $n ($best dB)"
    done
  done
}
check_web

# Contact sheets: a thumbnail of 256 x 192 under a 22-pixel label per effect, four to a row, with
# 8-pixel margins; the effects that ran are those the timeline enters (all fifteen in a whole run).
check_sheet() {
  local name=$1 want=$2
  shift 2
  local status=0
  "$render" "$@" --contact-sheet "$name.png" --timeline "$name.jsonl" >"$name.out" 2>"$name.err" ||
    status=$?
  [[ $status -eq 0 ]] || { fail "$name: exit status $status ($(tail -1 "$name.err"))"; return; }
  local effects columns rows
  effects=$(grep -c '"event":"enter"' "$name.jsonl")
  [[ -z $want || $effects == "$want" ]] || fail "$name: $effects effects ran, not $want"
  ((effects >= 2)) || fail "$name: only $effects effects ran"
  columns=$((effects < 4 ? effects : 4))
  rows=$(((effects + 3) / 4))
  local size
  size=$(ffprobe -v error -show_entries stream=width,height -of csv=p=0:s=x "$name.png")
  [[ $size == "$((8 + columns * 264))x$((8 + rows * 222))" ]] ||
    fail "$name: sheet of $size for $effects effects"
}
check_sheet first_effects "" --keys 14 --to 40
check_sheet whole_run 15 --keys "2 " --esc-after 2

end_checks capture_video
