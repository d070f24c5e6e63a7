# bash completion for vantrel. The words come from `vantrel --complete`, which
# knows every command and option and the titles of the installed services.
_vantrel() {
  local cur=${COMP_WORDS[COMP_CWORD]} line kind
  # What is typed so far, without the quoting a title with blanks needs.
  local typed=${cur//\\/}
  typed=${typed#[\"\']}
  local -a answer
  mapfile -t answer < <("${COMP_WORDS[0]/#\~/$HOME}" --complete "${COMP_WORDS[@]:1:COMP_CWORD-1}" "$typed" 2>/dev/null)
  kind=${answer[0]}
  COMPREPLY=()
  case $kind in
    files) mapfile -t COMPREPLY < <(compgen -f -- "$cur") ;;
    folders) mapfile -t COMPREPLY < <(compgen -d -- "$cur") ;;
    words)
      for line in "${answer[@]:1}"; do
        COMPREPLY+=("$(printf '%q' "${line%%$'\t'*}")")
      done ;;
  esac
}

complete -F _vantrel vantrel
