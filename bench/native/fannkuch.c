/* Fannkuch-redux: permutations and prefix reversals over integer arrays. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Visits all n! orderings of 0..n-1 in perm1, reversing prefixes of the copy in perm until 0
   leads, then prints the alternating sum of flips and the largest count. */
int main(int argc, char** argv) {
  int n = argc > 1 ? atoi(argv[1]) : 9;
  int* perm = calloc(n, sizeof(int));
  int* perm1 = malloc(n * sizeof(int));
  int* count = calloc(n, sizeof(int));
  for (int i = 0; i < n; i++) perm1[i] = i;
  int max_flips = 0, checksum = 0, perm_count = 0, r = n;
  for (;;) {
    /* count[i] holds the rotations left for the first i+1 elements, so the levels below r are
       refilled here. */
    for (; r != 1; r--) count[r - 1] = r;
    memcpy(perm, perm1, n * sizeof(int));
    int flips = 0;
    for (int k = perm[0]; k != 0; k = perm[0]) {
      for (int i = 0, j = k; i < j; i++, j--) {
        int t = perm[i];
        perm[i] = perm[j];
        perm[j] = t;
      }
      flips++;
    }
    if (flips > max_flips) max_flips = flips;
    checksum += (perm_count & 1) == 0 ? flips : -flips;
    /* The next permutation: rotate the first r+1 elements until a counter
       is left. */
    for (;;) {
      if (r == n) goto done;
      int perm0 = perm1[0];
      /* With n = 3, 0 1 2 becomes 1 0 2; then rotating two restores 0 1 2 and rotating three gives
         1 2 0. */
      for (int i = 0; i < r; i++) perm1[i] = perm1[i + 1];
      perm1[r] = perm0;
      if (--count[r] > 0) break;
      r++;
    }
    perm_count++;
  }
done:
  printf("%d\nPfannkuchen(%d) = %d\n", checksum, n, max_flips);
  free(perm);
  free(perm1);
  free(count);
  return 0;
}
