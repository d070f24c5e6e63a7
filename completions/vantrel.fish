# fish completion for vantrel. The words come from `vantrel --complete`, which
# knows every command and option and the titles of the installed services.

function __vantrel_complete
    set -l typed (commandline -opc)
    # The word typed so far, without the backslashes or quotes a title needs.
    set -l current (commandline -ct | string unescape)
    set -l answer ($typed[1] --complete $typed[2..-1] "$current" 2>/dev/null)
    switch "$answer[1]"
        case files
            __fish_complete_path (commandline -ct)
        case folders
            __fish_complete_directories (commandline -ct)
        case words
            set -e answer[1]
            printf '%s\n' $answer
    end
end

complete -c vantrel -f -a '(__vantrel_complete)'
