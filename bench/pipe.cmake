# Filled in by the pipe benchmark.
