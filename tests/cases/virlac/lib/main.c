/* The C program around an "-output-obj" object: it starts the program. */
void dovo_startup(char **argv);

int main(int argc, char **argv) {
  (void)argc;
  dovo_startup(argv);
  return 0;
}
