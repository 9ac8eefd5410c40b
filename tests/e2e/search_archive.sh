#!/usr/bin/env bash
# Looking into ZIP archives: a photo and an archive holding the same photo are one group,
# in the printing mode and in the list;
# F2 on the member shows its packed size, F10 refuses to view it, and F4 with Yes takes the
# member out of the archive through zip while the photo itself stays.
set -u
source "$(dirname "$0")/lib.sh"

e2e_workdir "$1"

tree="$work/tree"
mkdir -p "$tree/pack"
head -c 5000 /dev/urandom >"$tree/photo.jpg"
printf 'a note that stays in the archive\n' >"$tree/pack/note.txt"
cp "$tree/photo.jpg" "$tree/pack/photo.jpg"
(cd "$tree/pack" && zip -q ../backup.zip photo.jpg note.txt) || e2e_fail "zip failed"
rm -r "$tree/pack"

# The sample settings with looking into archives switched on.
awk '/LOOKINSIDE/ { inside = 1 } inside && /= NO/ { sub(/= NO/, "= YES"); inside = 0 } { print }' \
  "$work/bin/GEMELLIX.INI" >"$work/start/GEMELLIX.INI"
grep -A2 LOOKINSIDE "$work/start/GEMELLIX.INI" | grep -q "= YES" || e2e_fail "settings not switched"

# The printing mode shows the same group.
"$work/bin/gemellix" "/A$tree" /P </dev/null >"$work/out" 2>"$work/err" || e2e_fail "/P failed: $(cat "$work/err")"
grep -qxF "$tree/backup.zip>>photo.jpg" "$work/out" || e2e_fail "/P lists no member: $(cat "$work/out")"
grep -qxF "$tree/photo.jpg" "$work/out" || e2e_fail "/P lists no photo: $(cat "$work/out")"
grep -qF "note.txt" "$work/out" && e2e_fail "/P lists the unmatched note: $(cat "$work/out")"


e2e_start 80 25 env "HOME=$work/home" "XDG_DATA_HOME=$work/data" "$work/bin/gemellix" "/A$tree"
e2e_wait_for "Duplicate Files" 20 || e2e_fail "no duplicate list"
e2e_row_is 3 "$tree/backup.zip>>photo.jpg"
e2e_row_is 4 "$tree/photo.jpg"
e2e_row_is 5 ""

# F2: a member shows its packed size besides its size.
e2e_keys F2
e2e_wait_for "File Information" 5 || e2e_fail "F2 showed no information box"
e2e_capture | grep -q "Size:      5,000" || e2e_fail "no size line"
e2e_capture | grep -q "Packed:    " || e2e_fail "no packed size for the member"
e2e_keys Enter
e2e_wait_gone "File Information" 5 || e2e_fail "the information box stayed"

# F10: a member is not viewed.
e2e_keys F10
e2e_wait_for "A file inside an archive cannot be viewed" 5 || e2e_fail "F10 was not refused"
e2e_wait_gone "A file inside an archive cannot be viewed" 10 || e2e_fail "the refusal stayed"

# F4 and Yes: the member leaves the archive; the photo and the note stay.
e2e_keys F4
# A member goes for good whatever the trash setting: the question says so.
e2e_wait_for "permanently?" 5 || e2e_fail "F4 asked nothing"
e2e_capture | grep -qF "$tree/backup.zip>>photo.jpg" || e2e_fail "the question names no member"
e2e_keys Enter
e2e_wait_for "No duplicates found" 10 || e2e_fail "the group stayed in the list"
members=$(unzip -Z1 "$tree/backup.zip")
[ "$members" = "note.txt" ] || e2e_fail "the archive holds: $members"
[ -s "$tree/photo.jpg" ] || e2e_fail "the photo went too"

e2e_keys Escape
e2e_wait_for "Do you really want to leave?" 5 || e2e_fail "Esc did not ask"
e2e_keys Enter
status=$(e2e_wait_exit 10) || e2e_fail "Yes did not end the run"
[ "$status" = 0 ] || e2e_fail "ended with $status"
e2e_assert_restored

e2e_pass
