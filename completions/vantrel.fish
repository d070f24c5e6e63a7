# fish completion for vantrel: commands, their options, and the titles of the
# installed services (from `vantrel list --titles`).

set -l commands list perform menu create remove update restart hotkey log
complete -c vantrel -f
complete -c vantrel -n "not __fish_seen_subcommand_from $commands" -l help -d 'show the usage'
complete -c vantrel -n "not __fish_seen_subcommand_from $commands" -l version -d 'print the version'
complete -c vantrel -n "not __fish_seen_subcommand_from $commands" -a list -d 'show every installed service'
complete -c vantrel -n "not __fish_seen_subcommand_from $commands" -a perform -d 'send text to a service'
complete -c vantrel -n "not __fish_seen_subcommand_from $commands" -a menu -d 'pick a service for the text at hand'
complete -c vantrel -n "not __fish_seen_subcommand_from $commands" -a create -d 'make a service from a script'
complete -c vantrel -n "not __fish_seen_subcommand_from $commands" -a remove -d 'stop a service and remove it'
complete -c vantrel -n "not __fish_seen_subcommand_from $commands" -a update -d 'copy the script in again'
complete -c vantrel -n "not __fish_seen_subcommand_from $commands" -a restart -d 'let the bus start it afresh'
complete -c vantrel -n "not __fish_seen_subcommand_from $commands" -a hotkey -d 'bind a desktop key'
complete -c vantrel -n "not __fish_seen_subcommand_from $commands" -a log -d 'show a service\'s log lines'

complete -c vantrel -n "__fish_seen_subcommand_from $commands" -l help -d 'show the usage'
complete -c vantrel -n "__fish_seen_subcommand_from perform remove update restart log" -a '(vantrel list --titles 2>/dev/null)' -d 'service'

complete -c vantrel -n "__fish_seen_subcommand_from list" -l titles -d 'print only the titles'

complete -c vantrel -n "__fish_seen_subcommand_from perform" -l text -r -d 'send this text'
complete -c vantrel -n "__fish_seen_subcommand_from perform menu" -l clipboard -d 'use the clipboard'
complete -c vantrel -n "__fish_seen_subcommand_from perform menu" -l selection -d 'read the PRIMARY selection'
complete -c vantrel -n "__fish_seen_subcommand_from perform menu" -l paste -d 'paste the answer'
complete -c vantrel -n "__fish_seen_subcommand_from perform menu" -l paste-keys -r -d 'the paste keystroke'
complete -c vantrel -n "__fish_seen_subcommand_from perform menu" -l paste-via -x -a 'auto keys accessibility' -d 'how the answer reaches the window'
complete -c vantrel -n "__fish_seen_subcommand_from perform menu" -l timeout -r -d 'the deadline in seconds'
complete -c vantrel -n "__fish_seen_subcommand_from perform menu" -l notify -d 'show notifications'
complete -c vantrel -n "__fish_seen_subcommand_from perform menu" -l no-notify -d 'never notify'
complete -c vantrel -n "__fish_seen_subcommand_from perform" -l verbose -d 'print the request\'s log lines'

complete -c vantrel -n "__fish_seen_subcommand_from create" -F
complete -c vantrel -n "__fish_seen_subcommand_from create" -l title -r -d 'the service title'
complete -c vantrel -n "__fish_seen_subcommand_from create" -l reference -d 'keep a reference to the script'
complete -c vantrel -n "__fish_seen_subcommand_from create" -l no-input -d 'the service takes no text'
complete -c vantrel -n "__fish_seen_subcommand_from create" -l no-output -d 'the service returns no text'
complete -c vantrel -n "__fish_seen_subcommand_from create" -l into -r -a '(__fish_complete_directories)' -d 'make the bundle here'

complete -c vantrel -n "__fish_seen_subcommand_from update" -l script -r -F -d 'copy this file in as the script'

complete -c vantrel -n "__fish_seen_subcommand_from log" -l lines -r -d 'show the last N lines'
complete -c vantrel -n "__fish_seen_subcommand_from log" -l follow -d 'keep showing new lines'

complete -c vantrel -n "__fish_seen_subcommand_from hotkey; and not __fish_seen_subcommand_from add remove" -a 'add remove'
complete -c vantrel -n "__fish_seen_subcommand_from add" -l force -d 'bind over the desktop\'s own keys'
complete -c vantrel -n "__fish_seen_subcommand_from add" -l replace -d 'bind keys vantrel already bound'
