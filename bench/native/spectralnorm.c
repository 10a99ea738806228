/* Spectral norm of an infinite matrix by the power method. */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

/* Estimates the norm from an n by n corner of the matrix, whose entries are computed on demand and
   never stored. The product of consecutive integers is even, so the halving is exact: i = 1, j = 2
   gives 1/8. */
static double eval_a(int i, int j) { return 1.0 / ((i + j) * (i + j + 1) / 2 + i + 1); }

static void mul_av(int n, const double* v, double* av) {
  for (int i = 0; i < n; i++) {
    double s = 0;
    for (int j = 0; j < n; j++) s += eval_a(i, j) * v[j];
    av[i] = s;
  }
}

static void mul_atv(int n, const double* v, double* atv) {
  for (int i = 0; i < n; i++) {
    double s = 0;
    for (int j = 0; j < n; j++) s += eval_a(j, i) * v[j];
    atv[i] = s;
  }
}

/* tmp holds the intermediate product and must not overlap v or atav. */
static void mul_atav(int n, const double* v, double* atav, double* tmp) {
  mul_av(n, v, tmp);
  mul_atv(n, tmp, atav);
}

int main(int argc, char** argv) {
  int n = argc > 1 ? atoi(argv[1]) : 300;
  double* u = malloc(n * sizeof *u);
  double* v = malloc(n * sizeof *v);
  double* tmp = malloc(n * sizeof *tmp);
  for (int i = 0; i < n; i++) u[i] = 1, v[i] = 0;
  for (int i = 1; i <= 10; i++) {
    mul_atav(n, u, v, tmp);
    mul_atav(n, v, u, tmp);
  }
  /* u is now the product applied to v, so vbv / vv approximates its largest eigenvalue, the norm
     squared. */
  double vbv = 0, vv = 0;
  for (int i = 0; i < n; i++) {
    vbv += u[i] * v[i];
    vv += v[i] * v[i];
  }
  printf("%.9f\n", sqrt(vbv / vv));
  free(u);
  free(v);
  free(tmp);
  return 0;
}
