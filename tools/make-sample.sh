#!/bin/sh
# Builds the small sample tree that `make run` starts futago on: duplicates
# across two directories, a group of copies inside one directory, a
# read-only copy and a long name. Everything is made afresh on each call.
set -eu
dir=${1:?usage: make-sample.sh DIR}
if [ -d "$dir" ]; then chmod -R u+w "$dir"; rm -rf "$dir"; fi
mkdir -p "$dir/photos" "$dir/backup/photos" "$dir/music" "$dir/docs"

text() { printf '%s\n' "$@"; }
# Deterministic binary-looking contents of a given size.
blob() { head -c "$2" /dev/zero | tr '\0' "$1"; }

blob a 48000 > "$dir/photos/IMG_2024_summer_beach.jpg"
blob b 52000 > "$dir/photos/IMG_2024_mountain.jpg"
blob c 30000 > "$dir/photos/cat.png"
cp "$dir/photos/IMG_2024_summer_beach.jpg" "$dir/backup/photos/beach copy.jpg"
cp "$dir/photos/cat.png" "$dir/backup/photos/CAT.PNG"
chmod a-w "$dir/backup/photos/CAT.PNG"
# Same size as the mountain photo, different last byte: not a duplicate.
{ blob b 51999; printf 'x'; } > "$dir/backup/photos/mountain.jpg"

text "la la la" > "$dir/music/song.mp3"
cp "$dir/music/song.mp3" "$dir/music/song (1).mp3"
cp "$dir/music/song.mp3" "$dir/music/song (2).mp3"
text "another tune" > "$dir/music/tune.mp3"

text "minutes of the meeting" > "$dir/docs/minutes.txt"
cp "$dir/docs/minutes.txt" "$dir/backup/minutes.txt"
