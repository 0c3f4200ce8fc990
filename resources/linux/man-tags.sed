# help2man gives each option a .TP whose tag is the option's names: a tag narrower than the
# indent (--json) runs into its text on the same line. A break after every option's tag puts
# its text below it, as the wider ones have it.
/^\.TP$/{
n
/^\\fB\\-/a\
.br
}
