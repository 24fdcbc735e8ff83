# Sourced by the project's scripts, so that each answers the way the programs do: --help and
# --version on standard output with exit status 0, a wrong command line with the usage on
# standard error and exit status 2. Before sourcing, a script sets `usage` (its usage lines)
# and `help` (what --help prints after them); then it calls kx_answer_help "$@".

kx_name=$(basename "$0")

# The project's version, as CMakeLists.txt states it.
kx_version() {
  sed -n 's/^project(kxrepo .*VERSION \([0-9.]*\)).*/\1/p' \
    "$(dirname "${BASH_SOURCE[0]}")/../../CMakeLists.txt"
}

# Answers --help, -h and --version among the arguments and exits 0.
kx_answer_help() {
  local a
  for a in "$@"; do
    case $a in
      --help | -h)
        printf '%s\n' "$usage"
        [ -n "${help:-}" ] && printf '\n%s\n' "$help"
        exit 0
        ;;
      --version)
        echo "$kx_name $(kx_version)"
        exit 0
        ;;
    esac
  done
}

# "<script>: <reason>" (when given) and the usage on standard error; exits 2.
kx_wrong_usage() {
  [ $# -gt 0 ] && echo "$kx_name: $*" >&2
  printf '%s\n' "$usage" >&2
  exit 2
}

# For a script that takes no options: answers --help and --version, refuses any other option
# and more than `max` further arguments.
kx_no_options() {
  local max=$1 a
  shift
  kx_answer_help "$@"
  for a in "$@"; do
    case $a in -*) kx_wrong_usage "unknown option $a" ;; esac
  done
  [ $# -le "$max" ] || kx_wrong_usage "too many arguments"
}
