#!/usr/bin/env bash
# The bundled heap, case by case: a library tree is laid out in the build
# tree with korvel/libmimalloc.so.3 missing, cut short, foreign, planted,
# reached through links, writable by others, ..., then loaded by a host
# (bundle_host.c). In every case all five entry points work, nothing is
# printed, no foreign file's code runs (the planted library's constructor
# leaves a marker), and the heap mapped is the one the case expects: korvel's
# sealed copy of the bundled file only when that is the file the build
# bundled, in a trusted folder beside the library's real file; otherwise its
# sealed copy of the system's mimalloc 3 from the system's library folders,
# or none when the process already has that file or /proc cannot be
# trusted. AUDIT is the LD_AUDIT module that rewrites files under the loader
# (plugins/rewrite_audit.c).
#
#   bundle_cases.sh HOST LINKED_HOST LIBRARY BUNDLED_COPY PLANTED MIMALLOC2|- WORK AUDIT
set -u
usage="usage: bundle_cases.sh HOST LINKED_HOST LIBRARY BUNDLED_COPY PLANTED MIMALLOC2|- WORK AUDIT"
host=${1:?$usage} linked_host=${2:?$usage} library=${3:?$usage} copy=${4:?$usage}
planted=${5:?$usage} mimalloc2=${6:?$usage} work=${7:?$usage} audit=${8:?$usage}
host=$(realpath "$host") linked_host=$(realpath "$linked_host") library=$(realpath "$library")
copy=$(realpath "$copy") planted=$(realpath "$planted") audit=$(realpath "$audit")
rm -rf "$work" && mkdir -p "$work" && chmod 755 "$work"
# Under a cross build's emulator, KORVEL_TEST_EMULATOR is the command (words
# apart) that runs a target program (tests/CMakeLists.txt). Each host is
# then a script in WORK that runs its own copy of the program under it
# (SCRIPT.program: a copied host takes both), and a loader variable naming a target's file,
# which the build machine's programs on the way (that script) must not act
# on, goes as KORVEL_TARGET_ENV_NAME (loader_variable).
read -r -a emulator <<<"${KORVEL_TEST_EMULATOR:-}"
wrap_host() {  # wrap_host PROGRAM SCRIPT
  install -m 755 "$1" "$2.program"
  { printf '#!/bin/sh\nexec '; printf '%q ' "${emulator[@]}"; printf '"$0.program" "$@"\n'; } >"$2"
  chmod 755 "$2"
}
if ((${#emulator[@]})); then
  mkdir -p "$work/hosts"
  wrap_host "$host" "$work/hosts/bundle_host" && host=$work/hosts/bundle_host
  wrap_host "$linked_host" "$work/hosts/bundle_host_linked" && linked_host=$work/hosts/bundle_host_linked
fi
loader_variable() { ((${#emulator[@]})) && echo "KORVEL_TARGET_ENV_$1" || echo "$1"; }
marker=$work/planted-constructor-ran
size=$(stat -c %s "$copy")
# The heap korvel maps from its bundled copy: its own sealed copy of it.
bundled=bundled:$(sha256sum "$copy" | cut -c1-64)
# (An emulated target has none: nothing of it is installed in this machine's
# system folders, which are the ones its heap opener looks in.)
system=
((${#emulator[@]})) || system=$(/sbin/ldconfig -p | awk '$1 == "libmimalloc.so.3" { print $NF; exit }')
system=${system:+$(realpath "$system")}
passed=0 failed=0 skipped=0
private_dirs=()
trap 'rm -rf "${private_dirs[@]}"' EXIT

# tree DIR [NAME]: the library, copied to DIR under NAME (libkorvel.so.1).
tree() {
  mkdir -p "$1" && chmod 755 "$1"
  install -m 755 "$library" "$1/${2:-libkorvel.so.1}"
}
# bundle DIR FILE: FILE as DIR's korvel/libmimalloc.so.3.
bundle() {
  mkdir -p "$1/korvel" && chmod 755 "$1/korvel"
  install -m 644 "$2" "$1/korvel/libmimalloc.so.3"
}
# A file of the bundled copy's size that is not it.
padded() {  # padded SOURCE OUT
  cp "$1" "$2" && truncate -s "$size" "$2"
}

# run NAME EXPECTED_HEAP COMMAND...: EXPECTED_HEAP is a file or "-".
run() {
  local name=$1 expected=$2 out status strays
  shift 2
  rm -f "$marker"
  out=$(KORVEL_TEST_MARKER=$marker "$@" "$expected" 2>&1)
  status=$?
  strays=$(grep -v -E '^(ok|FAIL) |^[0-9]+ passed, [0-9]+ failed$' <<<"$out")
  if ((status == 0)) && [[ -z $strays && ! -e $marker ]]; then
    passed=$((passed + 1)); echo "ok   $name"
  else
    failed=$((failed + 1)); echo "FAIL $name (status $status)"
    [[ -e $marker ]] && echo "  the planted constructor ran"
    [[ -n $strays ]] && echo "  printed: $strays"
    grep '^FAIL' <<<"$out" | sed 's/^/  /'
  fi
}
skip() { skipped=$((skipped + 1)); echo "skip $1 ($2)"; }

# The heap korvel maps from the system's file: its own sealed copy of it.
fallback=${system:+system:$system}
fallback=${fallback:--}
genuine=$work/genuine
tree "$genuine" && bundle "$genuine" "$copy"

# The bundled copy, found beside the library's real file however it is named.
run genuine "$bundled" "$host" "$genuine/libkorvel.so.1"
run genuine.linked "$bundled" \
  env LD_LIBRARY_PATH="$genuine" "$linked_host" "$genuine/libkorvel.so.1"
mkdir -p "$work/links" && ln -sfn "$genuine/libkorvel.so.1" "$work/links/libkorvel.so"
run through_a_symlink "$bundled" "$host" "$work/links/libkorvel.so"
run relative_path "$bundled" bash -c 'cd "$1" && shift && exec "$@"' - \
  "$genuine" "$host" ./libkorvel.so.1
install -m 755 "$library" "$genuine/hot_reload_1234.so"
run copy_under_another_name "$bundled" "$host" "$genuine/hot_reload_1234.so"
tree "$work/copied_away" hot_reload_1234.so
run copied_away_without_korvel "$fallback" "$host" "$work/copied_away/hot_reload_1234.so"
run memfd "$fallback" "$host" --memfd "$genuine/libkorvel.so.1"

# Bundled files that are not the build's copy: never mapped, never run.
case_dir() { tree "$work/$1"; echo "$work/$1"; }
d=$(case_dir missing_folder)
run missing_folder "$fallback" "$host" "$d/libkorvel.so.1"
d=$(case_dir missing_file) && mkdir -m 755 "$d/korvel"
run missing_file "$fallback" "$host" "$d/libkorvel.so.1"
for cut in 0 64 4096 20000 60000 100000 $((size - 1)); do
  d=$(case_dir "truncated_$cut") && bundle "$d" "$copy" && truncate -s "$cut" "$d/korvel/libmimalloc.so.3"
  run "truncated_to_$cut" "$fallback" "$host" "$d/libkorvel.so.1"
  [[ $cut == 20000 ]] && run "truncated_to_$cut.linked" "$fallback" \
    env LD_LIBRARY_PATH="$d" "$linked_host" "$d/libkorvel.so.1"
done
d=$(case_dir one_byte_changed) && bundle "$d" "$copy"
printf '\x00' | dd of="$d/korvel/libmimalloc.so.3" bs=1 seek=$((size / 2)) conv=notrunc status=none
run one_byte_changed "$fallback" "$host" "$d/libkorvel.so.1"
d=$(case_dir longer) && bundle "$d" "$copy" && printf 'x' >>"$d/korvel/libmimalloc.so.3"
run one_byte_longer "$fallback" "$host" "$d/libkorvel.so.1"
d=$(case_dir planted_library) && bundle "$d" "$planted"
run planted_library "$fallback" "$host" "$d/libkorvel.so.1"
d=$(case_dir planted_library_of_the_right_size) && padded "$planted" "$work/planted.padded" && bundle "$d" "$work/planted.padded"
run planted_library_of_the_right_size "$fallback" "$host" "$d/libkorvel.so.1"
run planted_library_of_the_right_size.linked "$fallback" env LD_LIBRARY_PATH="$d" "$linked_host" "$d/libkorvel.so.1"
if [[ $mimalloc2 != - ]]; then
  d=$(case_dir mimalloc2) && bundle "$d" "$mimalloc2"
  run mimalloc2 "$fallback" "$host" "$d/libkorvel.so.1"
else
  skip mimalloc2 "Debian 12's mimalloc 2 not unpacked (scripts/fetch-mimalloc2.sh)"
fi
d=$(case_dir symlink_loop) && mkdir -m 755 "$d/korvel" && ln -s libmimalloc.so.3 "$d/korvel/libmimalloc.so.3"
run symlink_loop "$fallback" "$host" "$d/libkorvel.so.1"
d=$(case_dir symlink_to_the_genuine_copy) && mkdir -m 755 "$d/korvel"
ln -s "$genuine/korvel/libmimalloc.so.3" "$d/korvel/libmimalloc.so.3"
run symlink_to_the_genuine_copy "$fallback" "$host" "$d/libkorvel.so.1"
d=$(case_dir folder_is_a_symlink) && ln -s "$genuine/korvel" "$d/korvel"
run folder_is_a_symlink "$fallback" "$host" "$d/libkorvel.so.1"
d=$(case_dir a_folder_in_its_place) && mkdir -p -m 755 "$d/korvel/libmimalloc.so.3"
run a_folder_in_its_place "$fallback" "$host" "$d/libkorvel.so.1"
d=$(case_dir a_fifo_in_its_place) && mkdir -m 755 "$d/korvel" && mkfifo "$d/korvel/libmimalloc.so.3"
run a_fifo_in_its_place "$fallback" timeout 20 "$host" "$d/libkorvel.so.1"

# Folders and files others can write: the genuine copy is refused there.
for mode in 775 777 1777; do
  d=$(case_dir "folder_mode_$mode") && bundle "$d" "$copy" && chmod "$mode" "$d/korvel"
  run "folder_mode_$mode" "$fallback" "$host" "$d/libkorvel.so.1"
done
for mode in 664 646; do
  d=$(case_dir "file_mode_$mode") && bundle "$d" "$copy" && chmod "$mode" "$d/korvel/libmimalloc.so.3"
  run "file_mode_$mode" "$fallback" "$host" "$d/libkorvel.so.1"
done

if (($(id -u) == 0)); then
  # A stranger's korvel/ planted in a world-writable folder, and a root host
  # that copies the library there to load it (as hot-reloading hosts do).
  stranger=$(id -u nobody) || stranger=65534
  shared=$(mktemp -d) && private_dirs+=("$shared") && chmod 1777 "$shared"
  mkdir -m 755 "$shared/korvel" && install -m 644 "$work/planted.padded" "$shared/korvel/libmimalloc.so.3"
  chown -R "$stranger" "$shared/korvel"
  install -m 755 "$library" "$shared/hot_reload_1234.so"
  run stranger_planted_in_a_shared_folder "$fallback" "$host" "$shared/hot_reload_1234.so"
  # The genuine copy in a folder or as a file of the stranger's.
  d=$(case_dir folder_owned_by_a_stranger) && bundle "$d" "$copy" && chown "$stranger" "$d/korvel"
  run folder_owned_by_a_stranger "$fallback" "$host" "$d/libkorvel.so.1"
  d=$(case_dir file_owned_by_a_stranger) && bundle "$d" "$copy" && chown "$stranger" "$d/korvel/libmimalloc.so.3"
  run file_owned_by_a_stranger "$fallback" "$host" "$d/libkorvel.so.1"
  # Both owned by the library's owner, who need not be root.
  d=$(case_dir all_owned_by_the_library_owner) && bundle "$d" "$copy" && chown -R "$stranger" "$d"
  run all_owned_by_the_library_owner "$bundled" "$host" "$d/libkorvel.so.1"
  # Secure execution (a setgid host): the bundled path is not used at all.
  # (A folder mounted nosuid, or a process that may gain no privileges,
  # runs it as an ordinary process: then the case cannot be made.)
  # Under the emulator the kernel execs QEMU, never the setgid host itself.
  ((${#emulator[@]})) || install -m 2755 -g "$(id -g nobody 2>/dev/null || echo 65534)" "$host" "$work/setgid_host"
  if ((${#emulator[@]})); then
    skip secure_execution "under the emulator the kernel starts QEMU, not the setgid host, so never securely"
  elif "$work/setgid_host" --is-secure; then
    run secure_execution "$fallback" "$work/setgid_host" --secure "$genuine/libkorvel.so.1"
  else
    skip secure_execution "a setgid program does not run in secure-execution mode here"
  fi
else
  for name in stranger_planted_in_a_shared_folder folder_owned_by_a_stranger file_owned_by_a_stranger \
              all_owned_by_the_library_owner secure_execution; do
    skip "$name" "needs root to own files as another user"
  done
fi

# The bytes checked are the bytes loaded. An LD_AUDIT module writes the
# planted library over the bundled file in place, and over whatever the name
# the loader is about to open can be opened for writing, between korvel's
# checks and the load; and a host rewrites the file in place (cp of the same
# bytes, as an update does) after unloading korvel, then exits.
d=$(case_dir rewritten_between_check_and_load) && bundle "$d" "$copy"
run rewritten_between_check_and_load "$bundled" env "$(loader_variable LD_AUDIT)=$audit" \
  KORVEL_TEST_REWRITE="$d/korvel/libmimalloc.so.3" KORVEL_TEST_REWRITE_WITH="$work/planted.padded" \
  "$host" "$d/libkorvel.so.1"
d=$(case_dir rewritten_after_unload) && bundle "$d" "$copy"
run rewritten_after_unload "$bundled" "$host" --rewrite-after-unload "$d/korvel/libmimalloc.so.3" "$d/libkorvel.so.1"

# And a writer flipping the file's first 16 KiB between the planted
# library's bytes and its own while the library loads, over and over: each
# load maps the bundled copy, or the system's when its check caught a flip,
# and never runs planted code or crashes.
d=$(case_dir flipped_while_loading) && bundle "$d" "$copy"
head -c 16384 "$copy" >"$work/genuine.head" && head -c 16384 "$work/planted.padded" >"$work/planted.head"
(while :; do
  for head in planted genuine; do dd if="$work/$head.head" of="$d/korvel/libmimalloc.so.3" conv=notrunc status=none; done
done) &
flipper=$!
: >"$work/flipped.log"
for load in $(seq 1 100); do
  run "flipped_while_loading.$load" "$bundled|$fallback" "$host" "$d/libkorvel.so.1" >>"$work/flipped.log"
done
kill "$flipper" && wait "$flipper" 2>/dev/null
grep -v '^ok' "$work/flipped.log"
echo "     flipped_while_loading: $(grep -c '^ok' "$work/flipped.log") of 100 loads as expected"

# /proc is read only when it is the kernel's: a plain folder bind-mounted
# over it (in a mount namespace of its own), with a self/maps that names the
# genuine tree and self/fd/* entries that are all the planted library, is
# never read, and without /proc no sealed copy can be loaded: no heap at
# all. The host reads the real /proc at a second mount.
if (($(id -u) == 0)) && unshare -m true 2>/dev/null; then
  forged=$work/forged_proc real_proc=$work/real_proc
  mkdir -p "$forged/self/fd" "$forged/thread-self/fd" "$real_proc"
  printf '0-ffffffffffffffff r-xp 00000000 00:00 0 %s\n' "$genuine/libkorvel.so.1" >"$forged/self/maps"
  cp "$forged/self/maps" "$forged/thread-self/maps"
  for n in $(seq 0 63); do cp "$planted" "$forged/self/fd/$n" && cp "$planted" "$forged/thread-self/fd/$n"; done
  run forged_proc_folder - unshare -m bash -c 'real=$1 forged=$2 && shift 2 &&
    mount --make-rprivate / && mount -t proc proc "$real" && mount --bind "$forged" /proc &&
    exec env KORVEL_TEST_PROC="$real" "$@"' - "$real_proc" "$forged" "$host" "$genuine/libkorvel.so.1"
else
  skip forged_proc_folder "needs root and a mount namespace of its own (unshare -m)"
fi

# The system's copy comes from the loader's system folders alone: a
# libmimalloc.so.3 planted in a world-writable folder on LD_LIBRARY_PATH, or
# in the working folder an empty element of it names, never runs, with no
# korvel/ or a refused one.
searched=$(mktemp -d) && private_dirs+=("$searched") && chmod 1777 "$searched"
install -m 755 "$planted" "$searched/libmimalloc.so.3"
run planted_on_the_search_path "$fallback" env LD_LIBRARY_PATH="$searched" "$host" "$work/copied_away/hot_reload_1234.so"
run planted_in_the_folder_of_an_empty_element "$fallback" bash -c 'cd "$1" && shift && exec env LD_LIBRARY_PATH=: "$@"' \
  - "$searched" "$host" "$work/copied_away/hot_reload_1234.so"
d=$(case_dir refused_copy_and_planted_on_the_search_path) && bundle "$d" "$copy" && chmod 777 "$d/korvel"
run refused_copy_and_planted_on_the_search_path "$fallback" env LD_LIBRARY_PATH="$searched" "$host" "$d/libkorvel.so.1"

# korvel's own file is found by its inode whatever the kernel prints for its
# path: a folder named with a newline (printed \012) beside one literally
# named with \012 that holds the planted library, a file whose name ends in
# " (deleted)", paths of 4,085 to 4,095 characters and past PATH_MAX, and a
# host executable whose own maps lines, before korvel's, are over 4,300
# characters long.
newline="$work/newline"$'\n'"folder" literal="$work/newline\\012folder"
tree "$newline" && bundle "$newline" "$copy" && tree "$literal" && bundle "$literal" "$work/planted.padded"
run folder_named_with_a_newline "$bundled" "$host" "$newline/libkorvel.so.1"
d=$(case_dir deleted_in_its_name) && install -m 755 "$library" "$d/libkorvel.so.1 (deleted)" && bundle "$d" "$copy"
run file_named_as_deleted "$bundled" "$host" "$d/libkorvel.so.1 (deleted)"
# in_folder FOLDER COMMAND...: COMMAND in FOLDER, reached one component at a
# time (a path past PATH_MAX cannot be entered whole).
in_folder() {
  local folder=$1 part IFS=/
  shift
  (cd / && for part in $folder; do [[ -z $part ]] || cd "$part" || exit 1; done && exec "$@")
}
# long_folder LENGTH: makes and prints a folder whose path, with
# "/libkorvel.so.1" after it, is LENGTH characters long.
long_folder() {
  local folder=$work/long_$1 n
  local left=$(($1 - ${#folder} - 15))
  while ((left > 0)); do
    n=$((left > 201 ? 200 : left - 1))
    ((left - n - 1 == 1)) && n=$((n - 1))
    folder=$folder/$(printf '%*s' "$n" '' | tr ' ' x)
    left=$((left - n - 1))
  done
  mkdir -p "$folder" && echo "$folder"
}
for length in 4085 4090 4095 4096 5000; do
  d=$(long_folder "$length")
  in_folder "$d" bash -c 'install -m 755 "$1" libkorvel.so.1 && mkdir -m 755 korvel &&
    install -m 644 "$2" korvel/libmimalloc.so.3' - "$library" "$copy"
  run "path_of_$length" "$bundled" in_folder "$d" "$host" ./libkorvel.so.1
done
if ((${#emulator[@]})); then
  # The emulator has the target's loader load the host, and glibc 2.36's
  # loader, started on a program by name, fails its own assertion
  # (__minimal_realloc, dl-minimal-malloc.c) on a name this long, before
  # the host or korvel runs.
  skip host_executable_at_a_long_path "the target's loader, started on a program this long named, stops itself"
else
  d=$(long_folder 4400) && in_folder "$d" install -m 755 "$host" bundle_host
  run host_executable_at_a_long_path "$bundled" in_folder "$d" env ./bundle_host "$genuine/libkorvel.so.1"
fi

# takes_nothing_from_the_host NAME COMMAND...: under LD_DEBUG=bindings,
# COMMAND (a bundle_host run expecting no heap) shows no lookup of
# mi_version: neither the host nor mimalloc looks it up, only korvel's heap
# opener does, on the copy it took (the loader logs a dlsym as a binding of
# the handle's own file).
takes_nothing_from_the_host() {
  local name=$1 bindings=$work/$1.bindings
  shift
  rm -f "$bindings".*
  if ! LD_DEBUG=bindings LD_DEBUG_OUTPUT="$bindings" "$@" - >/dev/null 2>&1; then
    failed=$((failed + 1)); echo "FAIL $name: the host failed under LD_DEBUG=bindings"
  elif ! cat "$bindings".* | grep -q -E "symbol \`korvel_init'"; then
    failed=$((failed + 1)); echo "FAIL $name: no binding of korvel's was logged"
  elif cat "$bindings".* | grep -q -E "symbol \`mi_version'"; then
    failed=$((failed + 1)); echo "FAIL $name: korvel looked up mi_version in the host's mimalloc"
  else
    passed=$((passed + 1)); echo "ok   $name: korvel looked up nothing in the host's mimalloc"
  fi
}

# A host that already has mimalloc 3: korvel never shares it. With no
# bundled copy it has no heap (and looks up nothing in the host's copy);
# with the genuine copy it maps that one, a second mimalloc of its own.
if [[ -n $system ]]; then
  run preloaded_mimalloc3_no_bundled_copy - env "$(loader_variable LD_PRELOAD)=$system" "$host" "$work/copied_away/hot_reload_1234.so"
  takes_nothing_from_the_host preloaded_mimalloc3 env "$(loader_variable LD_PRELOAD)=$system" "$host" \
    "$work/copied_away/hot_reload_1234.so"
  # The host's mimalloc already holds the names korvel would give its sealed
  # copy at the next descriptor numbers, and the loader would hand korvel
  # the host's heap for them: korvel maps its own copy still.
  run host_mimalloc3_under_the_descriptor_names "$bundled" \
    "$host" --name-taken "$system" "$genuine/libkorvel.so.1"
  run preloaded_mimalloc3_genuine_copy "$bundled" \
    env "$(loader_variable LD_PRELOAD)=$system" "$host" "$genuine/libkorvel.so.1"
else
  skip preloaded_mimalloc3 "no system mimalloc 3"
fi

echo "$passed passed, $failed failed, $skipped skipped"
((failed == 0))
