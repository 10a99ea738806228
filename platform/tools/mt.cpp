// Stand-in for the manifest tool "mt": no manifest is ever embedded here, so
// it accepts any arguments and succeeds.
int main() { return 0; }
