# bash completion for vantrel: commands, their options, and the titles of the
# installed services (from `vantrel list --titles`).

# _vantrel_titles COMMAND TYPED: the titles that begin with what was typed.
_vantrel_titles() {
  local IFS=$'\n' titles
  titles=$("$1" list --titles 2>/dev/null) || return
  # Titles hold blanks, so each candidate is quoted as the shell would need it.
  local title typed=${2//\\/}
  typed=${typed#[\"\']}
  for title in $titles; do
    [[ $title == "$typed"* ]] && printf '%q\n' "$title"
  done
}

_vantrel() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
  local commands="list perform menu create remove update restart hotkey log"
  COMPREPLY=()
  if [[ $COMP_CWORD -eq 1 ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$commands --help --version" -- "$cur")
    return
  fi

  local command=${COMP_WORDS[1]} options=""
  case $command in
    list)    options="--titles" ;;
    perform) options="--text --clipboard --selection --paste --paste-keys --paste-via --timeout --notify --no-notify --verbose" ;;
    menu)    options="--selection --clipboard --paste --paste-keys --paste-via --timeout --notify --no-notify" ;;
    create)  options="--title --reference --no-input --no-output --into" ;;
    update)  options="--script" ;;
    log)     options="--lines --follow" ;;
    hotkey)
      [[ $COMP_CWORD -eq 2 ]] && mapfile -t COMPREPLY < <(compgen -W "add remove --help" -- "$cur")
      [[ $COMP_CWORD -ge 3 && ${COMP_WORDS[2]} == add && $cur == -* ]] &&
        mapfile -t COMPREPLY < <(compgen -W "--force --replace" -- "$cur")
      return ;;
  esac

  # An option's value: a file or folder where it names one, else nothing to offer.
  case $prev in
    --into) mapfile -t COMPREPLY < <(compgen -d -- "$cur"); return ;;
    --script) mapfile -t COMPREPLY < <(compgen -f -- "$cur"); return ;;
    --paste-via) mapfile -t COMPREPLY < <(compgen -W "auto keys accessibility" -- "$cur"); return ;;
    --text|--title|--paste-keys|--timeout|--lines) return ;;
  esac

  if [[ $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$options --help" -- "$cur")
    return
  fi
  case $command in
    perform|remove|update|restart|log)
      local IFS=$'\n'
      mapfile -t COMPREPLY < <(_vantrel_titles "${COMP_WORDS[0]/#\~/$HOME}" "$cur") ;;
    create)
      mapfile -t COMPREPLY < <(compgen -f -- "$cur") ;;
  esac
}

complete -F _vantrel vantrel
