#!/usr/bin/env bash
# The same faults as the fault table, made by the kernel's own calls failing (strace -e inject),
# without the platform layer's seam: a save whose flush or write fails reports it and leaves the
# data file as it was. Linux only. Usage: strace_faults.sh PATH-TO-store_child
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
echo "PASS"
