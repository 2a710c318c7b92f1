# SPDX-License-Identifier: GPL-2.0-or-later
# Turns a program's --help text into the body of its manual page, so that
# the page cannot drift from the program's own option table: the "Usage:"
# lines become the SYNOPSIS, the first paragraph the DESCRIPTION, entries
# without a leading "-" the COMMANDS, option entries the OPTIONS (a block
# headed "Name:" a subsection of them), the closing paragraphs NOTES and a
# block headed "Exit status:" the EXIT STATUS.
# An entry is an indented line whose term ends at the next run of two
# blanks; a line indented by twelve or more blanks, or deeper than its entry
# and not beginning with "-", continues its text.
function esc(text) {
    gsub(/\\/, "\\e", text)
    gsub(/-/, "\\-", text)
    return text
}
function line(text) {
    if (text ~ /^[.']/) text = "\\&" text
    print text
}
function flush_entry() {
    if (term == "") return
    if (term ~ /^-/ && section != "OPTIONS") { print ".SH OPTIONS"; section = "OPTIONS" }
    if (term !~ /^-/ && section != "COMMANDS" && section != "OPTIONS" && section != "EXIT STATUS") {
        print ".SH COMMANDS"; section = "COMMANDS"
    }
    print ".TP"
    print ".B " esc(term)
    line(esc(text))
    term = ""; text = ""
}
function flush_paragraph() {
    if (para == "") return
    if (para == "Exit status:") {
        print ".SH EXIT STATUS"; section = "EXIT STATUS"
    } else if (para ~ /:$/) {
        sub(/:$/, "", para)
        if (section != "OPTIONS") { print ".SH OPTIONS"; section = "OPTIONS" }
        print ".SS " esc(para)
    } else {
        if (section == "SYNOPSIS") { print ".SH DESCRIPTION"; section = "DESCRIPTION" }
        else if (section != "DESCRIPTION" && section != "NOTES") { print ".SH NOTES"; section = "NOTES" }
        else print ".PP"
        line(esc(para))
    }
    para = ""
}
BEGIN { section = ""; term = ""; para = ""; filling = 1 }
/^Usage: / || (section == "SYNOPSIS" && /^       [^ ]/) {
    if (section != "SYNOPSIS") { print ".SH SYNOPSIS"; print ".nf"; section = "SYNOPSIS"; filling = 0 }
    sub(/^Usage: +/, ""); sub(/^ +/, "")
    line(esc($0))
    next
}
section == "SYNOPSIS" && !filling { print ".fi"; filling = 1 }
/^$/ { flush_entry(); flush_paragraph(); next }
{ indent = match($0, /[^ ]/) - 1 }
indent >= 2 && term != "" && (indent >= 12 || (indent > entry_indent && substr($0, indent + 1, 1) != "-")) {
    sub(/^ +/, ""); text = text " " $0
    next
}
indent >= 2 {
    flush_paragraph(); flush_entry()
    entry = $0
    entry_indent = indent
    sub(/^ +/, "", entry)
    split_at = match(entry, /  +/)
    if (split_at > 0) { term = substr(entry, 1, split_at - 1); text = substr(entry, split_at + RLENGTH) }
    else { term = entry; text = "" }
    next
}
{ flush_entry(); para = para == "" ? $0 : para " " $0 }
END { flush_entry(); flush_paragraph() }
