# The texts the user reads, from the literal table beside this file, for the
# shell tests: each as the variable shown_NAME, holding the text the table
# names NAME, a <word> in it filled with ${shown_NAME/<word>/...}; the nine
# list names also as the array shown_lists.
#   source shown.sh
while read -r shown_name shown_value; do
  case $shown_name in '' | '#'*) continue ;; esac
  printf -v "shown_$shown_name" '%s' "$shown_value"
done <"$(dirname "${BASH_SOURCE[0]}")/texts"
unset shown_name shown_value
read -ra shown_lists <<<"$shown_word_lists"
