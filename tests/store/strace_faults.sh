#!/usr/bin/env bash
# The same faults as the fault table, made by the kernel's own calls failing (strace -e inject),
# without the platform layer's seam: a save whose flush or write fails reports it and leaves the
# data file as it was; one whose folder cannot be flushed after the rename says so. Linux only. Usage: strace_faults.sh PATH-TO-store_child
set -euo pipefail
child=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/tambrik-strace.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

"$child" save "$work" 0 || fail "a plain save failed"
before=$(cat "$work/app_data.json")

check() {
    local syscall=$1 error=$2 expected=$3 status=0
    # Only the first call: the report on standard error is a write too.
    strace -f -o /dev/null -e trace="$syscall" -e inject="$syscall:error=$error:when=1" \
        "$child" save "$work" 0 2>"$work/stderr" || status=$?
    [[ $status -eq 1 ]] || fail "$syscall $error: status $status"
    [[ $(cat "$work/stderr") == "$expected"* ]] || fail "$syscall $error: '$(cat "$work/stderr")'"
    [[ $(cat "$work/app_data.json") == "$before" ]] || fail "$syscall $error: the data file changed"
    [[ ! -e $work/app_data.json.tmp ]] || fail "$syscall $error: the partial file was left"
    echo "ok: $syscall failing with $error: $(cat "$work/stderr")"
}
check fsync EIO "запись: Input/output error (os error 5)"
check write ENOSPC "запись: No space left on device (os error 28)"
check write EDQUOT "запись: Disk quota exceeded (os error 122)"

# The folder's flush after the rename (the one fsync of the data folder itself; -P follows the
# descriptor to its path) fails: the new text is in place, and the save says it may not survive a
# power cut.
status=0
strace -f -o /dev/null -P "$work" -e trace=fsync -e inject=fsync:error=EIO:when=1 "$child" save "$work" 0 \
    2>"$work/stderr" || status=$?
[[ $status -eq 0 ]] || fail "the folder's fsync failing: status $status"
[[ $(cat "$work/stderr") == "запись папки на диск не удалась (Input/output error (os error 5)): "* ]] ||
    fail "the folder's fsync failing: '$(cat "$work/stderr")'"
[[ $(cat "$work/app_data.json") != "$before" ]] || fail "the folder's fsync failing: the text is not in place"
[[ ! -e $work/app_data.json.tmp ]] || fail "the folder's fsync failing: the temporary file was left"
echo "ok: the folder's fsync failing with EIO: $(cat "$work/stderr")"

# The file a save replaces is kept as a version: a second name where the file system has them, a
# whole copy where linkat is refused (EPERM, as on FAT), and where not even the versions' folder can
# be made, the save still goes through and says so.
versions=$work/app_data.json.versions
count_versions() { compgen -G "$versions/*.json" | wc -l; }
had=$(count_versions)
previous=$(cat "$work/app_data.json")
strace -f -o /dev/null -e trace=linkat -e inject=linkat:error=EPERM "$child" save "$work" 0 ||
    fail "linkat refused: status $?"
[[ $(count_versions) -eq $((had + 1)) ]] || fail "linkat refused: no version was kept"
newest=$(compgen -G "$versions/*.json" | sort | tail -1)
[[ $(cat "$newest") == "$previous" ]] || fail "linkat refused: the version is not the file replaced"
[[ $(stat -c %h "$newest") -eq 1 ]] || fail "linkat refused: the version is no copy"
compgen -G "$versions/*.partial" >/dev/null && fail "linkat refused: a partial copy was left"
echo "ok: linkat refused: the version is a copy"

rm -rf "$versions"
previous=$(cat "$work/app_data.json")
status=0
strace -f -o /dev/null -e trace=mkdir -e inject=mkdir:error=EACCES "$child" save "$work" 0 2>"$work/stderr" ||
    status=$?
[[ $status -eq 0 ]] || fail "mkdir refused: status $status"
[[ $(cat "$work/stderr") == "прежний список не сохранён в версиях (Permission denied (os error 13))" ]] ||
    fail "mkdir refused: '$(cat "$work/stderr")'"
[[ $(cat "$work/app_data.json") != "$previous" ]] || fail "mkdir refused: the save did not go through"
[[ $(cat "$work/app_data.json.bak") == "$previous" ]] || fail "mkdir refused: no backup"
echo "ok: the versions' folder refused: the save goes through and says so"

# A signal interrupts the start's look at the data file (fstat, as on a network file system): the
# look is repeated and the file is read, not taken for unreadable and set aside.
records_before=$(grep -c '"id"' "$work/app_data.json")
strace -f -o /dev/null -P "$work/app_data.json" -e trace=%fstat -e inject=%fstat:error=EINTR:when=1 \
    "$child" save "$work" 0 || fail "an interrupted fstat at start: status $?"
[[ $(grep -c '"id"' "$work/app_data.json") -eq $((records_before + 1)) ]] ||
    fail "an interrupted fstat at start: the records were not loaded"
compgen -G "$work/app_data.json.rejected-*" >/dev/null && fail "an interrupted fstat at start: the file was set aside"
echo "ok: an interrupted fstat at start is repeated"
echo "PASS"
