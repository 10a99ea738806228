/* A lone main whose body is a return of 3. */
int main(void) { return 3 }
