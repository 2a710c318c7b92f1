# SPDX-License-Identifier: GPL-2.0-or-later
# Bash completion of spindrake-client: its commands, its options, and file
# names where a command or an option takes one. Plain bash: it needs none of
# the bash-completion package's helpers.

_spindrake_client_files() {
    local IFS=$'\n'
    COMPREPLY=($(compgen -f -- "$1"))
    compopt -o filenames 2>/dev/null
}

_spindrake_client() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=""
    local words=("${COMP_WORDS[@]}") cword=$COMP_CWORD
    ((cword > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
    # "--medium=DVD" arrives as one word, or as "--medium" "=" "DVD"
    if [[ $cur == --*=* ]]; then
        prev=${cur%%=*}
        cur=${cur#*=}
    elif [[ $prev == = ]] && ((cword > 1)); then
        prev=${COMP_WORDS[COMP_CWORD - 2]}
    elif [[ $cur == = ]]; then
        cur=""
    fi

    local options="--host= --port= --user= --ssl --session= --resume= --upload= --track= --link= --list=
        --follow-links --follow-links=all --copies= --speed= --verify --volume-id= --no-rock-ridge --no-joliet
        --rock-ridge --joliet --boot-image= --multi --medium= --protect= --laser-off --reject-empty
        --reject-without-id --offline --accept-empty --accept-without-id --key= --accept-medium
        --cancel-on-question --tool-output --verbose --json --quiet --help --version"
    local commands="burn blank copy read-image image status"

    case $prev in
    --medium)
        COMPREPLY=($(compgen -W 'CD-R CD-RW DVD-R DVD-RW DVD+R DVD+RW DVD-RAM "DVD+R DL"' -- "$cur"))
        return ;;
    --upload | --track | --boot-image | -U | -t)
        _spindrake_client_files "$cur"
        return ;;
    --follow-links)
        COMPREPLY=($(compgen -W 'all' -- "$cur"))
        return ;;
    --host | --port | --user | --session | --resume | --link | --list | --copies | --speed | --volume-id | \
        --protect | --key | -H | -p | -u | -s | -r | -l | -L)
        return ;;
    esac

    # the command given so far, if any
    local i command=""
    for ((i = 1; i < cword; i++)); do
        case ${words[i]} in
        burn | blank | copy | read-image | image | status) command=${words[i]}; break ;;
        esac
    done

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        [[ ${COMPREPLY-} == *= ]] && compopt -o nospace 2>/dev/null
        return
    fi
    case $command in
    "") COMPREPLY=($(compgen -W "$commands" -- "$cur")) ;;
    blank) COMPREPLY=($(compgen -W "all fast session" -- "$cur")) ;;
    burn | image | read-image) _spindrake_client_files "$cur" ;;
    esac
}
complete -F _spindrake_client spindrake-client
