# Sourced by the scripts whose build may go to a folder of the user's
# choosing (KORVEL_BUILD_DIR); every build's options are in
# CMakePresets.json.
#
#   build_preset PRESET [FOLDER [OPTION...]]
#                                  configures and builds PRESET in its own
#                                  build folder, or in FOLDER (taken from the
#                                  current directory) when one is given (not
#                                  empty), with cmake's OPTIONs (-DNAME=VALUE)
#                                  on top of the preset's
presets_repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

build_preset() {
  local preset=$1 folder=${2:-}
  local options=("${@:3}")
  # cmake reads the presets from the directory it runs in.
  if [[ -z $folder ]]; then
    (cd "$presets_repo" && cmake --preset "$preset" "${options[@]}" && cmake --build --preset "$preset")
  else
    # A build preset always builds in its configure preset's folder, so
    # another folder is built whole: the presets of these scripts name no
    # targets, all of theirs are wanted.
    folder=$(realpath -m -- "$folder")
    (cd "$presets_repo" && cmake --preset "$preset" -B "$folder" "${options[@]}" && cmake --build "$folder")
  fi
}
