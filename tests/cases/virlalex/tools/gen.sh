# Runs virlalex with the given arguments (the last one names the source),
# then prints every generated ".ml" file of the folder, so that a case's
# standard output shows both the statistics and the generated text, and an
# error case shows that no output was left behind.
virlalex "$@"
rc=$?
for f in *.ml *.ML out/*.ml defs/*.ml; do
  [ -f "$f" ] || continue
  echo "=== $f"
  cat "$f"
done
for f in *.XXXXXX* *.ml.??????; do
  [ -f "$f" ] && echo "left behind: $f"
done
exit $rc
