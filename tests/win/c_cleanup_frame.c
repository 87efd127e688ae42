/* A C frame with a clean-up, compiled with -fexceptions: unwound by the C personality. */
static void markCleaned(int** cleaned) { ++**cleaned; }

void twCallThroughCleanup(void (*call)(void), int* cleaned) {
  int* mark __attribute__((cleanup(markCleaned))) = cleaned;
  call();
  *mark += 100;
}
