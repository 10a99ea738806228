/* N-body: a planetary system integrated step by step. */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

/* Builds five bodies, steps them n times and prints the total energy before and after, so the two
   figures show the integration's drift. The bodies sit in one array that is updated in place.
   Index 0 must hold the central body, because offset_momentum adjusts that one before the first
   step. */
typedef struct {
  double x, y, z, vx, vy, vz, mass;
} body;

#define PI 3.141592653589793
#define SOLAR_MASS (4.0 * PI * PI)
#define DAYS_PER_YEAR 365.24
#define N 5

/* Takes velocities per day and masses relative to the sun, and scales them to years and to units
   where the gravitational constant is 1, so energy and advance need no such factor. */
static body planet(double x, double y, double z, double vx, double vy, double vz, double mass) {
  body b = {x, y, z, vx * DAYS_PER_YEAR, vy * DAYS_PER_YEAR, vz * DAYS_PER_YEAR, mass * SOLAR_MASS};
  return b;
}

static void offset_momentum(body* bodies) {
  double px = 0, py = 0, pz = 0;
  for (int i = 0; i < N; i++) {
    px += bodies[i].vx * bodies[i].mass;
    py += bodies[i].vy * bodies[i].mass;
    pz += bodies[i].vz * bodies[i].mass;
  }
  /* Body 0 starts at rest with mass SOLAR_MASS, so this velocity cancels the planets' momentum and
     the total becomes zero. */
  bodies[0].vx = -px / SOLAR_MASS;
  bodies[0].vy = -py / SOLAR_MASS;
  bodies[0].vz = -pz / SOLAR_MASS;
}

static double energy(const body* bodies) {
  double e = 0;
  for (int i = 0; i < N; i++) {
    const body* b = &bodies[i];
    e += 0.5 * b->mass * (b->vx * b->vx + b->vy * b->vy + b->vz * b->vz);
    /* Starting at i + 1 counts each pair once and never pairs a body with itself at distance zero. */
    for (int j = i + 1; j < N; j++) {
      const body* b2 = &bodies[j];
      double dx = b->x - b2->x, dy = b->y - b2->y, dz = b->z - b2->z;
      e -= b->mass * b2->mass / sqrt(dx * dx + dy * dy + dz * dz);
    }
  }
  return e;
}

static void advance(body* bodies, double dt) {
  for (int i = 0; i < N; i++) {
    body* b = &bodies[i];
    for (int j = i + 1; j < N; j++) {
      body* b2 = &bodies[j];
      double dx = b->x - b2->x, dy = b->y - b2->y, dz = b->z - b2->z;
      double d2 = dx * dx + dy * dy + dz * dz;
      /* dx is not normalised, so the inverse-square pull divides by the distance cubed: at
         distance 2, d2 is 4 and mag is dt / 8. */
      double mag = dt / (d2 * sqrt(d2));
      b->vx -= dx * b2->mass * mag;
      b->vy -= dy * b2->mass * mag;
      b->vz -= dz * b2->mass * mag;
      b2->vx += dx * b->mass * mag;
      b2->vy += dy * b->mass * mag;
      b2->vz += dz * b->mass * mag;
    }
  }
  /* Positions move only after every pair is done, so all forces in a step see the same positions. */
  for (int i = 0; i < N; i++) {
    bodies[i].x += dt * bodies[i].vx;
    bodies[i].y += dt * bodies[i].vy;
    bodies[i].z += dt * bodies[i].vz;
  }
}

int main(int argc, char** argv) {
  int n = argc > 1 ? atoi(argv[1]) : 200000;
  body bodies[N] = {
      planet(0, 0, 0, 0, 0, 0, 1),
      planet(4.84143144246472090e+00, -1.16032004402742839e+00, -1.03622044471123109e-01,
             1.66007664274403694e-03, 7.69901118419740425e-03, -6.90460016972063023e-05,
             9.54791938424326609e-04),
      planet(8.34336671824457987e+00, 4.12479856412430479e+00, -4.03523417114321381e-01,
             -2.76742510726862411e-03, 4.99852801234917238e-03, 2.30417297573763929e-05,
             2.85885980666130812e-04),
      planet(1.28943695621391310e+01, -1.51111514016986312e+01, -2.23307578892655734e-01,
             2.96460137564761618e-03, 2.37847173959480950e-03, -2.96589568540237556e-05,
             4.36624404335156298e-05),
      planet(1.53796971148509165e+01, -2.59193146099879641e+01, 1.79258772950371181e-01,
             2.68067772490389322e-03, 1.62824170038242295e-03, -9.51592254519715870e-05,
             5.15138902046611451e-05),
  };
  offset_momentum(bodies);
  printf("%.9f\n", energy(bodies));
  for (int i = 1; i <= n; i++) advance(bodies, 0.01);
  printf("%.9f\n", energy(bodies));
  return 0;
}
