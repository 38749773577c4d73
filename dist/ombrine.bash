# Bash completion for the ombrine tool: groups, commands, their options and the kinds of file each
# operand takes; `ombrine zdf extract ARCHIVE <Tab>` offers the archive's entry names.

_ombrine_files()
{
    # Files of the given extensions ("gif|tga", in lower or upper case) and folders to walk into;
    # plain patterns, so the shell's extglob setting does not matter.
    local IFS=$'\n' ext
    local -a found=()
    compopt -o filenames 2>/dev/null
    for ext in ${1//|/$'\n'}; do
        found+=($(compgen -f -X "!*.${ext}" -- "$cur"))
        [[ ${ext^^} != "$ext" ]] && found+=($(compgen -f -X "!*.${ext^^}" -- "$cur"))
    done
    found+=($(compgen -d -- "$cur"))
    COMPREPLY=("${found[@]}")
}

_ombrine()
{
    local cur prev words cword
    _init_completion -n = 2>/dev/null || {
        cur=${COMP_WORDS[COMP_CWORD]}
        prev=${COMP_WORDS[COMP_CWORD - 1]}
        words=("${COMP_WORDS[@]}")
        cword=$COMP_CWORD
    }

    local common="-v --verbose -h --help -V --version"
    # The group and the command: the first two words that are not options.
    local group="" command="" i
    local -a operands=()
    for ((i = 1; i < cword; i++)); do
        case ${words[i]} in
        -C | --directory | -o | --output | -t | --textures | -O | --object | -c | --camera | \
            -l | --light | -f | --frame | -w | --flags | -s | --size | -F | --fov | -m | --mode | \
            -r | --fps)
            ((i++)) ;;
        -*) ;;
        *)
            if [[ -z $group ]]; then
                group=${words[i]}
            elif [[ -z $command ]]; then
                command=${words[i]}
            else
                operands+=("${words[i]}")
            fi
            ;;
        esac
    done

    # Values of options.
    case $prev in
    -C | --directory | -t | --textures)
        compopt -o filenames 2>/dev/null
        COMPREPLY=($(compgen -d -- "$cur"))
        return ;;
    -m | --mode)
        COMPREPLY=($(compgen -W "flat lit gouraud texture" -- "$cur"))
        return ;;
    -o | --output)
        if [[ $group == z3d ]]; then
            _ombrine_files "png"
        else
            compopt -o filenames 2>/dev/null
            COMPREPLY=($(compgen -f -- "$cur"))
        fi
        return ;;
    -O | --object | -c | --camera | -l | --light | -f | --frame | -w | --flags | -s | --size | \
        -F | --fov | -r | --fps)
        return ;;
    esac

    if [[ -z $group ]]; then
        COMPREPLY=($(compgen -W "zdf image z3d sound $common" -- "$cur"))
        return
    fi
    if [[ -z $command ]]; then
        case $group in
        zdf) COMPREPLY=($(compgen -W "pack list extract $common" -- "$cur")) ;;
        image) COMPREPLY=($(compgen -W "convert $common" -- "$cur")) ;;
        z3d) COMPREPLY=($(compgen -W "info eval render $common" -- "$cur")) ;;
        sound) COMPREPLY=($(compgen -W "analyse $common" -- "$cur")) ;;
        esac
        return
    fi

    local options=""
    case "$group $command" in
    "zdf pack") options="-C --directory" ;;
    "zdf extract") options="-o --output" ;;
    "z3d info") options="-j --json -t --textures" ;;
    "z3d eval") options="-O --object -c --camera -l --light -f --frame -w --flags -t --textures" ;;
    "z3d render") options="-f --frame -c --camera -s --size -F --fov -m --mode -t --textures -o --output" ;;
    "sound analyse") options="-r --fps -j --json" ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options $common" -- "$cur"))
        return
    fi

    local n=${#operands[@]}
    case "$group $command" in
    "zdf pack")
        if ((n == 0)); then
            _ombrine_files "zdf"
        else
            compopt -o filenames 2>/dev/null
            COMPREPLY=($(compgen -f -- "$cur"))
        fi ;;
    "zdf list")
        ((n == 0)) && _ombrine_files "zdf" ;;
    "zdf extract")
        if ((n == 0)); then
            _ombrine_files "zdf"
        elif ((n == 1)); then
            # The archive's entries, as `zdf list` prints them (name, tab, size), with '/' for the
            # backslashes (extract finds them so, and they need no quoting).
            local archive=${operands[0]/#\~/$HOME}
            local IFS=$'\n'
            COMPREPLY=($(command ombrine zdf list -- "$archive" 2>/dev/null | cut -f1 | tr '\\' / |
                grep -F -- "$cur" | grep -v '[[:space:]]' | while read -r name; do
                    [[ $name == "$cur"* ]] && printf '%s\n' "$name"
                done))
        fi ;;
    "image convert")
        if ((n == 0)); then
            _ombrine_files "gif|tga|bmp|jpg|jpeg"
        elif ((n == 1)); then
            _ombrine_files "png|ppm"
        fi ;;
    "z3d info" | "z3d eval" | "z3d render")
        ((n == 0)) && _ombrine_files "z3d" ;;
    "sound analyse")
        ((n == 0)) && _ombrine_files "wav|flac|ogg|mp3|it|xm|s3m|mod|mptm|669|mtm|med|okt|stm|ult|umx" ;;
    esac
} &&
    complete -F _ombrine ombrine
